/*
 * Checks the folder, file, temporary-name, drive and enumeration helpers against the real file
 * system. The fixture supplies a scratch folder, and EnumerationTest fills it with a small known
 * tree for the pattern and list tests. Deletions at restart are verified by reading the system's
 * own registry list, from which the test removes its entries again. Many failure checks read
 * GetLastError directly after the call, so other calls must not be put between them.
 */
#include "corelib/created_folders.h"
#include "corelib/drives.h"
#include "corelib/file_enum.h"
#include "corelib/file_ops.h"
#include "corelib/file_list_parser.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "tests/corelib/file_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace qx {
namespace {

using FileSystemTest = testing::ScratchFolderTest;

std::wstring WindowsFolder() {
  wchar_t buffer[MAX_PATH];
  GetWindowsDirectoryW(buffer, MAX_PATH);
  return buffer;
}

// The entries of HKLM\...\Session Manager\PendingFileRenameOperations.
std::vector<std::wstring> PendingRenames() {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) {
    return {};
  }
  UniqueRegKey key(raw);
  DWORD type = 0, bytes = 0;
  // The first query passes no buffer and only learns the size in bytes. The second one fetches the
  // data.
  if (RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  // The extra zero unit ends the last string even if the stored value has no terminator.
  std::wstring data(bytes / 2 + 1, L'\0');
  RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type,
                   reinterpret_cast<BYTE*>(data.data()), &bytes);
  std::vector<std::wstring> entries;
  // The walk goes by length and does not stop at an empty string, because an empty target is a
  // valid entry that means deletion. The units "A", NUL, NUL, NUL give "A", an empty target, and
  // one more empty entry from the end mark of the list.
  for (size_t at = 0; at < bytes / 2;) {
    const std::wstring entry(data.c_str() + at);
    entries.push_back(entry);
    at += entry.size() + 1;
  }
  return entries;
}

// Takes this test's entries (source and target pairs) out of the list again.
void ForgetPendingRenamesUnder(const std::wstring& folder) {
  const std::vector<std::wstring> entries = PendingRenames();
  std::wstring kept;
  // Steps over source and target together. The bound drops the single leftover entry that comes
  // from the end mark.
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    // Only the source is compared. Pairs of other programs are copied unchanged, since this list
    // belongs to the whole machine.
    if (entries[i].find(folder) != std::wstring::npos) continue;
    kept += entries[i] + L'\0' + entries[i + 1] + L'\0';
  }
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_SET_VALUE,
                    &raw) != ERROR_SUCCESS) {
    return;
  }
  UniqueRegKey key(raw);
  if (kept.empty()) {
    // With nothing left to keep, the value is removed instead of being stored as an empty list.
    RegDeleteValueW(key.get(), L"PendingFileRenameOperations");
  } else {
    // A REG_MULTI_SZ value ends with one more NUL after the last string's own. The size below is
    // in bytes, so it is twice the number of units.
    kept += L'\0';
    RegSetValueExW(key.get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(kept.data()), DWORD(kept.size() * 2));
  }
}

bool PendingDeletionOf(const std::wstring& path) {
  const std::vector<std::wstring> entries = PendingRenames();
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    if (EqualsIgnoringCase(entries[i], L"\\??\\" + path) && entries[i + 1].empty()) return true;
  }
  return false;
}

TEST_F(FileSystemTest, FolderAndFileExistence) {
  const std::wstring file = MakeFile(L"f.txt");
  EXPECT_TRUE(FolderExists(folder_));
  EXPECT_FALSE(FolderExists(file));
  EXPECT_FALSE(FolderExists(In(L"none")));
  EXPECT_FALSE(FolderExists(L""));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(folder_));
  EXPECT_FALSE(FileExists(In(L"none.txt")));
}

TEST_F(FileSystemTest, CreateFolderChainMakesEveryMissingParent) {
  EXPECT_TRUE(CreateFolderChain(In(L"a\\b\\c")));
  EXPECT_TRUE(FolderExists(In(L"a\\b\\c")));
  EXPECT_TRUE(CreateFolderChain(In(L"a\\b\\c")));  // already there
  EXPECT_FALSE(CreateFolderChain(L""));
  // An empty path gets a definite last error, so callers can report it like a system failure.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  const wchar_t drive = testing::MissingDriveLetter();
  ASSERT_NE(drive, 0);
  EXPECT_FALSE(CreateFolderChain(std::wstring(1, drive) + L":\\x\\y"));
  // Even a bare root fails when its drive is missing, although there is no folder to create.
  EXPECT_FALSE(CreateFolderChain(std::wstring(1, drive) + L":\\"));
}

