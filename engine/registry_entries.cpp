/*
 * Applies the product's registry settings at installation, taking its input from the
 * configuration. ApplyRegistryEntries runs the stages in order: the product key, the entry
 * records, then the merge file. Record text is cut into lines and each line into CSV fields, and
 * the field count picks between creating a key and handling a value. Paths under the all-users
 * prefix go to the ForAllUsers calls, the others are opened through a single key. No failure stops
 * the stages after it; those that are reported go to the error log.
 */
#include "engine/registry_entries.h"

#include <cwchar>

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/handles.h"
#include "corelib/process.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/install_folders.h"
#include "run/running_log.h"
#include "uninstall/csv_line.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

constexpr std::wstring_view kAllUsersPrefix = L"\\HKAU\\";
// Windows' longest value name, in UTF-16 units.
constexpr size_t kMaxValueNameUnits = 16383;

// Type codes of the entry records.
constexpr int kTypeString = 1;
constexpr int kTypeExpandString = 2;
constexpr int kTypeBinary = 3;
constexpr int kTypeNumber = 4;
constexpr int kTypeNumber64 = 11;

// Action codes at installation.
constexpr int kActionWrite = 1;
constexpr int kActionWriteAndRemove = 3;
constexpr int kActionDelete = 4;
constexpr int kActionDeleteAndRemove = 5;
constexpr int kActionWriteIfMissing = 6;

// Read, write, create subkeys, enumerate; the 64-bit view for 64-bit products.
REGSAM KeyAccess() { return Config().Bitness == 1 ? 0x2010F : 0x2000F; }

// The length is checked first because the comparison reads exactly that many units from the path.
// Case is ignored, so \hkau\Software matches too.
bool AllUsers(std::wstring_view path) {
  return path.size() >= kAllUsersPrefix.size() &&
         CompareStringOrdinal(path.data(), int(kAllUsersPrefix.size()), kAllUsersPrefix.data(),
                              int(kAllUsersPrefix.size()), TRUE) == CSTR_EQUAL;
}

// The path in the registry's own syntax: the configuration may leave out the
// leading backslash before the root ("HKCU\\Software\\Hello").
std::wstring KeyPath(std::wstring_view field) {
  std::wstring path(field);
  if (path.starts_with(L'\\')) return path;
  const std::wstring with_backslash = L"\\" + path;
  // AllUsers needs the leading backslash, which is part of its prefix, while the root lookup gets
  // the path as configured. HKAU\Software\Hello thus becomes \HKAU\Software\Hello; a path with no
  // known root is returned unchanged.
  if (AllUsers(with_backslash) || qx::RegistryKey::FindRoot(std::wstring_view(path))) return with_backslash;
  return path;
}

void AppendError(std::wstring_view text) { ErrorLog() += qx::ToAnsi(text); }

std::wstring LastErrorText() { return qx::SystemErrorText(GetLastError()); }

int IntegerOf(std::wstring_view text) {
  // The copy gives wcstol the terminating null that a view need not have. Text without a leading
  // number gives 0, which is none of the action codes.
  const std::wstring copy(text);
  return int(std::wcstol(copy.c_str(), nullptr, 10));
}

std::vector<std::wstring> Fields(const std::wstring& record) {
  std::vector<std::wstring> fields;
  for (const std::string& field : SplitCsvLine(qx::WideToUtf8(record))) fields.push_back(qx::Utf8ToWide(field));
  return fields;
}

void CreateProductKey() {
  const std::wstring name = Wide(Config().ProductRegistry);
  if (name.empty()) return;
  const std::wstring path = L"Software\\" + name;
  qx::RegistryKey::CreateKeyForAllUsers(std::wstring(kAllUsersPrefix) + path, KeyAccess());
  // The registry's default security: no access for everyone.
  qx::RegistryKey key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, path, qx::kRegDefaultSecurity, KeyAccess()) != qx::kRegOpenFailed) return;
  const DWORD error = GetLastError();
  if (error == 0) return;
  AppendError(L"Error creating registry keys at \\Software\\" + name + L"\r\nCode " + std::to_wstring(error) + L": " +
              qx::SystemErrorText(error) + L"\r\n\r\n");
}

void CreateKeyRecord(const std::wstring& field) {
  const std::wstring path = KeyPath(ReplaceProductPlaceholders(field));
  if (path.empty()) return;
  if (AllUsers(path)) {
    qx::RegistryKey::CreateKeyForAllUsers(path, KeyAccess());
    return;
  }
  qx::RegistryKey key;
  key.OpenPath(std::wstring_view(path), 0, KeyAccess());
}

