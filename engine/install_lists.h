// What the file installation collects for the later installation steps, and
// the handlers those steps give it for the kinds they take over at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/restart_operations.h"
#include "format/archive.h"
#include "format/config_record.h"

namespace tess {

// Marks appended to a shared-file entry.
inline constexpr char kSharedMarkNeverDelete = ' ';
inline constexpr char kSharedMarkServer = '^';
inline constexpr char kSharedMarkTypeLibrary = char(0xA9);

struct InstallLists {
  std::vector<std::string> shared_files;  // narrow path, at most one mark appended
  std::vector<std::string> servers;
  std::vector<std::string> type_libraries;
  std::vector<std::string> drivers;
  std::vector<tformat::ShortcutEntry> shortcuts;
  std::string fonts;       // "\"title\" \"name\" " per font
  PathSet installed;       // lower-cased narrow paths written now
  bool font_registered = false;
};

// The lists of this installation run.
InstallLists& Lists();

// A record whose file is at its destination (or deferred to the restart).
struct InstalledRecord {
  const tformat::InstallFile& record;
  const std::wstring& path;
  const std::string& narrow_path;
  bool deferred = false;
};

// Set by the steps that own these kinds; an empty handler does nothing.
struct InstallFileHandlers {
  std::function<void()> conditional_deletions;          // the installer's pass, before the files
  std::function<bool(const InstalledRecord&)> font;     // true when the font was registered
  std::function<void(const InstalledRecord&)> package;  // kind 11
  std::function<void(const InstalledRecord&)> applet;   // kind 12
  std::function<void()> font_change;                    // broadcast after the loop
};

InstallFileHandlers& FileHandlers();

}  // namespace tess