// The installation learns from these which folders above its own were not
// there before: a folder that existed is never among them.
TEST_F(FileSystemTest, CreateFolderChainNotesTheFoldersItMade) {
  ASSERT_TRUE(CreateFolderChain(In(L"there")));
  // Clearing the list after "there" is made turns it into a folder that existed before.
  ForgetCreatedFolders();
  EXPECT_TRUE(CreateFolderChain(In(L"there\\new\\deeper")));
  // This folder exists by now and the next call fails, so neither adds to the list. The expected
  // order is parent before child.
  EXPECT_TRUE(CreateFolderChain(In(L"there\\new")));
  EXPECT_FALSE(CreateFolderChain(std::wstring(1, testing::MissingDriveLetter()) + L":\\x"));
  EXPECT_EQ(CreatedFolders(), (std::vector<std::wstring>{In(L"there\\new"), In(L"there\\new\\deeper")}));
  ForgetCreatedFolders();
}

TEST_F(FileSystemTest, LongAndShortForms) {
  const std::wstring file = MakeFile(L"a rather long file name.text");
  const std::wstring short_form = ShortPath(file);
  // This relies on a volume that provides short names for long ones.
  EXPECT_NE(short_form, file);
  EXPECT_TRUE(FileExists(short_form));
  // SamePath is used because the two spellings need not be identical character by character.
  EXPECT_TRUE(SamePath(LongPath(short_form), file));
  // A path that cannot be found comes back unchanged, not empty.
  EXPECT_EQ(LongPath(In(L"none.txt")), In(L"none.txt"));
}

