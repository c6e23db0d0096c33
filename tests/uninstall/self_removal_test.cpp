// The self-removal batch: its text, its bytes, the private creation that no
// other user can have prepared, and the batch run for real under cmd.
#include "uninstall/self_removal.h"

#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/private_file.h"
#include "corelib/process.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "payload/special_folders.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

class ScratchFolder {
 public:
  explicit ScratchFolder(const wchar_t* tag)
      : path_(qx::TempFolder() + L"tess-selfrm-" + tag + L"-" + std::to_wstring(GetCurrentProcessId())) {
    qx::DeleteFolderTree(path_, 0);
    qx::CreateFolderChain(path_);
  }
  ~ScratchFolder() { qx::DeleteFolderTree(path_, 0); }
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const wchar_t* relative) const { return qx::JoinPath(path_, relative); }

 private:
  std::wstring path_;
};

TEST(SelfRemovalBatchTest, TextDeletesTheProgramThenTheFolderChainThenItself) {
  const std::wstring text = SelfRemovalBatchText(L"C:\\App\\data\\sub\\uninstall.exe", L"C:\\App", L"data\\sub\\",
                                                 L"C:\\Temp\\delunins.bat");
  EXPECT_EQ(text,
            L":Repeat\r\ndel \"C:\\App\\data\\sub\\uninstall.exe\"\r\n"
            L"if exist \"C:\\App\\data\\sub\\uninstall.exe\" goto Repeat\r\n"
            L"CHOICE /T 3 /D Y\r\n"
            L"rd \"C:\\App\\data\\sub\\\"\r\n"
            L"rd \"C:\\App\\data\"\r\n"
            L"rd \"C:\\App\"\r\n"
            L"del \"C:\\Temp\\delunins.bat\"\r\n");
  // The folders above it, in the order given, after it.
  const std::wstring above = SelfRemovalBatchText(L"C:\\Maker\\Suite\\App\\u.exe", L"C:\\Maker\\Suite\\App", L"",
                                                  L"C:\\T\\d.bat", {L"C:\\Maker\\Suite", L"C:\\Maker"});
  EXPECT_NE(above.find(L"rd \"C:\\Maker\\Suite\\App\"\r\nrd \"C:\\Maker\\Suite\"\r\nrd \"C:\\Maker\"\r\ndel "),
            std::wstring::npos)
      << above;
  // Without a subfolder: one rd line, for the installation folder.
  const std::wstring flat = SelfRemovalBatchText(L"C:\\App\\u.exe", L"C:\\App", L"", L"C:\\T\\d.bat");
  EXPECT_EQ(flat.find(L"rd "), flat.rfind(L"rd "));
  // cmd would read %Name% as a variable.
  EXPECT_NE(SelfRemovalBatchText(L"C:\\100%Off\\u.exe", L"C:\\100%Off", L"", L"C:\\T\\d.bat")
                .find(L"rd \"C:\\100%%Off\""),
            std::wstring::npos);
}

