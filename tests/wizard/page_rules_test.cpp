// The rules the pages apply by themselves: which template a layout style
// takes, which language is preselected, what the start-menu page accepts and
// which check refuses a typed folder first.
#include <gtest/gtest.h>

#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "wizard/folder_validation.h"
#include "wizard/page_dialog.h"
#include "wizard/pages.h"

namespace tess {
namespace {

TEST(PageTemplates, EachStyleTakesItsSuffixAndUnknownStylesTheBanner) {
  const std::pair<uint32_t, const wchar_t*> cases[] = {
      {0, L"ChooseDirDlg2"}, {1, L"ChooseDirDlg"}, {2, L"ChooseDirDlg3"}, {3, L"ChooseDirDlg4"},
      {7, L"ChooseDirDlg3"}, {0xFFFFFFFF, L"ChooseDirDlg3"}};
  for (const auto& [style, name] : cases) EXPECT_EQ(TemplateName(L"ChooseDirDlg", LayoutOfStyle(style)), name) << style;
}

TEST(StartMenuFolder, ForbiddenCharactersAndBackslashRulesDisableNext) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"Probe", true},           {L"Vendor\\Probe", true}, {L"Vendor\\\\Probe", false}, {L"\\Probe", false},
      {L"", false},               {L"Probe\\", true},       {L"Pro/be", false},          {L"Pro\"be", false},
      {L"Pro<be", false},         {L"Pro>be", false},       {L"Pro|be", false},          {L"Pro*be", false},
      {L"Pro?be", false},         {L"Pro:be", false},       {L"Pro;be", false},          {L"Pr\u00f6be 2", true},
  };
  for (const auto& [folder, usable] : cases) EXPECT_EQ(IsUsableStartMenuFolder(folder), usable) << folder;
}

class LanguagePreselection : public ::testing::Test {
 protected:
  void TearDown() override { MutableConfig() = tformat::InstallerConfig(); }
};

TEST_F(LanguagePreselection, UserLanguageThenEnglishThenTheFirst) {
  MutableConfig().LanguageNames = {u"Fran\u00e7ais", u"English (US)", u"Deutsch"};
  EXPECT_EQ(PreselectedLanguage(L"deutsch"), 2u) << "ignoring case";
  EXPECT_EQ(PreselectedLanguage(L"Fran\u00e7ais"), 0u);
  EXPECT_EQ(PreselectedLanguage(L"Espa\u00f1ol"), 1u) << "a name beginning with English";
  EXPECT_EQ(PreselectedLanguage(L""), 1u);
  MutableConfig().LanguageNames = {u"Deutsch", u"Fran\u00e7ais"};
  EXPECT_EQ(PreselectedLanguage(L"Italiano"), 0u);
  MutableConfig().LanguageNames = {};
  EXPECT_EQ(PreselectedLanguage(L"Deutsch"), 0u);
}

TEST(TypedFolder, BareDriveRootsWithOrWithoutBackslash) {
  EXPECT_TRUE(IsBareDriveRoot(L"C:"));
  EXPECT_TRUE(IsBareDriveRoot(L"d:\\"));
  EXPECT_FALSE(IsBareDriveRoot(L"C:\\x"));
  EXPECT_FALSE(IsBareDriveRoot(L"C"));
  EXPECT_FALSE(IsBareDriveRoot(L"\\\\server\\share"));
}

TEST(TypedFolder, ProgramFilesItselfIgnoringCaseAndTrailingBackslash) {
  const std::wstring folder = ProgramFilesFolder(FolderKind::k32Bit);
  ASSERT_FALSE(folder.empty());
  std::wstring lower = folder;
  for (wchar_t& c : lower) c = wchar_t(towlower(c));
  EXPECT_TRUE(ProgramFilesFolderItself(folder));
  EXPECT_TRUE(ProgramFilesFolderItself(lower + L"\\"));
  EXPECT_FALSE(ProgramFilesFolderItself(folder + L"\\Probe"));
}

// The first check that fails names the folder's fault; each message is
// told apart by its string id's text.
class TypedFolderRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& c = MutableConfig();
    c.LanguageNames = {u"English"};
    std::vector<std::vector<std::u16string>> rows(100, {u""});
    rows[14] = {u"T14"};
    rows[16] = {u"T16 %c"};
    rows[17] = {u"T17"};
    rows[18] = {u"T18 %s"};
    rows[30] = {u"T30"};
    rows[66] = {u"T66"};
    rows[96] = {u"T96 %c"};
    c.StringTable = tformat::TextTable::FromRows(rows);
  }
  void TearDown() override {
    MutableConfig() = tformat::InstallerConfig();
    Payload().product_flags2 = 0;
  }
};

TEST_F(TypedFolderRefusal, ChecksInTheirOrder) {
  Payload().product_flags2 = tformat::kFlags2RefuseNonAsciiFolder;
  MutableConfig().ProductFlagsHigh = tformat::kHighRefuseNetworkFolders;
  const std::pair<std::wstring, std::optional<std::wstring>> cases[] = {
      {L"relative", L"T14\r\n\r\nrelative"},
      {L"C:\\a|b", L"T14\r\n\r\nC:\\a|b"},
      {L"C:\\a:b", L"T14\r\n\r\nC:\\a:b"},
      {L"Q:\\Probe", L"T16 Q"},
      {L"\\\\server\\share\\Probe", L"T66"},
      {L"C:", L"T17"},
      {L"c:\\", L"T17"},
      {ProgramFilesFolder(FolderKind::k32Bit) + L"\\", L"T18 " + ProgramFilesFolder(FolderKind::k32Bit)},
      {L"C:\\Pr\u00f6be", L"T30"},
      {L"C:\\Probe", std::nullopt},
  };
  for (const auto& [folder, message] : cases) EXPECT_EQ(FolderRefusal(folder), message) << folder;
}

}  // namespace
}  // namespace tess
