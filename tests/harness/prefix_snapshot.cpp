/*
 * Turns chosen folders and registry keys of a prefix into two maps of plain text, then compares
 * two such pictures as text. Files are walked first: each entry becomes a string under its path,
 * so a difference is a missing name or an unequal string. Registry keys are then exported by
 * running `reg` inside the prefix, once per view, and the exported text is narrowed, joined into
 * whole values and made readable before it is stored. The comparison needs no prefix, but both
 * snapshots should come from the same scope.
 */
#include "tests/harness/prefix_snapshot.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace tharness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Windows file names ignore case, so keys are lowered to keep a mere change of case from showing.
// The cast to unsigned char is needed because std::tolower is undefined for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// FNV-1a over the bytes.
uint64_t HashFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t hash = 1469598103934665603ull;
  char buffer[65536];
  // The last read comes up short and fails, yet its bytes count, hence the test of gcount(): 70000
  // bytes arrive as 65536, then 4464, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

std::string Relative(const fs::path& path, const fs::path& drive) {
  std::error_code ec;
  return Lower(fs::relative(path, drive, ec).generic_string());
}

// Uses symlink_status so that a link is described by its target's path and not by what lies behind
// it.
void Record(const fs::path& path, const fs::path& drive, PrefixSnapshot& snapshot) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  const std::string key = Relative(path, drive);
  if (fs::is_symlink(status)) {
    snapshot.files[key] = "link -> " + fs::read_symlink(path, ec).generic_string();
  } else if (fs::is_directory(status)) {
    snapshot.files[key] = "dir";
  } else {
    std::ostringstream s;
    // The size goes out before std::hex, so it is decimal and only the hash is hexadecimal: a
    // 300-byte file starts with "300 ", not "12c ".
    s << fs::file_size(path, ec) << " " << std::hex << HashFile(path);
    snapshot.files[key] = s.str();
  }
}

void WalkFolder(const WinePrefix& prefix, const std::string& folder, PrefixSnapshot& snapshot) {
  const fs::path drive = fs::weakly_canonical(fs::path(prefix.dir()) / "drive_c");
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(prefix.HostPath(folder), ec);
  if (ec || !fs::exists(fs::symlink_status(root, ec))) {
    // Stored under the Windows spelling, unlike an existing folder. If C:\App appears later, the
    // difference has both "- c:\app (missing)" and "+ app (dir)".
    snapshot.files[Lower(folder)] = "missing";
    return;
  }
  Record(root, drive, snapshot);
  // A scope entry may also name a single file, which is then recorded alone.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  // The iterator does not enter linked folders, so a link to a parent cannot make the walk
  // endless. Errors arrive in ec and end the walk instead of throwing.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    Record(it->path(), drive, snapshot);
  }
}

// reg export writes UTF-16LE with a byte-order mark; the keys and values here
// are ASCII, so every other byte is the text.
std::string FromUtf16(const std::string& bytes) {
  std::string out;
  // Without a mark the text starts at byte 0. Bytes are taken in pairs, low byte first: 41 00
  // gives "A", E9 00 gives "?", and an odd last byte is dropped.
  size_t start = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE ? 2 : 0;
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    const unsigned code = uint8_t(bytes[i]) | (unsigned(uint8_t(bytes[i + 1])) << 8);
    out += code < 0x80 ? char(code) : '?';
  }
  return out;
}

