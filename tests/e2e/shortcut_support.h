// A small Windows program for the shortcut tests, built with the cross
// compiler: it asks the shell for its folders and opens .lnk files through
// IShellLinkW / IPersistFile, as a program of the prefix sees them.
//
//   shelltool folder CSIDL   the folder's path (SHGetFolderPathW)
//   shelltool link PATH      target=, arguments=, working=, icon=PATH,INDEX,
//                            show= (the header's show command, offset 0x3C:
//                            Wine's IShellLinkW reports 1 whatever it holds)
//
// Output is UTF-8, one "key=value" line each; exit code 0, or 3 when the
// link cannot be loaded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {

inline constexpr int kCsidlDesktopDirectory = 0x10;
inline constexpr int kCsidlPrograms = 0x02;
inline constexpr int kCsidlStartup = 0x07;

inline std::string ShellToolProgram() {
  static std::string built = [] {
    const fs::path dir = fs::temp_directory_path() / ("tess-e2e-shelltool-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "shelltool.c").string();
    const std::string exe = (dir / "shelltool.exe").string();
    WriteHostFile(source,
                  "#define COBJMACROS\n"
                  "#include <windows.h>\n#include <shlobj.h>\n#include <objidl.h>\n#include <stdio.h>\n"
                  "static void put(const char* key, const wchar_t* value) {\n"
                  "  char utf8[4 * MAX_PATH * 4];\n"
                  "  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, 0, 0);\n"
                  "  printf(\"%s=%s\\n\", key, n > 0 ? utf8 : \"\");\n"
                  "}\n"
                  "int wmain(int argc, wchar_t** argv) {\n"
                  "  wchar_t text[4 * MAX_PATH]; int index = 0;\n"
                  "  if (argc < 3) return 2;\n"
                  "  if (!lstrcmpW(argv[1], L\"folder\")) {\n"
                  "    if (FAILED(SHGetFolderPathW(0, _wtoi(argv[2]), 0, 0, text))) return 3;\n"
                  "    put(\"folder\", text); return 0;\n"
                  "  }\n"
                  "  CoInitialize(0);\n"
                  "  IShellLinkW* link; IPersistFile* file;\n"
                  "  if (FAILED(CoCreateInstance(&CLSID_ShellLink, 0, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,\n"
                  "                              (void**)&link))) return 3;\n"
                  "  if (FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void**)&file))) return 3;\n"
                  "  if (FAILED(IPersistFile_Load(file, argv[2], STGM_READ))) return 3;\n"
                  "  text[0] = 0; IShellLinkW_GetPath(link, text, 4 * MAX_PATH, 0, SLGP_RAWPATH); put(\"target\", text);\n"
                  "  text[0] = 0; IShellLinkW_GetArguments(link, text, 4 * MAX_PATH); put(\"arguments\", text);\n"
                  "  text[0] = 0; IShellLinkW_GetWorkingDirectory(link, text, 4 * MAX_PATH); put(\"working\", text);\n"
                  "  text[0] = 0; IShellLinkW_GetIconLocation(link, text, 4 * MAX_PATH, &index);\n"
                  "  wsprintfW(text + lstrlenW(text), L\",%d\", index); put(\"icon\", text);\n"
                  "  IPersistFile_Release(file); IShellLinkW_Release(link);\n"
                  "  HANDLE h = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);\n"
                  "  DWORD show = 0, got = 0;\n"
                  "  if (h == INVALID_HANDLE_VALUE || SetFilePointer(h, 0x3C, 0, FILE_BEGIN) != 0x3C ||\n"
                  "      !ReadFile(h, &show, 4, &got, 0) || got != 4) return 3;\n"
                  "  CloseHandle(h);\n"
                  "  printf(\"show=%lu\\n\", (unsigned long)show);\n"
                  "  return 0;\n"
                  "}\n");
    for (const char* compiler : {"i686-w64-mingw32-gcc-posix", "i686-w64-mingw32-gcc"}) {
      auto r = tharness::RunHost({compiler, "-municode", "-static", "-O1", "-o", exe, source, "-lshell32", "-lole32",
                                  "-luuid"},
                                 120s);
      if (r.exit_code == 0) return exe;
    }
    return std::string();
  }();
  return built;
}

// "key=value" lines into a map.
inline std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The folder the shell reports in `prefix`; empty with a test failure when it cannot tell.
inline std::string ShellFolder(const tharness::WinePrefix& prefix, int csidl) {
  auto r = prefix.Run({ShellToolProgram(), "folder", std::to_string(csidl)}, 60s);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return KeyValues(r.out)["folder"];
}

// What the link at `win_path` holds; empty when it cannot be loaded.
inline std::map<std::string, std::string> ReadLink(const tharness::WinePrefix& prefix, const std::string& win_path) {
  auto r = prefix.Run({ShellToolProgram(), "link", win_path}, 60s);
  if (r.exit_code != 0) return {};
  return KeyValues(r.out);
}

}  // namespace install_e2e
