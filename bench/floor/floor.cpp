// The floor of a silent installation under Wine: inflates the archive blocks
// of a setup executable and writes its files with the fewest system calls
// (one CreateDirectory per folder; create, write, set times through the same
// handle, close). No logs, no overwrite rules, no removal list: what is left
// is the cost that every installer pays for the same files.
//
//   floor.exe setup.exe C:\target\folder
//
// Exit code 0 when every file was written, 1 on a damaged setup, 2 on a
// write failure, 3 on bad arguments.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "corelib/win.h"
#include "format/archive.h"
#include "format/config_block.h"
#include "format/config_reader.h"
#include "format/payload_header.h"
#include "format/pe_image.h"

namespace {

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE value) : h(value) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool Valid() const { return h && h != INVALID_HANDLE_VALUE; }
};

struct View {
  const uint8_t* data = nullptr;
  explicit View(const void* p = nullptr) : data(static_cast<const uint8_t*>(p)) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() { Reset(nullptr); }
  void Reset(const void* p) {
    if (data) UnmapViewOfFile(data);
    data = static_cast<const uint8_t*>(p);
  }
};

const void* MapPrefix(HANDLE mapping, uint64_t size) { return MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, SIZE_T(size)); }

// The archive through windows of the setup file, one mapped at a time, as the
// engine reads it: a setup larger than the address space is read all the same.
class FileWindows final : public tformat::ArchiveSource {
 public:
  static constexpr uint64_t kWindow = 16u << 20;
  FileWindows(HANDLE mapping, uint64_t fileSize, uint64_t offset, uint64_t size)
      : mapping_(mapping), fileSize_(fileSize), base_(offset), size_(size) {}
  uint64_t Size() const override { return size_; }
  std::span<const uint8_t> View(uint64_t offset, size_t length) override {
    const uint64_t at = base_ + offset;
    if (!view_.data || at < start_ || at + length > start_ + mapped_) {
      view_.Reset(nullptr);
      start_ = at - at % 0x10000;
      mapped_ = std::min(std::max(at + length, start_ + kWindow), fileSize_) - start_;
      view_.Reset(MapViewOfFile(mapping_, FILE_MAP_READ, DWORD(start_ >> 32), DWORD(start_), SIZE_T(mapped_)));
      if (!view_.data) return {};
    }
    return {view_.data + (at - start_), length};
  }

 private:
  HANDLE mapping_;
  uint64_t fileSize_, base_, size_;
  ::View view_;
  uint64_t start_ = 0, mapped_ = 0;
};

