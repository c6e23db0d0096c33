#include "builder/archive_builder.h"

#include <fstream>

#include "builder/ordered_pool.h"
#include "format/archive.h"
#include "format/checksum.h"

namespace tbuild {
namespace {

void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

Result<std::vector<uint8_t>> ReadWhole(const CollectedFile& f) {
  std::vector<uint8_t> data(f.size);
  std::ifstream in(f.source, std::ios::binary);
  if (!in) return BuildError{"cannot open the source file", f.source.string()};
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  if (size_t(in.gcount()) != data.size() || in.peek() != std::ifstream::traits_type::eof()) {
    return BuildError{"the source file changed while it was read", f.source.string()};
  }
  return data;
}

}  // namespace

bool EncodeStoredBlock(std::span<const uint8_t> raw, const ArchiveSettings& settings,
                       std::vector<uint8_t>& out) {
  std::vector<uint8_t> stored;
  if (!CompressBlock(raw, settings.compression, stored)) return false;
  if (settings.cipher) stored = settings.cipher->Encipher(stored);
  if (stored.empty() || stored.size() > 0xFFFFFFFFu) return false;
  out.clear();
  out.reserve(stored.size() + 8);
  AppendLe32(out, uint32_t(stored.size()));
  AppendLe32(out, tformat::ConfigChecksum(stored.data(), stored.size()));
  out.insert(out.end(), stored.begin(), stored.end());
  return true;
}

Result<ArchiveData> BuildArchive(const std::vector<CollectedFile>& files,
                                 const ArchiveSettings& settings, const ArchiveProgress& progress) {
  ArchiveData result;
  uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  OrderedPool pool(
      settings.threads,
      [&settings](const OrderedPool::Bytes& in, OrderedPool::Bytes& out) {
        return EncodeStoredBlock(in, settings, out);
      },
      [&result](OrderedPool::Bytes& out) {
        result.bytes.insert(result.bytes.end(), out.begin(), out.end());
        ++result.storedBlocks;
      });
  tformat::ArchiveWriter writer(settings.blockSize);
  for (const auto& f : files) {
    auto data = ReadWhole(f);
    if (!data) return data.error();
    tformat::InstallFile record = f.record;
    record.Data = *data;
    int32_t entry = writer.Add(record);
    if (entry < 0) return BuildError{"the file record cannot be stored (a text holds a NUL?)", f.source.string()};
    result.blockTable.push_back(entry);
    result.inputBytes += f.size;
    for (auto& block : writer.TakeBlocks()) pool.Submit(std::move(block));
    if (progress) progress(result.inputBytes, total);
  }
  for (auto& block : writer.Finish()) pool.Submit(std::move(block));
  if (!pool.Finish()) return BuildError{"compressing an archive block failed"};
  if (result.bytes.size() > 0x7FFFFFFFu) return BuildError{"the archive exceeds 2 GiB"};
  return result;
}

}  // namespace tbuild
