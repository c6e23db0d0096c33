// The state of one uninstallation: what the product's Uninstall key says,
// the folders, the flag words and what the removal steps collect on the way.
#pragma once

#include "corelib/registry.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace tess {

// Flag bits the uninstaller reads; the words are those the installation
// stored in ProductFlags (low word 1, high word 2) and ProductFlags2 (word 3).
inline constexpr uint32_t kUninstallAskBeforeFonts = 0x10;            // word 1
inline constexpr uint32_t kUninstallAutomatic = 0x200;                // word 1
inline constexpr uint32_t kUninstallDeleteTree = 0x400;               // word 1
inline constexpr uint32_t kUninstallRemovePath = 0x1000;              // word 1
inline constexpr uint32_t kUninstallBackgroundPicture = 0x8000;       // word 1
inline constexpr uint32_t kUninstallAskBeforeSharedFiles = 0x20000;   // word 1
inline constexpr uint32_t kUninstallBatch1Option = 0x4000000;         // word 1
inline constexpr uint32_t kUninstallBatch2Option = 0x8000000;         // word 1
inline constexpr uint32_t kUninstallNoBackground = 0x20000000;        // word 1
inline constexpr uint32_t kUninstallErrorBoxesInAutomatic = 0x8;      // word 2
inline constexpr uint32_t kUninstallRestartRequired = 0x2000;         // word 2
inline constexpr uint32_t kUninstallQuietFileNames = 0x20000;         // word 2
inline constexpr uint32_t kUninstallProgressWindow = 0x80000;         // word 2
inline constexpr uint32_t kUninstallKeepLog = 0x400000;               // word 2
inline constexpr uint32_t kUninstallCompletionMessage = 0x40000;      // word 3

inline constexpr wchar_t kUninstallKeyRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct UninstallRun {
  std::wstring name;          // from the command line
  std::wstring key_path;      // below HKLM, in the 32-bit view
  qx::RegistryKey key;        // the product's Uninstall key, read and write
  std::wstring display_name;  // DisplayName, else the name
  std::wstring install_dir;
  std::wstring uninstall_dir;
  std::wstring uninstall_subdir;  // UninstallSubdir: the uninstall data folder below install_dir
  uint32_t word1 = 0, word2 = 0, word3 = 0;
  bool product_64bit = false;
  void* redirection = nullptr;  // the saved file-system redirection of a 64-bit product
  bool redirection_off = false;
  int shortcut_mode = 0;
  std::wstring shared_path, start_menu, product_registry, desktop_folder, add_to_path;
  std::string notify_url;
  // Folders of the removal list ("~" lines) for the emptied-folder pass.
  std::vector<std::wstring> folders;
  // Those of them above the installation folder, deepest first: removed by
  // the self-removal after the installation folder.
  std::vector<std::wstring> folders_above;
  // The files this run deleted, folded.
  std::unordered_set<std::wstring> deleted;

  // The registry view of the product's own keys.
  REGSAM ProductView() const { return product_64bit ? KEY_WOW64_64KEY : 0; }
  HKEY ProductKey() const { return key.Handle(); }
};

}  // namespace tess
