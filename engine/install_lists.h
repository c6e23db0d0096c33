// What the file installation collects for the later installation steps, and
// the handlers those steps give it for the kinds they take over at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/decoded_record.h"
#include "run/restart_operations.h"
#include "format/config_record.h"

namespace tess {

// Paths in narrow path form, as the lists' consumers store them.
struct InstallLists {
  std::vector<std::string> shared_files;  // at most one tformat::kSharedMark... appended
  std::vector<std::string> servers;
  std::vector<std::string> type_libraries;
  std::vector<std::string> drivers;
  std::vector<tformat::ShortcutEntry> shortcuts;
  std::string shared_files_text;  // the SharedFiles value, made when the counts are raised
  std::string fonts;       // "\"title\" \"path\" " per font this run registered
  PathSet installed;       // lower-cased paths written now
  bool font_registered = false;
  // Sizes of the records written now or deferred to the restart (EstimatedSize).
  uint64_t installed_bytes = 0;
};

// The lists of this installation run.
InstallLists& Lists();

// A record whose file is at its destination (or deferred to the restart).
struct InstalledRecord {
  const DecodedRecord& record;
  const std::wstring& path;
  bool deferred = false;
};

// Set by the steps that own these kinds; an empty handler does nothing.
struct InstallFileHandlers {
  std::function<void()> conditional_deletions;          // the installer's pass, before the files
  std::function<bool(const InstalledRecord&)> font;     // true when the font was registered
  std::function<void(const InstalledRecord&)> package;  // installer packages
  std::function<void(const InstalledRecord&)> applet;   // control-panel applets
  std::function<void()> font_change;                    // broadcast after the loop
};

InstallFileHandlers& FileHandlers();

}  // namespace tess
