// The run-time settings of one run: set while the command line is read (and
// by a few configuration fields), read everywhere after.
#pragma once

#include "corelib/win.h"

#include <string>

namespace tess {

struct RunSettings {
  bool automatic_mode = false;  // /a, /silent, or the configuration's RunMode
  bool silent_mode = false;     // /silent: no boxes, questions answered yes
  bool minimized_mode = false;  // /min: the background window starts minimized
  bool uninstall_mode = false;  // /u
  std::wstring uninstall_key;   // /u:"name"
  std::wstring install_dir;     // /d:"dir"
  std::string install_dir_narrow;  // its narrow path form
  std::wstring product_name;    // /n:"name"
  bool has_product_name = false;
  std::wstring run_after;       // /r:"program"
  std::string extra_batch[3];   // /b1: /b2: /b3:, ANSI text
  HINSTANCE instance = nullptr;
  HICON large_icon = nullptr;
  HICON small_icon = nullptr;
};

RunSettings& Settings();

// The program's name in its own messages.
inline constexpr wchar_t kProgramDisplayNameW[] = L"Tessarine Setup";
inline constexpr char kProgramDisplayName[] = "Tessarine Setup";

}  // namespace tess
