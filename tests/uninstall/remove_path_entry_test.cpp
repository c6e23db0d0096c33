/*
 * Puts a product folder on the machine's PATH the way an installation does, takes it off the way
 * an uninstallation does, and compares the registry value with the text saved beforehand. The two
 * sides get their input from different places: adding works from the configuration and the install
 * folders, removing from values in the product key passed to it. The tests therefore fill in both
 * by hand. The fixture opens the running log before a test and afterwards restores PATH and resets
 * the shared state, so the tests need write access to the machine's environment key.
 */
#include "uninstall/remove_path_entry.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/system_path.h"
#include "corelib/win.h"
#include "engine/path_entry.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

// The text comes back as stored, with variables such as %SystemRoot% unexpanded, so that writing
// it back later does not freeze them to their current values. A value that is absent or larger
// than the 32,768-byte buffer gives an empty string.
std::wstring ReadValue(HKEY key, const wchar_t* name) {
  std::vector<wchar_t> buffer(16384, L'\0');
  DWORD size = DWORD(buffer.size() * sizeof(wchar_t)), type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return {};
  return buffer.data();
}

// The registry counts bytes and expects the terminating null to be included: "bin" is written as
// (3 + 1) * 2 = 8 bytes.
void WriteValue(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD((text.size() + 1) * 2));
}

// The machine's own PATH, put back as it was afterwards; the product key is a
// scratch key with the values the installation writes.
class SystemPathEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY env = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, qx::kSystemEnvironmentKey, 0, KEY_ALL_ACCESS, &env), ERROR_SUCCESS);
    environment_.reset(env);
    saved_ = ReadValue(env, L"Path");
    ASSERT_FALSE(saved_.empty());
    install_dir_ = qx::TempFolder() + L"tess-path-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(qx::CreateFolderChain(qx::JoinPath(install_dir_, L"bin")));
    product_name_ = L"Software\\TessarinePathProduct" + std::to_wstring(GetCurrentProcessId());
    HKEY product = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, product_name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &product, nullptr),
              ERROR_SUCCESS);
    product_.reset(product);
    ASSERT_TRUE(OpenRunningLog());
  }
  void TearDown() override {
    CloseRunningLog();
    // Written as REG_EXPAND_SZ because variables in the saved text are expanded only for that
    // type.
    WriteValue(environment_.get(), L"Path", saved_, REG_EXPAND_SZ);
    // Windows removes a deleted key only when its last handle is closed, so the handle goes first.
    product_.reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, product_name_.c_str());
    qx::DeleteFolderTree(install_dir_, qx::kDeleteMissingIsSuccess);
    MutableConfig() = tformat::InstallerConfig();
    Folders() = InstallFolders();
    ErrorLog().clear();
  }
  std::wstring Path() const { return ReadValue(environment_.get(), L"Path"); }

  qx::UniqueRegKey environment_, product_;
  std::wstring saved_, install_dir_, product_name_;
};

TEST_F(SystemPathEntryTest, InstallAddsTheFolderOnceAndUninstallTakesItOff) {
  auto& c = MutableConfig();
  c.ProductFlagsLow = tformat::kLowAddToPath;
  c.AddToPathSubfolder = u"bin";
  Folders().install_dir = install_dir_;
  const std::wstring folder = qx::JoinPath(install_dir_, L"bin");
  AddProductFolderToPath();
  AddProductFolderToPath();  // a second installation
  // A separator is added only where the old text does not already end with one, and the second
  // call must leave the value as the first made it.
  EXPECT_EQ(Path(), saved_ + (saved_.ends_with(L";") ? L"" : L";") + folder);

  // The uninstaller sees the configured text and the installation folder,
  // here in another letter case.
  WriteValue(product_.get(), L"ProductFlags", std::to_wstring(tformat::kLowAddToPath));
  WriteValue(product_.get(), L"AddToPathSubfolder", L"BIN");
  WriteValue(product_.get(), L"InstallLocation", qx::FoldPathCase(install_dir_));
  RemovePathEntry(product_.get());
  // The entry goes together with the semicolon before it. If PATH was "A;B;", installing gives
  // "A;B;folder" and removing gives "A;B", one semicolon shorter than at the start.
  EXPECT_EQ(Path(), saved_.ends_with(L";") ? saved_.substr(0, saved_.size() - 1) : saved_);
  EXPECT_EQ(ErrorLog(), "");
}

// SetUp creates only "bin", so "nowhere" does not exist below the installation folder.
TEST_F(SystemPathEntryTest, AMissingFolderIsLoggedAndNotAdded) {
  MutableConfig().ProductFlagsLow = tformat::kLowAddToPath;
  MutableConfig().AddToPathSubfolder = u"nowhere";
  Folders().install_dir = install_dir_;
  AddProductFolderToPath();
  EXPECT_EQ(Path(), saved_);
  // The whole log is compared, so the message must be its only content.
  EXPECT_EQ(RunningLogContent(),
            qx::WideToUtf8(L"Couldn't add \"" + qx::JoinPath(install_dir_, L"nowhere") +
                           L"\" to the PATH because it does not exist.\r\n"));
}

TEST_F(SystemPathEntryTest, WithoutTheOptionNothingIsTouched) {
  Folders().install_dir = install_dir_;
  AddProductFolderToPath();
  // The folder is put on PATH by hand, as if the user had added it. The product key names the same
  // folder, so only the flags value of 0 keeps RemovePathEntry from taking it off.
  WriteValue(environment_.get(), L"Path", saved_ + L";" + install_dir_, REG_EXPAND_SZ);
  WriteValue(product_.get(), L"ProductFlags", L"0");
  WriteValue(product_.get(), L"InstallLocation", install_dir_);
  RemovePathEntry(product_.get());
  EXPECT_EQ(Path(), saved_ + L";" + install_dir_);
}

}  // namespace
}  // namespace tess
