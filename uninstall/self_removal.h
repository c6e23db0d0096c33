// Self-removal: the uninstaller cannot delete its own running file nor the
// folders holding it, so after a successful run it leaves that to a batch
// file that waits until the file is free, deletes it, removes the emptied
// uninstall data folder chain and installation folder, and then itself.
#pragma once

#include <string>
#include <vector>

namespace tess {

inline constexpr wchar_t kSelfRemovalBatchName[] = L"delunins.bat";

// The batch text (UTF-16): `subdir` is the uninstaller's subfolder of
// `install_dir` (may be empty); `above` are the folders above the
// installation folder that the installation created, deepest first, removed
// after it when empty. Percent signs in paths are doubled so that cmd does
// not take them for variables.
std::wstring SelfRemovalBatchText(const std::wstring& program, const std::wstring& install_dir,
                                  const std::wstring& subdir, const std::wstring& batch_path,
                                  const std::vector<std::wstring>& above = {});

// The file bytes: the code-page line in front, then the text in code page
// 1252 (pure 7-bit text, or systems before Windows 7) or UTF-8.
std::string SelfRemovalBatchBytes(const std::wstring& text, bool windows7_or_later);

// Writes the batch into `folder` as a new private file (never over an
// existing file or link; another name when delunins.bat is taken) and starts
// it hidden without waiting. Returns the batch's path, empty when it could
// not be written or started.
std::wstring StartSelfRemoval(const std::wstring& folder, const std::wstring& install_dir, const std::wstring& subdir,
                              const std::vector<std::wstring>& above = {});

// The folder for the batch: the temporary folder, or the Windows folder's
// "temp" when that does not exist.
std::wstring SelfRemovalFolder();

}  // namespace tess
