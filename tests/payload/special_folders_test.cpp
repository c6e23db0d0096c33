/*
 * Checks the folder lookups against the running system and against registry values set for the
 * moment. Tests of configurable folders place a ScopedMachineValue in a block of its own, call the
 * lookup while it lives, and let its end restore the registry before the next block saves the
 * state again. The other tests compare with the Windows queries, the folder names expected in the
 * prefix, or a plain table. The overrides need write access to HKEY_LOCAL_MACHINE.
 */
#include "payload/special_folders.h"

#include "corelib/path.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "corelib/win.h"

#include <gtest/gtest.h>

#include "tests/payload/payload_test_support.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace tess {
namespace {

using testing::In64BitPrefix;
using testing::Lower;

// Sets one HKLM value for the life of the object and puts the old state back.
class ScopedMachineValue {
 public:
  // A null `value` removes the entry, to test the fallback. The pointers `key` and `name` are kept
  // for the destructor, so the strings must outlive the object. If the key cannot be opened,
  // key_handle_ stays empty and nothing is changed, then or later.
  ScopedMachineValue(const wchar_t* key, const wchar_t* name, const wchar_t* value) : key_(key), name_(name) {
    HKEY handle = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, &disposition) != 0)
      return;
    // Remembered so that the destructor removes only a key that this object made.
    created_ = disposition == REG_CREATED_NEW_KEY;
    key_handle_.reset(handle);
    DWORD size = sizeof old_;
    // The type is saved with the raw bytes, so that a value such as REG_EXPAND_SZ comes back as it
    // was. An empty old_size_ means there was no value.
    if (RegQueryValueExW(handle, name, nullptr, &old_type_, reinterpret_cast<BYTE*>(old_), &size) == 0)
      old_size_ = size;
    if (value) {
      // The size is in bytes and includes the terminating zero: "E:" takes (2 + 1) * 2 = 6.
      RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteValueW(handle, name);
    }
  }
  ~ScopedMachineValue() {
    if (!key_handle_) return;
    if (old_size_) {
      RegSetValueExW(key_handle_.get(), name_, 0, old_type_, reinterpret_cast<const BYTE*>(old_), *old_size_);
    } else {
      RegDeleteValueW(key_handle_.get(), name_);
    }
    // The handle is closed before the key it refers to is deleted.
    key_handle_.reset();
    if (created_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_);
  }
  // A copy would restore the same value a second time, possibly over a newer one.
  ScopedMachineValue(const ScopedMachineValue&) = delete;
  ScopedMachineValue& operator=(const ScopedMachineValue&) = delete;

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  qx::UniqueRegKey key_handle_;
  // Room for 4096 bytes of the old value.
  wchar_t old_[2048] = {};
  DWORD old_type_ = 0;
  std::optional<DWORD> old_size_;
  bool created_ = false;
};

constexpr wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";

TEST(SpecialFoldersTest, ProgramFilesKindsFollowTheSystemsBitness) {
  const std::wstring x86 = L"c:\\program files (x86)";
  const std::wstring native = L"c:\\program files";
  // Expected names differ by prefix: only a 64-bit system has the separate " (x86)" folder. Lower
  // makes the comparison independent of the case the system reports.
  if (In64BitPrefix()) {
    EXPECT_EQ(Lower(ProgramFilesFolder(FolderKind::k32Bit)), x86);
    EXPECT_EQ(Lower(ProgramFilesFolder(FolderKind::k64Bit)), native);
    EXPECT_EQ(Lower(CommonFilesFolder(FolderKind::k32Bit)), x86 + L"\\common files");
    EXPECT_EQ(Lower(CommonFilesFolder(FolderKind::k64Bit)), native + L"\\common files");
  } else {
    // No 64-bit folder and no ProgramW6432: the 32-bit folder without " (x86)".
    EXPECT_EQ(Lower(ProgramFilesFolder(FolderKind::k32Bit)), native);
    EXPECT_EQ(Lower(ProgramFilesFolder(FolderKind::k64Bit)), native);
    EXPECT_EQ(Lower(CommonFilesFolder(FolderKind::k64Bit)), native + L"\\common files");
  }
  // A 32-bit process is shown the 32-bit folder as its own.
  EXPECT_EQ(ProgramFilesFolder(FolderKind::kNative), ProgramFilesFolder(FolderKind::k32Bit));
  EXPECT_EQ(CommonFilesFolder(FolderKind::kNative), CommonFilesFolder(FolderKind::k32Bit));
}

TEST(SpecialFoldersTest, EveryFolderIsFoundWithoutTrailingBackslash) {
  using Lookup = std::wstring (*)();
  // The functions share one signature, so a table of pointers can put them all through the same
  // checks; the name is there for the failure text.
  const std::pair<const char*, Lookup> lookups[] = {
      {"AllUsersAppData", AllUsersAppDataFolder},   {"UserAppData", UserAppDataFolder},
      {"AllUsersDesktop", AllUsersDesktopFolder},   {"UserDesktop", UserDesktopFolder},
      {"AllUsersDocuments", AllUsersDocumentsFolder}, {"UserDocuments", UserDocumentsFolder},
      {"AllUsersFavorites", AllUsersFavoritesFolder}, {"UserFavorites", UserFavoritesFolder},
      {"Fonts", FontsFolder},                       {"AllUsersStartMenu", AllUsersStartMenuFolder},
      {"AllUsersPrograms", AllUsersProgramsFolder}, {"UserPrograms", UserProgramsFolder},
      {"UserStartMenu", UserStartMenuFolder},       {"AllUsersStartup", AllUsersStartupFolder},
      {"UserStartup", UserStartupFolder},           {"System", SystemFolder},
      {"Windows", WindowsFolder},                   {"Temporary", TemporaryFolder},
      {"DriverSearch", DriverSearchFolder},         {"Media", MediaFolder},
      {"WebServerRoot", WebServerRoot},             {"Inetpub", InetpubFolder},
  };
  for (const auto& [name, lookup] : lookups) {
    const std::wstring path = lookup();
    EXPECT_GE(path.size(), 3u) << name;
    EXPECT_NE(path.back(), L'\\') << name;
    EXPECT_TRUE(qx::IsAbsolutePath(path)) << name;
  }
}

