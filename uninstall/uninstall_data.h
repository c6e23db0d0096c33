// The process-wide uninstall data: the removal list the installation steps
// add to, the section texts their producers fill, and Uninstall.DAT written
// from them (by the installer, and again by the uninstaller with what it could
// not remove) and read back. The strings, the banner caption, the close rules
// and the conditional deletions are the configuration's own (Config()).
#pragma once

#include "uninstall/uninstall_data_format.h"

#include <string>
#include <string_view>

namespace tess {

inline constexpr wchar_t kUninstallDataFileName[] = L"Uninstall.DAT";

UninstallData& UninstallState();

// Appends one removal line: the kind character ("~" folder, "!" registry
// value, "^" key, "*" key in the 64-bit view, none for a file; unknown kinds
// are files), the path as given, CR LF. Refused (false): paths of three
// characters or fewer, paths holding a line break, and a folder already
// listed (compared decoded and ignoring case).
bool AddRemovalEntry(std::string_view narrow_path, int kind);
// The UTF-16 form: 7-bit ASCII as is, anything else "|" and UTF-8.
bool AddRemovalEntry(std::wstring_view path, int kind);

// The uninstaller clears the list before deleting, so that what it writes
// back holds only what failed.
void ResetRemovalList();

// [Registry2] records in UTF-16, kept as UTF-8.
void AppendRegistry2Text(std::wstring_view text);
std::wstring Registry2Text();

// The uninstall data folder joined with "Uninstall.DAT".
std::wstring UninstallDataPath();

// The file text from the current state, the strings in the current language.
std::string UninstallDataText();

// Writes UninstallDataPath() (or `path`), replacing an existing file; false
// with the system's error as last error.
bool WriteUninstallData();
bool WriteUninstallData(std::wstring_view path);

// Loads the state from a file's text: removal lines and sections into
// UninstallState(), strings into language slot 0 of the string table, the banner
// caption, close rules and conditional deletions into the configuration.
void ReadUninstallData(std::string_view text);

}  // namespace tess