void DeleteValueRecord(const std::wstring& path, const std::wstring& name) {
  if (AllUsers(path)) {
    qx::RegistryKey::DeleteValueForAllUsers(path, name);
    return;
  }
  qx::RegistryKey key;
  if (key.OpenPath(std::wstring_view(path), 0, KeyAccess()) == qx::kRegOpenFailed) return;
  key.DeleteValue(std::wstring_view(name));
}

// Handles a record of exactly five fields: path, name, type, data and action; ApplyRecords has
// checked the count. For example HKCU\Software\Hello,Level,4,7,1 writes the number 7 as the bytes
// 07 00 00 00. For a write, the checks come before the key is opened, so bad data or an overlong
// name leaves the registry untouched.
void ValueRecord(const std::vector<std::wstring>& fields) {
  const std::wstring path = KeyPath(fields[0]);
  const std::wstring& name = fields[1];
  const int action = IntegerOf(fields[4]);
  if (action == kActionDelete || action == kActionDeleteAndRemove) {
    DeleteValueRecord(path, name);
    return;
  }
  // An action outside the known codes, including the 0 of text without a number, is passed over
  // without a message. Codes 1 and 3 are treated alike from here on.
  if (action != kActionWrite && action != kActionWriteAndRemove && action != kActionWriteIfMissing) return;

  std::wstring data = fields[3];
  const int type = IntegerOf(fields[2]);
  // Run variables are expanded for type 1 alone: a type 2 value keeps its %NAME% parts for whoever
  // reads it, as REG_EXPAND_SZ intends.
  if (type == kTypeString) ExpandRunVariables(data);
  RegistryData value;
  if (!MakeRegistryData(type, data, value)) {
    AppendError(L"Failed to create registry value \"" + name + L"\": the data is not pairs of hexadecimal digits\r\n");
    return;
  }
  if (name.size() > kMaxValueNameUnits) {
    AppendError(L"Failed to create registry value \"" + name.substr(0, 64) + L"...\": " +
                qx::SystemErrorText(ERROR_INVALID_PARAMETER) + L"\r\n");
    return;
  }
  const unsigned options = action == kActionWriteIfMissing ? qx::kRegKeepExisting : 0;
  const DWORD size = DWORD(value.bytes.size());
  const void* bytes = value.bytes.empty() ? nullptr : value.bytes.data();
  bool written = false;
  if (AllUsers(path)) {
    written = qx::RegistryKey::WriteValueForAllUsers(path, name, value.type, bytes, size, KeyAccess(), options);
  } else {
    qx::RegistryKey key;
    if (key.OpenPath(std::wstring_view(path), 0, KeyAccess()) == qx::kRegOpenFailed) {
      AppendError(L"Failed to create registry key: " + path + L"\r\n");
      return;
    }
    written = key.WriteValue(name, value.type, bytes, size, options);
  }
  if (!written) AppendError(L"Failed to create registry value \"" + name + L"\": " + LastErrorText() + L"\r\n");
}

void ApplyRecords() {
  for (const std::wstring& record : SplitRegistryRecords(Wide(Config().Registry2))) {
    const std::vector<std::wstring> fields = Fields(record);
    if (fields.size() == 1) {
      CreateKeyRecord(fields[0]);
    } else if (fields.size() == 5) {
      ValueRecord(fields);
    } else {
      AppendError(L"Illegal registry entry: " + record + L"\r\n");
    }
  }
}

// A new file in the temporary folder whose name holds this process's id, the
// time and a counter, created only if no file has that name: nobody can have
// prepared it. Empty, with the last error set, when none could be created.
std::wstring CreateMergeFile(std::string_view content, qx::UniqueHandle& file) {
  std::wstring folder = qx::TempFolder();
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  wchar_t name[96];
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::swprintf(name, 96, L"tessreg-%lx-%llx-%u.reg", GetCurrentProcessId(),
                  static_cast<unsigned long long>(GetTickCount64()), attempt);
    const std::wstring path = folder + name;
    file.reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      // Only a name already taken leads to another try, with the next counter. Any other error
      // returns at once and stays set for the caller's message.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), content.data(), DWORD(content.size()), &written, nullptr) ||
        written != content.size()) {
      // Saved because closing and deleting may change the last error, which the caller turns into
      // text. The handle goes first: opened without sharing, it would block the deletion.
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(path.c_str());
      SetLastError(error);
      return {};
    }
    // Closed here because share mode 0 would keep the registry editor from opening the file.
    file.reset();
    return path;
  }
  return {};
}