TEST(SpecialFoldersTest, FixedFoldersComeFromTheSystemQueries) {
  wchar_t buf[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(buf, MAX_PATH), 0u);
  EXPECT_EQ(WindowsFolder(), buf);
  ASSERT_GT(GetSystemDirectoryW(buf, MAX_PATH), 0u);
  EXPECT_EQ(SystemFolder(), buf);
  // The two sources differ only in form: qx::TempFolder ends in a backslash, TemporaryFolder does
  // not.
  EXPECT_EQ(TemporaryFolder() + L"\\", qx::TempFolder());
}

TEST(SpecialFoldersTest, TrailingBackslashKeptOnlyForDriveRoots) {
  // "C:\" must keep its backslash because "C:" alone means the current directory on that drive. An
  // empty path stays empty.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Dir\\", L"C:\\Dir"}, {L"C:\\", L"C:\\"}, {L"C:\\Dir", L"C:\\Dir"}, {L"", L""}, {L"\\\\srv\\", L"\\\\srv"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithoutTrailingBackslash(in), out) << in;
}

TEST(SpecialFoldersTest, DriverSearchFolderTakesTheFirstEntry) {
  wchar_t root[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH), 0u);
  {
    // ScopedMachineValue writes REG_SZ, so the variable has to be expanded whatever the value's
    // type. Of the list only the part before ';' counts, and it loses its trailing backslash.
    ScopedMachineValue value(kVersionKey, L"DevicePath", L"%SYSTEMROOT%\\Inf\\;D:\\Drivers");
    EXPECT_EQ(DriverSearchFolder(), std::wstring(root) + L"\\Inf");
  }
  {
    // With the value gone, the folder is built from the Windows folder.
    ScopedMachineValue value(kVersionKey, L"DevicePath", nullptr);
    EXPECT_EQ(DriverSearchFolder(), WindowsFolder() + L"\\INF");
  }
}

TEST(SpecialFoldersTest, MediaFolderFromVersionValueOrWindowsFolder) {
  {
    ScopedMachineValue value(kVersionKey, L"MediaPath", L"D:\\Sounds\\");
    EXPECT_EQ(MediaFolder(), L"D:\\Sounds");
  }
  {
    ScopedMachineValue value(kVersionKey, L"MediaPath", nullptr);
    EXPECT_EQ(MediaFolder(), WindowsFolder() + L"\\Media");
  }
}

TEST(SpecialFoldersTest, BootDriveNeedsALetterAndAColon) {
  const wchar_t kSetup[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Setup";
  // A letter followed by a colon is enough, and it is returned in upper case. A digit, a network
  // path, an empty value and a missing one all give 'C'; the null entry stands for the missing
  // value.
  const std::pair<const wchar_t*, wchar_t> cases[] = {
      {L"d:\\", L'D'}, {L"E:", L'E'}, {L"1:\\", L'C'}, {L"\\\\srv", L'C'}, {L"", L'C'}, {nullptr, L'C'},
  };
  for (const auto& [dir, letter] : cases) {
    ScopedMachineValue value(kSetup, L"BootDir", dir);
    EXPECT_EQ(BootDriveLetter(), letter) << (dir ? dir : L"(none)");
  }
}

TEST(SpecialFoldersTest, WebServerRootExpandsTheEnvironment) {
  const wchar_t kInetStp[] = L"SOFTWARE\\Microsoft\\INetStp";
  {
    // The Inetpub folder is the parent of the web root, so "c:\web\root" gives "c:\web". The
    // expected text takes the system drive to be C:.
    ScopedMachineValue value(kInetStp, L"PathWWWRoot", L"%SystemDrive%\\web\\root\\");
    EXPECT_EQ(Lower(WebServerRoot()), L"c:\\web\\root");
    EXPECT_EQ(Lower(InetpubFolder()), L"c:\\web");
  }
  {
    // Compared without Lower, since the default is a fixed text and its case is part of the
    // result.
    ScopedMachineValue value(kInetStp, L"PathWWWRoot", nullptr);
    EXPECT_EQ(WebServerRoot(), L"c:\\Inetpub\\wwwroot");
    EXPECT_EQ(InetpubFolder(), L"c:\\Inetpub");
  }
}

TEST(SpecialFoldersTest, DesktopShortcutsFolderFollowsShortcutMode) {
  // Mode 1 takes the desktop of all users, mode 0 that of the current user. An empty subfolder
  // must add no backslash.
  EXPECT_EQ(DesktopShortcutsFolder(1, L"Demo"), AllUsersDesktopFolder() + L"\\Demo");
  EXPECT_EQ(DesktopShortcutsFolder(0, L"Demo"), UserDesktopFolder() + L"\\Demo");
  EXPECT_EQ(DesktopShortcutsFolder(0, L""), UserDesktopFolder());
}

}  // namespace
}  // namespace tess
