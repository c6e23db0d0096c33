/*
 * Adds one folder to a semicolon-separated search path and takes it out again, first on plain
 * strings and then on a "Path" value in the registry. The string tests fix the matching rules; the
 * registry tests add the stored type and the cases where nothing may be written. Each registry
 * test gets a key of its own under the current user, so the real search path is not touched.
 */
#include "corelib/system_path.h"

#include "corelib/handles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qx {
namespace {

// An empty string in the last two fields differs from nullopt: it means the path was changed and
// nothing is left.
struct PathCase {
  const char* name;
  std::wstring path;
  std::wstring folder;
  std::optional<std::wstring> added;    // nullopt: left as it is
  std::optional<std::wstring> removed;  // nullopt: left as it is
};

// Entries match as a whole and without regard to case, so C:\App2 is not C:\App but c:\app is. One
// separator goes with a removed entry: the one before it when it is last, so no stray semicolon
// remains. A path already ending in a semicolon gets no second one.
TEST(SystemPath, TheFolderIsAddedOnceAndRemovedWhateverItsCase) {
  const PathCase cases[] = {
      {"new folder", L"C:\\Windows;C:\\Tools", L"C:\\App", L"C:\\Windows;C:\\Tools;C:\\App", std::nullopt},
      {"path ending with a separator", L"C:\\Windows;", L"C:\\App", L"C:\\Windows;C:\\App", std::nullopt},
      {"already present with a separator", L"C:\\App;C:\\Windows", L"C:\\App", std::nullopt, L"C:\\Windows"},
      {"already present in another case", L"C:\\Windows;c:\\app;D:\\x", L"C:\\App", std::nullopt, L"C:\\Windows;D:\\x"},
      {"the last entry", L"C:\\Windows;C:\\App", L"C:\\App", std::nullopt, L"C:\\Windows"},
      {"the last entry in another case", L"C:\\Windows;c:\\APP", L"C:\\App", std::nullopt, L"C:\\Windows"},
      {"the only entry", L"C:\\App", L"C:\\App", std::nullopt, L""},
      {"a longer folder of the same start", L"C:\\Windows;C:\\App2", L"C:\\App", L"C:\\Windows;C:\\App2;C:\\App",
       std::nullopt},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both calls start from the same original path, and in each row exactly one of them changes
    // it.
    EXPECT_EQ(PathWithFolder(c.path, c.folder), c.added);
    EXPECT_EQ(PathWithoutFolder(c.path, c.folder), c.removed);
  }
}

// An empty folder means the installation folder itself, a relative one is placed below it, and a
// full path is kept.
TEST(SystemPath, TheFolderIsResolvedAgainstTheInstallationFolder) {
  EXPECT_EQ(PathFolderFor(L"", L"C:\\Prog\\App"), L"C:\\Prog\\App");
  EXPECT_EQ(PathFolderFor(L"bin", L"C:\\Prog\\App"), L"C:\\Prog\\App\\bin");
  EXPECT_EQ(PathFolderFor(L"D:\\Shared\\bin", L"C:\\Prog\\App"), L"D:\\Shared\\bin");
}

// The registry edit on a scratch environment key of its own.
class PathValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = L"Software\\TessarinePathTest" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    key_.reset(key);
  }
  void TearDown() override {
    // The handle is closed first, because Windows keeps a deleted key until its last handle is
    // closed.
    key_.reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, name_.c_str());
  }
  // The size is in bytes and counts the terminating null, so an empty text is stored as a value
  // that exists.
  void SetPath(const std::wstring& text, DWORD type = REG_EXPAND_SZ) {
    RegSetValueExW(key_.get(), L"Path", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
  }
  std::wstring Path(DWORD* type = nullptr) const {
    std::vector<wchar_t> buffer(8192, L'\0');
    DWORD size = DWORD(buffer.size() * sizeof(wchar_t)), t = 0;
    if (RegQueryValueExW(key_.get(), L"Path", nullptr, &t, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
      return L"<none>";
    if (type) *type = t;
    return buffer.data();
  }

  std::wstring name_;
  UniqueRegKey key_;
};

TEST_F(PathValueTest, AddedOnceAsAnExpandableStringAndRemovedAgain) {
  // Stored as a plain string on purpose, so that the type read back shows the edit changed it to
  // an expandable one, with %SystemRoot% left unexpanded.
  SetPath(L"%SystemRoot%\\system32;C:\\Tools", REG_SZ);
  EXPECT_EQ(EditPathValue(key_.get(), true, L"C:\\Prog\\App"), PathEdit::kChanged);
  EXPECT_EQ(EditPathValue(key_.get(), true, L"c:\\prog\\app"), PathEdit::kUnchanged);
  DWORD type = 0;
  EXPECT_EQ(Path(&type), L"%SystemRoot%\\system32;C:\\Tools;C:\\Prog\\App");
  EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
  EXPECT_EQ(EditPathValue(key_.get(), false, L"C:\\PROG\\APP"), PathEdit::kChanged);
  EXPECT_EQ(Path(), L"%SystemRoot%\\system32;C:\\Tools");
  EXPECT_EQ(EditPathValue(key_.get(), false, L"C:\\Prog\\App"), PathEdit::kUnchanged);
}

// Missing and empty give the same result, and adding must not create the value.
TEST_F(PathValueTest, AnEmptyOrMissingPathIsLeftAlone) {
  EXPECT_EQ(EditPathValue(key_.get(), true, L"C:\\App"), PathEdit::kNoValue);
  EXPECT_EQ(Path(), L"<none>");
  SetPath(L"");
  EXPECT_EQ(EditPathValue(key_.get(), true, L"C:\\App"), PathEdit::kNoValue);
  EXPECT_EQ(Path(), L"");
}

}  // namespace
}  // namespace qx
