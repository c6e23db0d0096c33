/*
 * Adds one "name=target" line to the [rename] section of an ini file, creating the file or the
 * section when needed. The whole file is read into memory, edited as text and written back through
 * the same open file. AddWininitRename only supplies the path of wininit.ini.
 */
#include "corelib/wininit_rename.h"

#include "corelib/disk_file.h"
#include "corelib/file_error.h"
#include "corelib/file_system_support.h"
#include "corelib/path.h"

#include <algorithm>
#include <string>

namespace qx {
namespace {

size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                 [&](char a, char b) { return lower(a) == lower(b); });
  return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

}  // namespace

bool AddWininitRenameTo(std::wstring_view ini_path, std::string_view name, std::string_view target) {
  if (name.empty() || target.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DiskFile file;
  if (file.Open(ini_path, kOpenOrCreate) != kFileOk) return false;
  const int32_t size = file.Size();
  if (size < 0) return false;
  std::string text(static_cast<size_t>(size), '\0');
  if (!file.ReadExact(text.data(), size)) return false;

  const std::string entry = std::string(name) + "=" + std::string(target);
  constexpr std::string_view kSection = "[rename]";
  const size_t section = FindIgnoringAsciiCase(text, kSection);
  if (section == std::string::npos) {
    // A last line without a line end is closed first, so the section header starts on its own
    // line.
    if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
    text += std::string(kSection) + "\r\n" + entry;
  } else {
    // The entry goes right behind the header and becomes the section's first: "[rename]\r\nA=B"
    // turns into "[rename]\r\nnew\r\nA=B", the old line end now closing the new entry.
    text.insert(section + kSection.size(), "\r\n" + entry);
  }
  return file.RewriteContent(text);
}

bool AddWininitRename(std::string_view name, std::string_view target) {
  return AddWininitRenameTo(JoinPath(fs_detail::WindowsFolderPath(), L"wininit.ini"), name, target);
}

}  // namespace qx
