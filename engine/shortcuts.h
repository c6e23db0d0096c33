// The product's shell shortcuts (.lnk files): on the desktop (or in the
// product's desktop folder), in the product's start-menu folder, in the
// startup folder, in named folders and, for installations on removable media,
// in the drive's root; the taskbar pin; a removal entry for each of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corelib/system_info.h"
#include "format/config_record.h"
#include "payload/variables.h"

namespace tess {

// Show flags given to the link writer.
inline constexpr uint32_t kLinkAllUsers = 0x1;   // the shortcut mode is 1 (all users)
inline constexpr uint32_t kLinkMinimized = 0x2;  // the request's show is 1
inline constexpr uint32_t kLinkMaximized = 0x4;  // the request's show is 2

// A request's show (0 normal, 1 minimized, 2 maximized) and the configuration's shortcut mode.
uint32_t LinkShowFlags(uint8_t show, int shortcut_mode);
// The link's show command: 7 (minimized, not activated) for 0x2, else 3
// (maximized) for 0x4, else 1 (normal).
int LinkShowCommand(uint32_t show_flags);
// The path with ".lnk" appended unless it already ends in ".lnk" (any case).
std::wstring LinkFilePath(std::wstring_view path);
// Trimmed, without a trailing backslash, a bare drive ("C:") with one.
std::wstring LinkWorkingFolder(std::wstring_view folder);
// "file.ico,3" -> ("file.ico", 3); no index (or no number after the last
// comma) gives index 0 and the text as it is.
struct IconLocation {
  std::wstring path;
  int index = 0;
};
IconLocation SplitIconLocation(std::wstring_view text);

// What one .lnk file holds.
struct LinkContent {
  std::wstring target;
  std::wstring arguments;
  std::wstring working_folder;
  std::wstring icon;  // empty: the target's own icon
  int icon_index = 0;
};

// Writes one .lnk file at LinkFilePath(path), creating its folder chain
// first. False with the system's error as last error (E_... results are
// given as their code).
bool CreateLink(std::wstring_view path, const LinkContent& content, uint32_t show_flags);

// A request with its texts settled: arguments and working folder expanded,
// a "~\"program\" options" argument moved into the target, the target
// expanded (when asked) and resolved against the installation folder, the
// icon resolved against the uninstall data folder, the name with its
// placeholders replaced or, when empty, string 38 with the target's file name.
// One request and how it is treated.
struct ShortcutRequest {
  tformat::ShortcutEntry entry;
  bool expand_target = false;  // the configuration's requests: variables in the target
  bool uninstaller = false;    // a failure is not reported
  bool target_written_later = false;  // the uninstaller and Install.log: not looked for
};
struct PreparedShortcut {
  std::wstring name;
  LinkContent content;
};
PreparedShortcut PrepareShortcut(const ShortcutRequest& request, const FolderValues& folders);

// The shortcuts the product asks for besides its lists: the uninstaller's
// (with uninstall support) and the installation log's.
std::vector<ShortcutRequest> ProductShortcutRequests(bool uninstall_support, const FolderValues& folders);

// Pinning applies on Windows 7 up to (not including) Windows 10, never for
// an installation on removable media.
bool TaskbarPinApplies(const qx::OsVersionRecord& os, bool removable_media);

// The step: every request of the configuration and of the file records, the
// root shortcut and the taskbar pin. Failures go to the error log; the run goes on.
void CreateShortcuts();

}  // namespace tess