TEST_F(FileSystemTest, RemoveFolderRefusesARoot) {
  EXPECT_FALSE(RemoveFolder(L"C:\\"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
  // The drive without a backslash must be refused as well, with the same error.
  EXPECT_FALSE(RemoveFolder(L"C:"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
  EXPECT_TRUE(FolderExists(L"C:\\"));
}

TEST_F(FileSystemTest, RemoveFolderDeletesShellFilesThatAloneKeepItAlive) {
  const std::wstring only = MakeFolder(L"only");
  MakeFile(L"only\\thumbs.db", "x");
  // Hidden and system attributes must not stop the removal of such a file.
  SetFileAttributesW(In(L"only\\thumbs.db").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // A trailing backslash is accepted.
  EXPECT_TRUE(RemoveFolder(only + L"\\"));
  EXPECT_FALSE(FolderExists(only));

  const std::wstring kept = MakeFolder(L"kept");
  MakeFile(L"kept\\thumbs.db", "x");
  EXPECT_FALSE(RemoveFolder(kept, ShellFiles::kKeep));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));

  const std::wstring busy = MakeFolder(L"busy");
  MakeFile(L"busy\\desktop.ini", "x");
  MakeFile(L"busy\\other.txt", "x");
  // The second file keeps the folder alive, so desktop.ini must not be sacrificed in a removal
  // that fails anyway.
  EXPECT_FALSE(RemoveFolder(busy));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(FileExists(In(L"busy\\desktop.ini")));  // a folder that stays keeps its settings

  EXPECT_FALSE(RemoveFolder(In(L"none")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileSystemTest, DeleteFolderTreeRemovesEverything) {
  MakeFolder(L"tree");
  MakeFolder(L"tree\\sub");
  MakeFile(L"tree\\a.txt", "a");
  MakeFile(L"tree\\sub\\b.txt", "b");
  // Windows does not delete a read-only file as it stands, so the tree deletion has to deal with
  // the attribute too.
  SetFileAttributesW(MakeFile(L"tree\\sub\\ro.txt", "r").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(DeleteFolderTree(In(L"tree"), 0));
  EXPECT_FALSE(FolderExists(In(L"tree")));
}

TEST_F(FileSystemTest, DeleteFolderTreeReportsTheFirstFailure) {
  MakeFolder(L"tree");
  const std::wstring locked = MakeFile(L"tree\\locked.txt", "x");
  UniqueHandle lock = testing::HoldLocked(locked);
  EXPECT_FALSE(DeleteFolderTree(In(L"tree"), 0));
  // The locked file also leaves its folder non-empty. The error kept is the cause, not the later
  // failure to remove the folder.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(FileExists(locked));
}

TEST_F(FileSystemTest, DeleteFolderTreeRefusesTheSystemsFolders) {
  wchar_t program_files[MAX_PATH];
  ASSERT_TRUE(GetEnvironmentVariableW(L"ProgramFiles", program_files, MAX_PATH));
  // The same folder appears with and without a trailing backslash, as both spellings must be
  // recognised.
  for (const std::wstring& folder : {WindowsFolder(), WindowsFolder() + L"\\", std::wstring(program_files)}) {
    EXPECT_TRUE(IsProtectedFolder(folder)) << folder;
    // Clears the error of the previous round, so that the value checked below comes from this
    // call.
    SetLastError(0);
    EXPECT_FALSE(DeleteFolderTree(folder, 0)) << folder;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(FileExists(WindowsFolder() + L"\\system32\\kernel32.dll"));
  EXPECT_TRUE(FolderExists(program_files));
  EXPECT_FALSE(IsProtectedFolder(folder_));
}

TEST_F(FileSystemTest, DeleteFileOptions) {
  EXPECT_FALSE(DeleteFile(In(L"none.txt"), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // For a missing file, success wins over the restart option.
  EXPECT_TRUE(DeleteFile(In(L"none.txt"), kDeleteMissingIsSuccess | kDeleteAtRestartIfLocked));
  EXPECT_TRUE(DeleteFile(In(L"no-folder\\none.txt"), kDeleteMissingIsSuccess));
  // An empty name is not treated as a missing file, so the option does not turn it into success.
  EXPECT_FALSE(DeleteFile(L"", kDeleteMissingIsSuccess));

  const std::wstring full = MakeFile(L"full.txt", "x");
  EXPECT_FALSE(DeleteFile(full, kDeleteOnlyIfEmpty));
  EXPECT_TRUE(FileExists(full));
  EXPECT_TRUE(DeleteFile(MakeFile(L"empty.txt"), kDeleteOnlyIfEmpty));
  EXPECT_FALSE(FileExists(In(L"empty.txt")));

  const std::wstring read_only = MakeFile(L"ro.txt", "x");
  SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
  // With kDeleteKeepAttributes the read-only attribute stays and blocks the deletion. The same
  // call without it, just below, succeeds.
  EXPECT_FALSE(DeleteFile(read_only, kDeleteKeepAttributes));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFile(read_only, 0));
  EXPECT_FALSE(FileExists(read_only));
}

TEST_F(FileSystemTest, DeleteFileRegistersALockedFileForTheNextRestart) {
  const std::wstring locked = MakeFile(L"locked.txt", "x");
  {
    UniqueHandle lock = testing::HoldLocked(locked);
    ASSERT_TRUE(lock);
    // Registering the deletion counts as success, so a true result does not mean that the file is
    // gone. The check after the block confirms that it is still there once the lock is released.
    EXPECT_TRUE(DeleteFile(locked, kDeleteMissingIsSuccess | kDeleteAtRestartIfLocked));
  }
  EXPECT_TRUE(FileExists(locked));
  EXPECT_TRUE(PendingDeletionOf(locked));

  const std::wstring later = MakeFile(L"later.txt", "x");
  // No lock is held here: this option leaves the file in place and registers it straight away.
  EXPECT_TRUE(DeleteFile(later, kDeleteAtRestart));
  EXPECT_TRUE(FileExists(later));
  EXPECT_TRUE(PendingDeletionOf(later));
  // The list outlives the test run, so the entries are taken out before the system can act on
  // them.
  ForgetPendingRenamesUnder(folder_);
  EXPECT_FALSE(PendingDeletionOf(later));
}

TEST_F(FileSystemTest, MakeTempFileWithAnExtension) {
  // The extension may be given with or without its dot, and both must end in ".reg".
  for (const wchar_t* extension : {L"reg", L".reg"}) {
    const std::wstring path = MakeTempFile(folder_, extension, 0);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(folder_ + L"\\QXT", 0), 0u) << path;
    EXPECT_TRUE(path.ends_with(L".reg")) << path;
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);
    // A single dot rules out names such as "x..reg" or "x.tmp.reg". The count covers the whole
    // path, so the scratch folder's path must not contain a dot.
    EXPECT_EQ(std::count_if(path.begin(), path.end(), [](wchar_t c) { return c == L'.'; }), 1);
  }
  // Neither of these two folders exists yet, so the call has to create them. An empty extension
  // gives ".tmp".
  const std::wstring plain = MakeTempFile(In(L"new\\deeper"), L"", 0);
  EXPECT_TRUE(plain.ends_with(L".tmp")) << plain;
  EXPECT_TRUE(FileExists(plain));
  // An empty folder name stands for the temporary folder.
  const std::wstring in_temp = MakeTempFile(L"", L"txt", 0);
  EXPECT_EQ(in_temp.rfind(TempFolder() + L"QXT", 0), 0u) << in_temp;
  DeleteFileW(in_temp.c_str());
}

// Folders longer than the system's temporary-name call and the current
// folder take: a temporary name of the library's own inside the folder, and
// the folder still known to exist.
TEST_F(FileSystemTest, MakeTempFileInALongFolder) {
  std::wstring folder = folder_;
  while (folder.size() < 1200) folder += L"\\" + std::wstring(120, L'w');
  // The folder has at least 1200 characters, far beyond MAX_PATH, while its added parts stay at
  // 120 each. Nothing has created it yet, so this call must do so and still place the file inside
  // it.
  const std::wstring path = MakeTempFile(folder, L"", kTempStayInFolder);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind(folder + L"\\QXT", 0), 0u);
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_FALSE(FolderExists(folder + L"\\missing"));
  EXPECT_FALSE(FolderExists(path)) << "a file is no folder";
}

TEST_F(FileSystemTest, DriveClassification) {
  EXPECT_EQ(DriveCode(L"C:\\windows"), kDrivePresent | kDriveFixed);
  EXPECT_TRUE(DrivePresent(L"c:\\"));
  EXPECT_EQ(DriveCode(L""), 0);
  // A network path has no drive letter and gives 0, the same as an empty path.
  EXPECT_EQ(DriveCode(L"\\\\server\\share"), 0);
  const wchar_t drive = testing::MissingDriveLetter();
  ASSERT_NE(drive, 0);
  EXPECT_EQ(DriveCode(std::wstring(1, drive) + L":\\"), 0);
  EXPECT_FALSE(DrivePresent(std::wstring(1, drive) + L":\\"));
  EXPECT_GT(DriveFreeSpace(folder_), 0);
  // A path without a drive gives -1, which differs from a full drive's 0.
  EXPECT_EQ(DriveFreeSpace(L"relative"), -1);
  EXPECT_TRUE(IsRemovableMediaCode(13));
  EXPECT_FALSE(IsRemovableMediaCode(3));
}

// Adds a fixed tree of five files and two nested folders. The expected counts and byte totals in
// the tests below follow from it, so a change here changes them too.
class EnumerationTest : public FileSystemTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because the files below are created in its folder.
    FileSystemTest::SetUp();
    MakeFolder(L"sub");
    MakeFolder(L"sub\\deep");
    MakeFile(L"a.txt", "123");
    MakeFile(L"b.log", "1");
    MakeFile(L"thumbs.db", "1");
    MakeFile(L"sub\\c.txt", "12345");
    MakeFile(L"sub\\deep\\d.txt", "1");
  }
  // Lets a test compare the paths without depending on the order in which the file system returns
  // them.
  std::vector<std::wstring> Sorted(std::vector<std::wstring> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

TEST_F(EnumerationTest, MatchesInOneFolderOrBelow) {
  FileEnumeration one;
  EXPECT_EQ(EnumerateFiles(In(L"*.txt"), 0, one), 1);
  EXPECT_EQ(one.paths, std::vector<std::wstring>{In(L"a.txt")});
  EXPECT_EQ(one.total_bytes, 3u);

  FileEnumeration all;
  // The "/s" inside the pattern text asks for the subfolders. The three files have 3, 5 and 1
  // bytes, hence the total of 9.
  EXPECT_EQ(EnumerateFiles(In(L"*.txt /s"), kEnumRelativeNames, all), 3);
  EXPECT_EQ(Sorted(all.paths), (std::vector<std::wstring>{L"a.txt", L"sub\\c.txt", L"sub\\deep\\d.txt"}));
  EXPECT_EQ(all.total_bytes, 9u);

  FileEnumeration shell;
  // Of the three files at the top, thumbs.db is skipped and two remain.
  EXPECT_EQ(EnumerateFiles(In(L"*.*"), kEnumSkipShellFiles | kEnumRelativeNames, shell), 2);
  FileEnumeration folders;
  EXPECT_EQ(EnumerateFiles(In(L"*.*"), kEnumOnlyFolders | kEnumRelativeNames, folders), 1);
  EXPECT_EQ(folders.paths, std::vector<std::wstring>{L"sub"});
  FileEnumeration both;
  // The pattern leads through "sub" and back up, so it finds the three top files and the folder
  // "sub".
  EXPECT_EQ(EnumerateFiles(In(L"sub\\..\\*"), kEnumIncludeFolders, both), 4);
}

TEST_F(EnumerationTest, AbortFlagEndsTheEnumeration) {
  // The flag is set before the start, so the enumeration must notice it before adding a first
  // path.
  std::atomic<bool> abort{true};
  FileEnumeration out;
  EXPECT_EQ(EnumerateFiles(In(L"*.* /s"), 0, out, &abort), kEnumerationAborted);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_REQUEST_ABORTED));
  EXPECT_TRUE(out.paths.empty());
}

TEST_F(EnumerationTest, SpecificationListsAndTheirMessages) {
  std::wstring messages;
  // A semicolon separates names within a line, but at the start of a line it begins a comment
  // here. The last line names a.txt a second time, in absolute form: the file is listed once and
  // the repetition is reported.
  const std::wstring text = L"a.txt; b.log\r\n; a comment\r\nsub\\*.txt /s\r\n" + In(L"a.txt") + L"\r\n";
  const std::vector<std::wstring> files =
      ParseFileSpecifications(text, folder_, kListComments | kListSorted, messages);
  EXPECT_EQ(files, (std::vector<std::wstring>{In(L"a.txt"), In(L"b.log"), In(L"sub\\c.txt"), In(L"sub\\deep\\d.txt")}));
  EXPECT_EQ(messages, L"The file \"" + In(L"a.txt") + L"\" occurs more than once.\r\n");
}

TEST_F(EnumerationTest, SpecificationMessages) {
  const std::wstring missing_folder = In(L"nowhere");
  // Messages are compared in full. The line number appears when the text has several lines and is
  // left out for a single one, as the two "b.txt" rows show. A trailing backslash makes the
  // wording speak of a folder, and a wildcard turns "does not exist" into "does not match any
  // files".
  const struct {
    std::wstring text;
    std::wstring default_folder;
    uint32_t options;
    std::wstring message;
  } cases[] = {
      {L"", L"", kListRequired, L"No files were specified.\r\n"},
      {L"x.txt", missing_folder, 0,
       L"The default path \"" + missing_folder + L"\" does not exist.\r\nThe file \"x.txt\" does not exist.\r\n"},
      {In(L"a.txt") + L"\r\nb.txt", L"", 0,
       L"The file specification \"b.txt\" on line 2 is not an absolute path.  Please include the drive and "
       L"directory.\r\n"},
      {L"b.txt", L"", 0,
       L"The file specification \"b.txt\" is not an absolute path.  Please include the drive and directory.\r\n"},
      {L"none.txt", folder_, 0, L"The file \"none.txt\" does not exist.\r\n"},
      {L"*.zzz", folder_, 0, L"The file specification \"*.zzz\" does not match any files.\r\n"},
      {L"a.txt\r\nnofolder\\", folder_, 0, L"The folder \"nofolder\\\" on line 2 does not exist.\r\n"},
      {L"no*\\", folder_, 0, L"The folder specification \"no*\\\" does not match any files.\r\n"},
  };
  for (const auto& c : cases) {
    std::wstring messages;
    ParseFileSpecifications(c.text, c.default_folder, c.options, messages);
    EXPECT_EQ(messages, c.message) << c.text;
  }
}

TEST_F(EnumerationTest, AFolderSpecificationSetsTheContextOfLaterLines) {
  std::wstring messages;
  // The default folder is empty, so "c.txt" alone would be refused as not absolute. The folder
  // line before it supplies the missing part and is itself kept in the result.
  const std::vector<std::wstring> files = ParseFileSpecifications(In(L"sub\\") + L"\r\nc.txt", L"", 0, messages);
  EXPECT_EQ(files, (std::vector<std::wstring>{In(L"sub\\"), In(L"sub\\c.txt")}));
  EXPECT_EQ(messages, L"");
}

}  // namespace
}  // namespace qx
