// What the uninstaller may remove when Uninstall.DAT is damaged or altered:
// full canonical paths only, never the system's own places outside the
// installation folder, and emptied-folder climbs that stop at special folders.
#include "uninstall/removal_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

// C:\windows is listed both as a tree and as a folder, C:\Program Files only as a folder. The
// difference matters: a protected tree refuses everything below it, while a protected folder
// refuses just itself, so the installation folder can lie inside one.
RemovalScope SampleScope() {
  RemovalScope scope;
  scope.install_dir = L"C:\\Program Files\\Vendor\\App";
  scope.protected_trees = {L"C:\\windows"};
  scope.protected_folders = {L"C:\\users\\me\\Desktop", L"C:\\users\\me\\Start Menu\\Programs", L"C:\\users\\me",
                             L"C:\\Program Files", L"C:\\windows"};
  return scope;
}

struct PathCase {
  const wchar_t* path;
  ScopeVerdict verdict;
};

// Several refused paths begin with the installation folder's text, so a matching prefix alone must
// not decide. A ".." leads out of the folder, and Windows drops a trailing dot, making "x.dll."
// another spelling of "x.dll". Wildcards, stream names and doubled separators get the same
// verdict. The comparison with the scope ignores letter case and ends at a component boundary, as
// C:\windowsapps shows.
TEST(RemovalScopeTest, RemovalPathsAreCheckedBeforeAnythingIsDeleted) {
  // The path lies inside the installation folder and is otherwise plain, so its length, beyond the
  // 32,767 characters Windows allows, is the one reason to refuse it. The table keeps just a
  // pointer to the text, so this string has to outlive the loop.
  const std::wstring long_path = L"C:\\Program Files\\Vendor\\App\\" + std::wstring(40000, L'a');
  const PathCase cases[] = {
      {L"C:\\Program Files\\Vendor\\App\\bin\\app.exe", ScopeVerdict::kInside},
      {L"c:\\program files\\vendor\\app\\readme.txt", ScopeVerdict::kInside},
      {L"C:\\users\\me\\Desktop\\App.lnk", ScopeVerdict::kInside},  // outside, but not the system's
      {L"C:\\Program Files\\Vendor\\App\\..\\..\\..\\windows\\system32\\kernel32.dll",
       ScopeVerdict::kDotComponent},
      {L"C:\\Program Files\\Vendor\\App\\.\\x.dll", ScopeVerdict::kDotComponent},
      {L"C:\\Program Files\\Vendor\\App\\*.dll", ScopeVerdict::kDotComponent},
      {L"C:\\Program Files\\Vendor\\App\\x.dll:stream", ScopeVerdict::kDotComponent},
      {L"C:\\Program Files\\Vendor\\App\\x.dll.", ScopeVerdict::kDotComponent},
      {L"C:\\Program Files\\Vendor\\App\\\\x.dll", ScopeVerdict::kDotComponent},
      {L"C:\\windows\\system32\\kernel32.dll", ScopeVerdict::kSystemLocation},
      {L"C:\\WINDOWS\\win.ini", ScopeVerdict::kSystemLocation},
      {L"C:\\windows", ScopeVerdict::kSystemLocation},
      {L"C:\\users\\me\\Desktop", ScopeVerdict::kSystemLocation},
      {L"C:\\Program Files", ScopeVerdict::kSystemLocation},
      {L"C:\\windowsapps\\x.dll", ScopeVerdict::kInside},  // a name that only begins like the Windows folder
      {L"Program Files\\Vendor\\App\\x.dll", ScopeVerdict::kNotFullPath},
      {L"\\Program Files\\x.dll", ScopeVerdict::kNotFullPath},
      {L"\\\\?\\C:\\windows\\win.ini", ScopeVerdict::kNotFullPath},
      {L"\\\\.\\PhysicalDrive0", ScopeVerdict::kNotFullPath},
      {L"C:\\", ScopeVerdict::kNotFullPath},
      {L"C:", ScopeVerdict::kNotFullPath},
      {L"\\\\server\\share\\app\\x.dll", ScopeVerdict::kInside},
      {L"\\\\server\\", ScopeVerdict::kNotFullPath},
      {long_path.c_str(), ScopeVerdict::kTooLong},
  };
  const RemovalScope scope = SampleScope();
  for (const PathCase& c : cases) {
    // The text is cut to 80 characters so that a failure of the 40,000-character case stays
    // readable.
    EXPECT_EQ(CheckRemovalPath(c.path, scope), c.verdict) << std::wstring(c.path).substr(0, 80);
  }
}