// Record names are 7-bit ASCII as is, anything else "|" + UTF-8.
std::wstring WideName(const std::string& narrow) {
  std::string_view text = narrow;
  UINT codePage = CP_ACP;
  if (!text.empty() && text[0] == '|') {
    text.remove_prefix(1);
    codePage = CP_UTF8;
  }
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// Creates every folder on the way to `path` once per run.
void CreateFolders(const std::wstring& path, std::unordered_set<std::wstring>& made) {
  for (size_t pos = path.find(L'\\', 3); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
    std::wstring folder = path.substr(0, pos);
    if (made.insert(folder).second) CreateDirectoryW(folder.c_str(), nullptr);
  }
}

bool RecordTime(const tformat::StoredDate& d, FILETIME& out) {
  if (d.Hour < 0) return false;
  SYSTEMTIME st{};
  st.wYear = WORD(d.Year);
  st.wMonth = WORD(d.Month);
  st.wDay = WORD(d.Day);
  st.wHour = WORD(d.Hour);
  st.wMinute = WORD(d.Minute);
  st.wSecond = WORD(d.Second);
  return SystemTimeToFileTime(&st, &out) != 0;
}

// The data as the reader hands it out: whole, or in pieces for a large record.
bool WriteRecord(const std::wstring& path, const tformat::InstallFile& record, tformat::ArchiveReader& reader) {
  DWORD attributes = record.Attributes == 0xFFFFFFFFu ? FILE_ATTRIBUTE_NORMAL : (record.Attributes & 0x1127);
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
  if (!file.Valid()) return false;
  std::span<const uint8_t> piece;
  while (reader.ReadData(piece) == 0 && !piece.empty()) {
    for (size_t done = 0; done < piece.size();) {
      DWORD written = 0;
      if (!WriteFile(file.h, piece.data() + done, DWORD(piece.size() - done), &written, nullptr) || written == 0)
        return false;
      done += written;
    }
  }
  FILETIME time;
  if (RecordTime(record.Date, time)) SetFileTime(file.h, &time, &time, &time);
  return true;
}

int Fail(int code, const char* what) {
  std::fprintf(stderr, "floor: %s\n", what);
  return code;
}

int InstallAll(HANDLE mapping, uint64_t fileSize, const std::wstring& target) {
  // The part before the archive: headers, section table, payload header, configuration.
  uint64_t prefix = std::min<uint64_t>(fileSize, 16u << 20);
  View head(MapPrefix(mapping, prefix));
  if (!head.data) return Fail(3, "cannot map the setup");
  auto lookup = tformat::FindSetupSection({head.data, size_t(prefix)});
  if (lookup.status != tformat::SetupLookupStatus::Found) return Fail(1, "no .setup section");
  const auto& s = lookup.Section();
  if (uint64_t(s.PointerToRawData) + s.SizeOfRawData > fileSize) return Fail(1, "section past the end");
  auto parsed = tformat::ParsePayloadHeader({head.data + s.PointerToRawData, size_t(prefix - s.PointerToRawData)});
  if (parsed.status != tformat::HeaderStatus::Ok) return Fail(1, "bad payload header");
  const uint64_t before_archive = uint64_t(s.PointerToRawData) + parsed.header.ArchiveOffset();
  if (before_archive > prefix) {
    prefix = before_archive;
    head.Reset(nullptr);
    head.Reset(MapPrefix(mapping, prefix));
    if (!head.data) return Fail(3, "cannot map the setup");
    parsed = tformat::ParsePayloadHeader({head.data + s.PointerToRawData, size_t(prefix - s.PointerToRawData)});
  }
  const auto& header = parsed.header;
  const std::span<const uint8_t> section(head.data + s.PointerToRawData, size_t(prefix - s.PointerToRawData));

  std::vector<uint8_t> stream;
  if (tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(section, header), header, stream) != 0) {
    return Fail(1, "bad configuration block");
  }
  tformat::InstallerConfig config;
  tformat::ConfigReadOptions options;
  options.applyAdjustments = false;
  if (tformat::ReadConfiguration(stream, config, options) != 0) return Fail(1, "bad configuration");

  tformat::Blowfish cipher;
  tformat::ArchiveEncoding encoding;
  encoding.compressed = (config.ProductFlagsLow & tformat::kLowCompressedBlocks) != 0;
  if (header.Enciphered() && header.CipherKey) {
    cipher.SetPayloadKey(*header.CipherKey);
    encoding.cipher = &cipher;
  }
  if (header.ArchiveOffset() + uint64_t(header.ArchiveSize) > s.SizeOfRawData) return Fail(1, "archive past the end");
  FileWindows archive(mapping, fileSize, before_archive, uint64_t(header.ArchiveSize));
  tformat::ArchiveReader reader(archive, header.BlockTable, encoding);

  std::unordered_set<std::wstring> made;
  CreateDirectoryW(target.c_str(), nullptr);
  made.insert(target);
  tformat::InstallFile record;
  while (reader.NextIndex() < reader.RecordCount()) {
    if (reader.Next(record) != 0) return Fail(1, "damaged archive");
    std::wstring path = target + L"\\" + WideName(record.Name);
    CreateFolders(path, made);
    if (!WriteRecord(path, record, reader)) return Fail(2, "cannot write a file");
  }
  return reader.Finish() == 0 ? 0 : Fail(1, "damaged archive end");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return Fail(3, "usage: floor.exe setup.exe C:\\target\\folder");
  std::wstring target = argv[2];
  while (target.size() > 3 && target.back() == L'\\') target.pop_back();
  Handle file(CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.Valid()) return Fail(3, "cannot open the setup");
  LARGE_INTEGER size{};
  GetFileSizeEx(file.h, &size);
  Handle mapping(CreateFileMappingW(file.h, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.Valid()) return Fail(3, "cannot map the setup");
  return InstallAll(mapping.h, uint64_t(size.QuadPart), target);
}
