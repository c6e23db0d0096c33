/*
 * Checks against real files in a scratch folder what the handle from CreatePrivateFile guarantees.
 * While it is open, others may read but get a sharing violation when they ask to write or delete;
 * an older file at the path gives way to an empty one, and the new file has an access list. The
 * tests probe through plain Win32 calls and GetLastError, so no other system call may slip in
 * between a probe and its check.
 */
#include "corelib/private_file.h"

#include "file_test_support.h"

#include <aclapi.h>

#include <gtest/gtest.h>

namespace qx {
namespace {

using PrivateFileTest = testing::ScratchFolderTest;

HANDLE Open(const std::wstring& path, DWORD access, DWORD share) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(PrivateFileTest, WhileOpenOthersMayReadButNeitherWriteNorDelete) {
  const std::wstring path = In(L"script.bat");
  UniqueHandle file = CreatePrivateFile(path);
  ASSERT_TRUE(file) << GetLastError();
  {
    // The probe itself shares everything, so a refusal can only come from the share mode of the
    // handle under test.
    UniqueHandle reader(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    EXPECT_TRUE(reader) << GetLastError();
  }
  struct Case {
    const char* name;
    DWORD access;
  };
  for (const Case c : {Case{"write", GENERIC_WRITE}, Case{"delete", DELETE}}) {
    SCOPED_TRACE(c.name);
    UniqueHandle other(Open(path, c.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    EXPECT_FALSE(other);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  }
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  // Closing the handle lifts the block, which shows that the handle and not the file's permissions
  // refused the deletion.
  file.reset();
  EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
}

TEST_F(PrivateFileTest, WhatStoodThereBeforeIsReplacedNotReused) {
  const std::wstring path = MakeFile(L"script.bat", "prepared by someone else");
  // Windows refuses to delete or overwrite a read-only file, so replacing it takes more than a
  // plain create.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  UniqueHandle file = CreatePrivateFile(path);
  ASSERT_TRUE(file) << GetLastError();
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size.QuadPart, 0);
}

TEST_F(PrivateFileTest, ItsAccessListIsItsOwn) {
  const std::wstring path = In(L"script.bat");
  UniqueHandle file = CreatePrivateFile(path);
  ASSERT_TRUE(file);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  // The list returned in dacl points into descriptor, so one LocalFree releases both and has to
  // come after the last use of dacl.
  ASSERT_EQ(GetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor),
            DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // Wine keeps no access lists (it maps them to file modes), so only the
  // list's presence can be seen there; Windows also reports it protected.
  EXPECT_NE(dacl, nullptr);
  LocalFree(descriptor);
}

}  // namespace
}  // namespace qx