TEST(SelfRemovalBatchTest, CodePageFollowsTheText) {
  const struct {
    std::wstring text;
    bool windows7;
    std::string bytes;
  } cases[] = {
      {L"rd \"C:\\App\"\r\n", true, "@chcp 1252 >nul\r\nrd \"C:\\App\"\r\n"},
      {L"rd \"C:\\Caf\u00e9\"\r\n", true, "@chcp 65001 >nul\r\nrd \"C:\\Caf\xc3\xa9\"\r\n"},
      {L"rd \"C:\\Caf\u00e9\"\r\n", false, "@chcp 1252 >nul\r\nrd \"C:\\Caf\xe9\"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(SelfRemovalBatchBytes(c.text, c.windows7), c.bytes);
}

TEST(PrivateFileTest, NeverWritesThroughWhatIsAlreadyThere) {
  ScratchFolder folder(L"private");
  const std::wstring fixed = folder / kSelfRemovalBatchName;
  // Someone prepared the fixed name.
  ASSERT_EQ(qx::WriteWholeFile(fixed, std::string_view("echo prepared\r\n")), 0);
  std::wstring created;
  {
    qx::UniqueHandle file = qx::CreateNewPrivateFileInFolder(folder.path(), kSelfRemovalBatchName, created);
    ASSERT_TRUE(file);
  }
  EXPECT_FALSE(qx::EqualsIgnoringCase(created, fixed));
  EXPECT_TRUE(qx::FileExists(created));
  std::string prepared;
  qx::ReadWholeFile(fixed, prepared);
  EXPECT_EQ(prepared, "echo prepared\r\n");
  // A second call takes yet another name.
  std::wstring second;
  EXPECT_TRUE(qx::CreateNewPrivateFileInFolder(folder.path(), kSelfRemovalBatchName, second));
  EXPECT_NE(second, created);

  // A link at the name is not followed: to an existing file (whose content
  // stays), and, where the system shows links whose target is missing, to
  // nothing (no target appears). Where the system makes no links here (Wine
  // reports success and makes none), the end-to-end tests put a host link in
  // the batch's place.
  const std::wstring target = folder / L"target.bat";
  ASSERT_EQ(qx::WriteWholeFile(target, std::string_view("echo target\r\n")), 0);
  const std::wstring link = folder / L"link.bat";
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) &&
      GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_FALSE(qx::CreateNewPrivateFile(link));
    std::string content;
    qx::ReadWholeFile(target, content);
    EXPECT_EQ(content, "echo target\r\n");
  }
  const std::wstring dangling = folder / L"dangling.bat";
  const std::wstring missing = folder / L"missing.bat";
  if (CreateSymbolicLinkW(dangling.c_str(), missing.c_str(), 0) &&
      GetFileAttributesW(dangling.c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_FALSE(qx::CreateNewPrivateFile(dangling));
    EXPECT_FALSE(qx::FileExists(missing));
  }
  // A folder at the name.
  ASSERT_TRUE(qx::CreateFolderChain(folder / L"taken.bat"));
  EXPECT_FALSE(qx::CreateNewPrivateFile(folder / L"taken.bat"));
}

// The maker's folder above the installation folder goes after it when it is
// empty, and stays when the user's file keeps the installation folder or
// another product has its folder beside it.
TEST(SelfRemovalBatchTest, RunUnderCmdRemovesTheProgramTheEmptiedChainAndItself) {
  ScratchFolder root(L"run");
  const struct {
    const wchar_t* name;
    bool user_file, other_product;
  } cases[] = {{L"alone", false, false}, {L"kept", true, false}, {L"beside", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring maker = root / c.name;
    const std::wstring install = qx::JoinPath(maker, L"App");
    const std::wstring data = qx::JoinPath(install, L"data\\sub");
    ASSERT_TRUE(qx::CreateFolderChain(data));
    const std::wstring program = qx::JoinPath(data, L"uninstall.exe");
    ASSERT_EQ(qx::WriteWholeFile(program, std::string_view("MZ")), 0);
    const std::wstring own = qx::JoinPath(install, L"notes.txt");
    if (c.user_file) {
      ASSERT_EQ(qx::WriteWholeFile(own, std::string_view("mine")), 0);
    }
    const std::wstring other = qx::JoinPath(maker, L"Other");
    if (c.other_product) {
      ASSERT_TRUE(qx::CreateFolderChain(other));
    }
    const std::wstring batch = root / (std::wstring(c.name) + L".bat").c_str();
    const std::string bytes =
        SelfRemovalBatchBytes(SelfRemovalBatchText(program, install, L"data\\sub", batch, {maker}), true);
    ASSERT_EQ(qx::WriteWholeFile(batch, bytes), 0);
    const DWORD code = qx::RunProcess(L"\"" + qx::JoinPath(SystemFolder(), L"cmd.exe") + L"\" /c " +
                                          qx::ShortPath(batch),
                                      qx::kRunWait | qx::kRunHidden);
    EXPECT_NE(code, qx::kRunFailed);
    EXPECT_FALSE(qx::FileExists(program));
    EXPECT_FALSE(qx::FolderExists(data));
    EXPECT_FALSE(qx::FolderExists(qx::JoinPath(install, L"data")));
    EXPECT_EQ(qx::FolderExists(install), c.user_file);
    EXPECT_EQ(qx::FolderExists(maker), c.user_file || c.other_product);
    EXPECT_EQ(qx::FolderExists(other), c.other_product);
    if (c.user_file) {
      EXPECT_TRUE(qx::FileExists(own));
    }
    EXPECT_FALSE(qx::FileExists(batch));
  }
}

}  // namespace
}  // namespace tess