// A climb from Desktop\App may remove App and then stops at Desktop; one from App\bin stops at the
// installation folder. Letter case and a trailing backslash make no difference, or "desktop\"
// would slip past the stop. Vendor is no stop, although it lies between two folders that are.
TEST(RemovalScopeTest, FolderClimbsStopAtSpecialFoldersAndTheInstallationFolder) {
  const RemovalScope scope = SampleScope();
  const struct {
    const wchar_t* folder;
    bool stop;
  } cases[] = {
      {L"C:\\users\\me\\Desktop", true},       {L"C:\\users\\me\\desktop\\", true},
      {L"C:\\users\\me\\Start Menu\\Programs", true}, {L"C:\\users\\me", true},
      {L"C:\\Program Files", true},            {L"C:\\Program Files\\Vendor\\App", true},
      {L"C:\\windows", true},                  {L"C:\\", true},
      {L"C:\\users\\me\\Desktop\\App", false}, {L"C:\\Program Files\\Vendor", false},
      {L"C:\\Program Files\\Vendor\\App\\bin", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsClimbStop(c.folder, scope), c.stop) << c.folder;
}

// Only folders above the installation folder, never a special folder or a
// root among them (a damaged Uninstall.DAT may list anything), each once,
// the deepest first.
TEST(RemovalScopeTest, FoldersAboveTheInstallationAreTheListedParentsBelowTheSpecialFolders) {
  RemovalScope scope = SampleScope();
  // One level deeper than the sample, so that two folders, Suite and Vendor, lie between the
  // installation folder and the protected C:\Program Files.
  scope.install_dir = L"C:\\Program Files\\Vendor\\Suite\\App";
  const std::vector<std::wstring> listed = {
      L"C:\\Program Files\\Vendor",      L"C:\\Program Files\\Vendor\\Suite\\App\\bin",
      L"C:\\Program Files\\Vendor\\Suite\\App", L"C:\\Program Files", L"C:\\",
      L"c:\\program files\\vendor\\suite\\", L"C:\\Program Files\\Vendor\\Suite",
      L"C:\\Program Files\\Vendor\\Suite\\Apps", L"C:\\Program Files\\Other",
      L"C:\\Program Files\\Vendor\\..\\Other",
  };
  // Suite is listed twice, and the first spelling is kept, in lower case and without its trailing
  // backslash. Suite\Apps merely begins like the installation folder and is not above it, and the
  // path with ".." is refused. Deepest first matters because Vendor can be empty only after Suite
  // is gone.
  EXPECT_EQ(FoldersAboveInstallation(listed, scope),
            (std::vector<std::wstring>{L"c:\\program files\\vendor\\suite", L"C:\\Program Files\\Vendor"}));
}

// A key passes when it lies at least one level below Software and is not one that many programs
// share. A trailing backslash does not count as a level, so "Software\" is refused like
// "Software". A doubled backslash must not hide Microsoft from the check, depth does not help a
// key under SYSTEM, and an unknown root is refused.
TEST(RemovalScopeTest, RegistryKeyTreesOfSharedKeysAreNeverDeleted) {
  const struct {
    const wchar_t* path;
    bool allowed;
  } cases[] = {
      {L"\\HKLM\\Software\\Vendor\\App", true},
      {L"\\HKCU\\Software\\Vendor", true},
      {L"\\HKAU\\Software\\Vendor\\App", true},
      {L"\\HKEY_LOCAL_MACHINE\\Software\\Vendor", true},
      {L"\\HKLM\\Software", false},
      {L"\\HKLM\\Software\\", false},
      {L"\\HKLM", false},
      {L"\\HKLM\\SYSTEM\\CurrentControlSet\\Services\\x", false},
      {L"\\HKLM\\Software\\Microsoft", false},
      {L"\\HKCU\\software\\microsoft\\windows\\currentversion", false},
      {L"\\HKLM\\Software\\Classes", false},
      {L"\\HKLM\\Software\\Wow6432Node", false},
      {L"\\HKLM\\Software\\\\Microsoft", false},
      {L"\\HKXX\\Software\\Vendor", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RegistryKeyInScope(c.path), c.allowed) << c.path;
}

}  // namespace
}  // namespace tess
