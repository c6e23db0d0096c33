// A scratch folder per test under the temporary folder, removed afterwards,
// and small file helpers for the file-layer tests.
#pragma once

#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qx::testing {

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = TempFolder() + L"qxtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + Wide(info->name());
    ASSERT_TRUE(CreateFolderChain(folder_)) << GetLastError();
  }
  void TearDown() override { DeleteFolderTree(folder_, kDeleteMissingIsSuccess); }

  std::wstring In(std::wstring_view name) const { return JoinPath(folder_, name); }

  // Creates (or replaces) a file with the given bytes.
  std::wstring MakeFile(std::wstring_view name, std::string_view content = {}) const {
    const std::wstring path = In(name);
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    EXPECT_TRUE(file) << GetLastError();
    DWORD written = 0;
    if (!content.empty()) WriteFile(file.get(), content.data(), DWORD(content.size()), &written, nullptr);
    return path;
  }

  std::wstring MakeFolder(std::wstring_view name) const {
    const std::wstring path = In(name);
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    return path;
  }

  static std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

  std::wstring folder_;
};

// Holds a file open with no sharing, so that every other open is refused.
inline UniqueHandle HoldLocked(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A drive letter with no root folder; 0 when every letter is taken.
inline wchar_t MissingDriveLetter() {
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    if ((drives & (1u << (letter - L'A'))) == 0) return letter;
  }
  return 0;
}

}  // namespace qx::testing