void MergeRegistryFile() {
  const std::string& content = Config().RegistryFile;
  if (content.empty()) return;
  qx::UniqueHandle file;
  const std::wstring path = CreateMergeFile(content, file);
  if (path.empty()) {
    AppendError(L"Failed to create the registry merge file: " + LastErrorText() + L"\r\n");
    return;
  }
  LogText("Merging registry file...");
  if (qx::RunProcess(L"regedit /s \"" + path + L"\"", 0) == qx::kRunStarted) {
    LogText("OK\r\n");
  } else {
    const std::wstring error = LastErrorText();
    LogWide(L"FAILED!\r\n" + error + L"\r\n");
    AppendError(L"Failed to import the registry merge file: " + error + L"\r\n");
  }
  // The editor is not waited for: the file goes at the next restart.
  qx::DeleteFile(path, qx::kDeleteAtRestart);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Adds UTF-16 units low byte first and then a terminating zero unit: A gives 41 00 00 00, and
// empty text gives 00 00.
void AppendText(std::vector<uint8_t>& bytes, std::wstring_view text) {
  for (wchar_t c : text) {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
}

template <class T>
void AppendLittleEndian(std::vector<uint8_t>& bytes, T value) {
  // Widening to 64 bits first keeps a shift of up to 56 bits defined. A 32-bit 258 gives 02 01 00
  // 00.
  for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

}  // namespace

// Scans once, keeping the quotes in the record for the CSV splitter. A doubled quote inside a
// quoted field flips the state twice and so changes nothing. CR LF ends a record at the CR and
// then an empty one at the LF, which finish drops. With an unclosed quote the rest of the text
// becomes one record.
std::vector<std::wstring> SplitRegistryRecords(std::wstring_view text) {
  std::vector<std::wstring> records;
  std::wstring current;
  bool quoted = false;
  auto finish = [&] {
    if (current.find_first_not_of(L" \t") != std::wstring::npos) records.push_back(current);
    current.clear();
  };
  for (wchar_t c : text) {
    if (c == L'"') quoted = !quoted;
    if (!quoted && (c == L'\r' || c == L'\n')) {
      finish();
      continue;
    }
    current += c;
  }
  finish();
  return records;
}

// Clears the bytes first, so an object can be used again. After false the type is set and some
// bytes may be present, so the caller must not write them.
bool MakeRegistryData(int type_code, std::wstring_view data, RegistryData& out) {
  out.bytes.clear();
  switch (type_code) {
    case kTypeString:
      out.type = REG_SZ;
      AppendText(out.bytes, data);
      return true;
    case kTypeExpandString:
      out.type = REG_EXPAND_SZ;
      AppendText(out.bytes, data);
      return true;
    case kTypeBinary: {
      out.type = REG_BINARY;
      std::wstring digits;
      for (wchar_t c : data) {
        // Spaces may stand anywhere: 0A ff and 0Aff both give the bytes 0A FF, and an empty field
        // gives valid data of no bytes.
        if (c != L' ') digits += c;
      }
      if (digits.size() % 2 != 0) return false;
      for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        out.bytes.push_back(uint8_t(high * 16 + low));
      }
      return true;
    }
    case kTypeNumber: {
      out.type = REG_DWORD;
      const std::wstring copy(data);
      AppendLittleEndian(out.bytes, uint32_t(std::wcstol(copy.c_str(), nullptr, 10)));
      return true;
    }
    case kTypeNumber64: {
      out.type = REG_QWORD;
      const std::wstring copy(data);
      AppendLittleEndian(out.bytes, uint64_t(std::wcstoll(copy.c_str(), nullptr, 10)));
      return true;
    }
    default:
      out.type = DWORD(type_code);
      return true;
  }
}

void ApplyRegistryEntries() {
  if (Folders().removable_media && (Payload().product_flags2 & tformat::kFlags2NoRegistryOnRemovable)) return;
  CreateProductKey();
  ApplyRecords();
  MergeRegistryFile();
  if (!Config().Registry2.empty()) {
    std::wstring text = Wide(Config().Registry2);
    // The configured text is passed on whether or not its records succeeded. The added line break
    // keeps a later addition from joining the last record.
    if (text.back() != L'\n') text += L"\r\n";
    AppendRegistry2Text(text);
  }
}

}  // namespace tess