// `"name"=hex(2):41,00,...` (expandable text) and hex(7) (text lists) as the
// text they hold, so that a difference reads as text.
std::string ReadableValue(const std::string& line) {
  // Expects a whole value on one line, because std::stoi throws on a leftover continuation
  // backslash. For example "P"=hex(2):41,00,42,00,00,00 becomes "P"=expand:"AB|", where each zero
  // character, the final one included, shows as a bar.
  for (const char* kind : {"=hex(2):", "=hex(7):"}) {
    const size_t at = line.find(kind);
    if (at == std::string::npos) continue;
    std::string bytes;
    std::istringstream hex(line.substr(at + std::strlen(kind)));
    std::string pair;
    while (std::getline(hex, pair, ',')) {
      if (!pair.empty()) bytes += char(std::stoi(pair, nullptr, 16));
    }
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const unsigned code = uint8_t(bytes[i]) | (unsigned(uint8_t(bytes[i + 1])) << 8);
      text += code == 0 ? '|' : code < 0x80 ? char(code) : '?';
    }
    // kind[5] is the digit in the brackets, which tells the two kinds apart.
    return line.substr(0, at) + (kind[5] == '2' ? "=expand:\"" : "=multi:\"") + text + "\"";
  }
  return line;
}

std::vector<std::string> ExportKey(const WinePrefix& prefix, const std::string& key, const char* view) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // export.
  const std::string file = "C:\\windows\\temp\\tess-snapshot-" + std::to_string(getpid()) + ".reg";
  const RunResult r = prefix.Run({"reg", "export", key, file, "/y", view}, 60s);
  std::vector<std::string> lines;
  const std::string host = prefix.HostPath(file);
  // A failed export, as for a key that does not exist, leaves the list empty.
  if (r.exit_code == 0) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::istringstream text(FromUtf16(s.str()));
    std::string line, joined;
    bool header = true;
    while (std::getline(text, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (header) {  // "Windows Registry Editor Version 5.00"
        header = false;
        continue;
      }
      // Long binary values go on over lines ending in a backslash.
      if (!joined.empty()) line.erase(0, line.find_first_not_of(' '));
      joined += line;
      if (!joined.empty() && joined.back() == '\\' && joined.find("=hex") != std::string::npos) {
        joined.pop_back();
        continue;
      }
      if (!joined.empty()) lines.push_back(ReadableValue(joined));
      joined.clear();
    }
  }
  std::remove(host.c_str());
  return lines;
}

}  // namespace

PrefixSnapshot TakeSnapshot(const WinePrefix& prefix, const SnapshotScope& scope) {
  PrefixSnapshot snapshot;
  for (const std::string& folder : scope.folders) WalkFolder(prefix, folder, snapshot);
  for (const std::string& key : scope.keys) {
    // view + 5 skips "/reg:", giving map keys such as "32 HKCR\.tessx".
    for (const char* view : {"/reg:32", "/reg:64"}) snapshot.keys[std::string(view + 5) + " " + key] = ExportKey(prefix, key, view);
  }
  return snapshot;
}

std::string SnapshotDifference(const PrefixSnapshot& before, const PrefixSnapshot& after) {
  std::ostringstream out;
  // The union of both name sets, sorted, so a name absent from one side is certain to be in the
  // other and the iterators used below are valid.
  std::set<std::string> names;
  for (const auto& [name, value] : before.files) names.insert(name);
  for (const auto& [name, value] : after.files) names.insert(name);
  for (const std::string& name : names) {
    const auto b = before.files.find(name), a = after.files.find(name);
    if (b == before.files.end()) out << "+ " << name << " (" << a->second << ")\n";
    else if (a == after.files.end()) out << "- " << name << " (" << b->second << ")\n";
    else if (a->second != b->second) out << "~ " << name << ": " << b->second << " -> " << a->second << "\n";
  }
  for (const auto& [key, lines] : before.keys) {
    const auto found = after.keys.find(key);
    const std::vector<std::string> empty;
    const std::vector<std::string>& now = found == after.keys.end() ? empty : found->second;
    // Lines are looked up by content, so a different export order is no difference. A changed
    // value shows twice, its new line with "+" and its old one with "-".
    const std::multiset<std::string> old_set(lines.begin(), lines.end()), new_set(now.begin(), now.end());
    for (const std::string& line : now) {
      if (!old_set.count(line)) out << "+ [" << key << "] " << line << "\n";
    }
    for (const std::string& line : lines) {
      if (!new_set.count(line)) out << "- [" << key << "] " << line << "\n";
    }
  }
  return out.str();
}

}  // namespace tharness
