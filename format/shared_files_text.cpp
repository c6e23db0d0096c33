/*
 * Translates between the quoted, semicolon-separated text and a list of entries. Parsing cuts out
 * each quoted piece and SplitSharedEntry peels the marks off its end; writing sends each entry
 * through JoinSharedEntry and adds the quotes. An entry with several flags set comes back from a
 * round trip with one.
 */
#include "format/shared_files_text.h"

#include "format/file_record.h"

namespace tformat {

SharedFileEntry SplitSharedEntry(std::string_view entry) {
  SharedFileEntry e;
  auto take = [&entry](char mark) {
    if (entry.empty() || entry.back() != mark) return false;
    entry.remove_suffix(1);
    return true;
  };
  e.server = take(kSharedMarkServer);
  e.never_delete = take(kSharedMarkNeverDelete);
  e.type_library = take(kSharedMarkTypeLibrary);
  e.path = std::string(entry);
  return e;
}

std::string JoinSharedEntry(const SharedFileEntry& entry) {
  std::string text = entry.path;
  if (entry.never_delete) text += kSharedMarkNeverDelete;
  else if (entry.server) text += kSharedMarkServer;
  else if (entry.type_library) text += kSharedMarkTypeLibrary;
  return text;
}

std::vector<SharedFileEntry> ParseSharedFiles(std::string_view text) {
  std::vector<SharedFileEntry> entries;
  while (text.size() >= 2 && text.front() == '"') {
    const size_t end = text.find('"', 1);
    if (end == std::string_view::npos || end == 1) break;
    entries.push_back(SplitSharedEntry(text.substr(1, end - 1)));
    // For `"a";"b"` `end` is 2, so three characters go, then the semicolon.
    text.remove_prefix(end + 1);
    if (!text.empty() && text.front() == ';') text.remove_prefix(1);
  }
  return entries;
}

std::string SharedFilesText(const std::vector<SharedFileEntry>& entries) {
  std::string text;
  for (const SharedFileEntry& e : entries) {
    // Each entry adds at least its quotes, so empty text means the first one.
    if (!text.empty()) text += ';';
    text += '"' + JoinSharedEntry(e) + '"';
  }
  return text;
}

}  // namespace tformat
