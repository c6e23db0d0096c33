#include "uninstall/uninstall_data.h"

#include "corelib/code_page.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "uninstall/csv_line.h"
#include "run/install_folders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tess {
namespace {

// Fixtures sit beside this file; Wine's drive Z: is the host's root.
std::wstring FixturePath(const char* name) {
  std::string path = __FILE__;
  path.resize(path.find_last_of("/\\") + 1);
  path += std::string("fixtures/") + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return L"Z:" + qx::Utf8ToWide(path);
}

std::string ReadFixture(const char* name) {
  std::string text;
  EXPECT_EQ(qx::ReadWholeFile(FixturePath(name), text), 0) << name;
  return text;
}

std::wstring ScratchFile(const wchar_t* name) {
  return qx::TempFolder() + L"tess-udat-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

class UninstallDataTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    UninstallState() = UninstallData();
    MutableConfig() = tformat::InstallerConfig();
    CurrentLanguage() = 0;
    Folders() = InstallFolders();
  }

  // Two languages; the texts of the second are the ones copied.
  static void SetStrings(const std::vector<std::pair<int, std::u16string>>& texts) {
    std::vector<std::vector<std::u16string>> rows(112, {u"wrong language", u""});
    for (const auto& [id, text] : texts) rows[size_t(id)][1] = text;
    MutableConfig().StringTable = tformat::TextTable::FromRows(rows);
    CurrentLanguage() = 1;
  }

  static std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }
};

void SetUpEverySection() {
  auto& c = MutableConfig();
  c.DisplayName = u"Demo \u00c4rger";
  std::vector<std::vector<std::u16string>> rows(112, {u"wrong language", u""});
  for (const int id : kUninstallStringIds) {
    const std::string digits = std::to_string(id);
    rows[size_t(id)][1] = u"S" + std::u16string(digits.begin(), digits.end());
  }
  rows[10][1] = u"Errors:\r\n%s";
  rows[30].resize(1);  // no entry for the current language
  rows[34][1] = u"<PRODUCT> was removed.";
  rows[55][1] = u"Uninstall \u4e2d";
  rows[56][1] = u"  Remove font %s?";
  c.StringTable = tformat::TextTable::FromRows(rows);
  CurrentLanguage() = 1;
  c.BannerCaption = u"Demo \u00c4rger Setup";

  c.AutoCloseRules = {{"Notepad", "*Demo*", "Demo, \"the\" editor", 2, 6}, {"", " padded ", "Prog;1", 1, 2}};
  c.FileDeletions = {{"%InstallDir%\\*.tmp", 0, "", 8},
                     {"C:\\Demo\\install-only.tmp", 0, "", 4},
                     {"C:\\Demo\\old.log", 2, "2020/01/01", 10},
                     {"#neg", 0xFF, "5", 0x88}};

  EXPECT_TRUE(AddRemovalEntry(std::string_view("C:\\Demo\\demo.exe"), kRemoveFile));
  EXPECT_TRUE(AddRemovalEntry(std::string_view("C:\\Demo"), kRemoveFolder));
  EXPECT_FALSE(AddRemovalEntry(std::wstring_view(L"c:\\DEMO"), kRemoveFolder));
  EXPECT_TRUE(AddRemovalEntry(std::string_view("\\HKLM\\Software\\Demo\\Path"), kRemoveRegistryValue));
  EXPECT_TRUE(AddRemovalEntry(std::string_view("\\HKLM\\Software\\Demo"), kRemoveRegistryKey));
  EXPECT_TRUE(AddRemovalEntry(std::string_view("\\HKLM\\Software\\Demo64"), kRemoveRegistryKey64));
  EXPECT_TRUE(AddRemovalEntry(std::wstring_view(L"C:\\Demo\\\u00e9t\u00e9.txt"), kRemoveFile));
  EXPECT_FALSE(AddRemovalEntry(std::string_view("C:\\"), kRemoveFile));
  EXPECT_TRUE(AddRemovalEntry(std::string_view("C:\\Demo\\other.dat"), 9));

  UninstallData& data = UninstallState();
  data.association_text = ".dmo~!~Demo.File~!~open~!~C:\\Demo\\demo.ico\r\n";
  data.firewall_text = "C:\\Demo\\demo.exe;Demo App;0;1\r\n8080;Demo Port;1;1\r\n";
  data.inf_text = "C:\\Demo\\drv\\demo.inf\r\n";
  data.msi_text = "\"C:\\Demo\\redist.msi\",2\r\n";
  AppendRegistry2Text(L"\\HKLM\\Software\\Demo\r\n");
  AppendRegistry2Text(L"\\HKLM\\Software\\Demo,Caf\u00e9,C:\\Demo,,2\r\n");
}

TEST_F(UninstallDataTest, EverySectionMatchesTheHandMadeFile) {
  SetUpEverySection();
  EXPECT_EQ(UninstallDataText(), ReadFixture("every_section.dat"));
}

TEST_F(UninstallDataTest, NoSectionsGivesRemovalListAndStringsOnly) {
  ASSERT_TRUE(AddRemovalEntry(std::string_view("C:\\Demo\\demo.exe"), kRemoveFile));
  EXPECT_EQ(UninstallDataText(), ReadFixture("no_sections.dat"));
}

TEST_F(UninstallDataTest, EmptyRemovalListStartsWithTwoBlankLines) {
  EXPECT_EQ(UninstallDataText().substr(0, 15), "\r\n\r\n[Strings]\r\n");
}

TEST_F(UninstallDataTest, WriteReplacesTheFileAndReportsFailure) {
  const std::wstring path = ScratchFile(L"write.dat");
  ASSERT_EQ(qx::WriteWholeFile(path, std::string(5000, 'x')), 0);
  SetUpEverySection();
  ASSERT_TRUE(WriteUninstallData(path));
  std::string written;
  ASSERT_EQ(qx::ReadWholeFile(path, written), 0);
  EXPECT_EQ(written, ReadFixture("every_section.dat"));
  DeleteFileW(path.c_str());

  EXPECT_FALSE(WriteUninstallData(L"Q:\\no such folder\\x\\Uninstall.DAT"));
}

TEST_F(UninstallDataTest, DefaultPathIsInTheUninstallDataFolder) {
  Folders().uninstall_dir = L"C:\\Demo\\uninstall";
  EXPECT_EQ(UninstallDataPath(), L"C:\\Demo\\uninstall\\Uninstall.DAT");
}

TEST_F(UninstallDataTest, ReadingTheHandMadeFileGivesBackEveryPart) {
  ReadUninstallData(ReadFixture("every_section.dat"));
  const UninstallData& data = UninstallState();
  EXPECT_EQ(data.removal_list.substr(0, 28), "C:\\Demo\\demo.exe\r\n~C:\\Demo\r\n");
  auto& c = MutableConfig();
  ASSERT_GT(c.StringTable.Rows(), 111u);
  EXPECT_EQ(c.StringTable.Text(10, 0), u"Errors:\r\n%s");
  EXPECT_EQ(c.StringTable.Text(30, 0), u"");
  EXPECT_EQ(c.StringTable.Text(34, 0), u"Demo \u00c4rger was removed.");
  EXPECT_EQ(c.StringTable.Text(55, 0), u"Uninstall \u4e2d");
  EXPECT_EQ(c.StringTable.Text(56, 0), u"  Remove font %s?");
  EXPECT_EQ(c.StringTable.Text(111, 0), u"S111");
  EXPECT_EQ(c.BannerCaption, u"Demo \u00c4rger Setup");

  ASSERT_EQ(c.AutoCloseRules.size(), 2u);
  EXPECT_EQ(c.AutoCloseRules[0], (tformat::AutoCloseRule{"Notepad", "*Demo*", "Demo, \"the\" editor", 2, 4}));
  EXPECT_EQ(c.AutoCloseRules[1], (tformat::AutoCloseRule{"", " padded ", "Prog;1", 1, 2}));

  ASSERT_EQ(data.associations.size(), 1u);
  EXPECT_EQ(data.associations[0].extension, ".dmo");
  EXPECT_EQ(data.associations[0].class_name, "Demo.File");
  EXPECT_EQ(data.associations[0].verb, "open");
  EXPECT_EQ(data.associations[0].icon, "C:\\Demo\\demo.ico");
  EXPECT_EQ(data.firewall_text, "C:\\Demo\\demo.exe;Demo App;0;1\r\n8080;Demo Port;1;1\r\n\r\n\r\n");
  EXPECT_EQ(data.inf_text, "C:\\Demo\\drv\\demo.inf\r\n\r\n\r\n");
  EXPECT_EQ(data.msi_text, "\"C:\\Demo\\redist.msi\",2\r\n\r\n\r\n");
  EXPECT_EQ(Registry2Text(), L"\\HKLM\\Software\\Demo\r\n\\HKLM\\Software\\Demo,Caf\u00e9,C:\\Demo,,2\r\n");

  ASSERT_EQ(c.FileDeletions.size(), 3u);
  EXPECT_EQ(c.FileDeletions[1], (tformat::FileDeletion{"C:\\Demo\\old.log", 2, "2020/01/01", 10}));
  EXPECT_EQ(c.FileDeletions[2], (tformat::FileDeletion{"#neg", 0xFF, "5", 0x88}));
}

TEST_F(UninstallDataTest, RemovalLineKindsAndRefusals) {
  struct Case {
    std::string path;
    int kind;
    bool added;
    std::string line;
  };
  const Case cases[] = {
      {"C:\\a.txt", kRemoveFile, true, "C:\\a.txt\r\n"},
      {"C:\\dir", kRemoveFolder, true, "~C:\\dir\r\n"},
      {"\\HKCU\\K\\V", kRemoveRegistryValue, true, "!\\HKCU\\K\\V\r\n"},
      {"\\HKCU\\K", kRemoveRegistryKey, true, "^\\HKCU\\K\r\n"},
      {"\\HKLM\\K", kRemoveRegistryKey64, true, "*\\HKLM\\K\r\n"},
      {"C:\\b.txt", -1, true, "C:\\b.txt\r\n"},
      {"C:\\", kRemoveFile, false, ""},
      {"abc", kRemoveFolder, false, ""},
      {"", kRemoveFile, false, ""},
      {"C:\\x\r\n^\\HKLM\\Software", kRemoveFile, false, ""},
  };
  for (const Case& c : cases) {
    UninstallState() = UninstallData();
    EXPECT_EQ(AddRemovalEntry(std::string_view(c.path), c.kind), c.added) << c.path;
    EXPECT_EQ(UninstallState().removal_list, c.line) << c.path;
  }
}

TEST_F(UninstallDataTest, WidePathsUseUtf8WithoutCodePage) {
  ASSERT_TRUE(AddRemovalEntry(std::wstring_view(L"C:\\plain.txt"), kRemoveFile));
  ASSERT_TRUE(AddRemovalEntry(std::wstring_view(L"C:\\caf\u00e9"), kRemoveFolder));  // ANSI could hold it; still UTF-8
  EXPECT_EQ(UninstallState().removal_list, "C:\\plain.txt\r\n~|C:\\caf\xC3\xA9\r\n");
}

TEST_F(UninstallDataTest, FolderListedOnceAcrossCaseAndForms) {
  EXPECT_TRUE(AddRemovalEntry(std::wstring_view(L"C:\\Program Files\\\u00c9DITEUR"), kRemoveFolder));
  EXPECT_FALSE(AddRemovalEntry(std::wstring_view(L"c:\\program files\\\u00e9diteur"), kRemoveFolder));
  EXPECT_TRUE(AddRemovalEntry(std::string_view("C:\\Other"), kRemoveFolder));
  EXPECT_FALSE(AddRemovalEntry(std::string_view("c:\\OTHER"), kRemoveFolder));
  // Files are not in the folder set.
  EXPECT_TRUE(AddRemovalEntry(std::string_view("C:\\Other"), kRemoveFile));
  ResetRemovalList();
  EXPECT_TRUE(UninstallState().removal_list.empty());
  EXPECT_TRUE(AddRemovalEntry(std::string_view("C:\\Other"), kRemoveFolder));
}

TEST_F(UninstallDataTest, StringValuesRoundTripWithInnerBreaksAndLeadingSpaces) {
  SetStrings({{10, u"  first line\r\nsecond line  \r\n\r\n"}, {15, u"\r\nafter a blank line"}, {20, u"[Strings] stays"}});
  const std::string text = UninstallDataText();
  Clear();
  ReadUninstallData(text);
  const auto& table = MutableConfig().StringTable;
  EXPECT_EQ(table.Text(10, 0), u"  first line\r\nsecond line");
  EXPECT_EQ(table.Text(15, 0), u"\r\nafter a blank line");
  EXPECT_EQ(table.Text(20, 0), u"[Strings] stays");
  EXPECT_EQ(table.Text(34, 0), u"");
}

TEST_F(UninstallDataTest, ValueEndsAtTildeLineOrAnotherHeader) {
  ReadUninstallData(
      "\r\n\r\n[Strings]\r\n"
      "~10\r\nvalue\r\n~x not a string\r\nignored\r\n"
      "~15\r\nother\r\n[Associations] trailing\r\n"
      "~20\r\nlast\r\n[INF]\r\nC:\\d.inf\r\n");
  const auto& table = MutableConfig().StringTable;
  EXPECT_EQ(table.Text(10, 0), u"value");
  EXPECT_EQ(table.Text(15, 0), u"other");
  EXPECT_EQ(table.Text(20, 0), u"last");
  EXPECT_EQ(UninstallState().inf_text, "C:\\d.inf\r\n");
}

TEST_F(UninstallDataTest, StringIdsOutsideTheRangeAreIgnored) {
  ReadUninstallData("[Strings]\r\n~0\r\nzero\r\n~1001\r\nbig\r\n~-5\r\nneg\r\n~1000\r\nlast id\r\n~999\r\nbanner\r\n");
  const auto& table = MutableConfig().StringTable;
  ASSERT_EQ(table.Rows(), 1001u);
  EXPECT_EQ(table.Text(1000, 0), u"last id");
  EXPECT_EQ(table.RowSize(0), 0u);
  EXPECT_EQ(table.RowSize(999), 0u);
  EXPECT_EQ(MutableConfig().BannerCaption, u"banner");
}

TEST_F(UninstallDataTest, HeadersMatchExactly) {
  ReadUninstallData("C:\\a\r\n[strings]\r\n  [MSI]  \r\n\"x.msi\",2\r\n[MSI] more\r\n[Firewall]x\r\n");
  EXPECT_EQ(UninstallState().removal_list, "C:\\a\r\n[strings]\r\n");
  EXPECT_EQ(UninstallState().msi_text, "\"x.msi\",2\r\n[MSI] more\r\n[Firewall]x\r\n");
}

TEST_F(UninstallDataTest, EveryKindOfLineBreakEndsALine) {
  ReadUninstallData("C:\\one\rC:\\two\nC:\\three\n\rC:\\four\r\nC:\\five");
  EXPECT_EQ(UninstallState().removal_list, "C:\\one\r\nC:\\two\r\nC:\\three\r\nC:\\four\r\nC:\\five\r\n");
}

TEST_F(UninstallDataTest, AssociationsNeedExtensionClassAndVerb) {
  ReadUninstallData(
      "[Associations]\r\n"
      ".a~!~A.File~!~open\r\n"
      ".b~!~B.File\r\n"
      " ~!~C.File~!~open~!~c.ico\r\n"
      ".d~!~D.File~!~edit~!~d.ico~!~extra\r\n");
  const auto& list = UninstallState().associations;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].verb, "open");
  EXPECT_EQ(list[0].icon, "");
  EXPECT_EQ(list[1].icon, "d.ico~!~extra");
}

TEST_F(UninstallDataTest, InstallOnlyDeletionsAreNotWritten) {
  MutableConfig().FileDeletions = {{"C:\\keep.tmp", 0, "", 8}, {"C:\\install.tmp", 0, "", 4}};
  const std::string text = UninstallDataText();
  EXPECT_NE(text.find("[ConditionalDelete]\r\nC:\\keep.tmp,0,,8\r\n"), std::string::npos);
  EXPECT_EQ(text.find("install.tmp"), std::string::npos);

  MutableConfig().FileDeletions = {{"C:\\install.tmp", 0, "", 4}};
  EXPECT_EQ(UninstallDataText().find("[ConditionalDelete]"), std::string::npos);
}

TEST_F(UninstallDataTest, CsvRecordsNeedExactlyFourFields) {
  ReadUninstallData(
      "[AutoClose]\r\nA,B,C\r\nA,B,C,2,E\r\nA,B,C,x\r\n"
      "[ConditionalDelete]\r\nspec,300,v,-1\r\nshort,1\r\n");
  ASSERT_EQ(MutableConfig().AutoCloseRules.size(), 1u);
  EXPECT_EQ(MutableConfig().AutoCloseRules[0].Action, 0);
  EXPECT_EQ(MutableConfig().AutoCloseRules[0].PhaseMask, 2);
  ASSERT_EQ(MutableConfig().FileDeletions.size(), 1u);
  EXPECT_EQ(MutableConfig().FileDeletions[0].Condition, uint8_t(300));
  EXPECT_EQ(MutableConfig().FileDeletions[0].Flags, 0xFF);
}

TEST(CsvLineTest, FieldsAreQuotedOnlyWhenNeeded) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},          {"", ""},
      {"a,b", "\"a,b\""},          {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"tab\there", "\"tab\there\""}, {"semi;colon", "\"semi;colon\""},
      {"bar|", "\"bar|\""},        {" lead", "\" lead\""},
      {"trail ", "\"trail \""},    {"'quote", "\"'quote\""},
      {"#hash", "\"#hash\""},      {"in'side#", "in'side#"},
      {"line\r\nbreak", "\"line\r\nbreak\""},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(CsvField(field), written) << field;
}

TEST(CsvLineTest, SplittingUndoesTheQuoting) {
  const std::vector<std::string> fields = {"a,b", "say \"hi\"", "", "x;y", "#n"};
  EXPECT_EQ(SplitCsvLine(CsvLine(fields)), fields);

  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"", {""}},
      {"a,", {"a", ""}},
      {"  a , b ", {"a", "b"}},
      {"\"a,b\"tail,c", {"\"a,b\"tail", "c"}},
      {"\"unclosed, quote", {"\"unclosed, quote"}},
      {"\"\"\"\"", {"\""}},
      {"x\"\"y", {"x\"y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCsvLine(c.line), c.fields) << c.line;
}

TEST_F(UninstallDataTest, CommaAndQuoteFieldRoundTrips) {
  MutableConfig().AutoCloseRules = {{"Cls", "Title, \"quoted\"", "Name", 1, 2}};
  MutableConfig().FileDeletions = {{"C:\\a,\"b\".txt", 4, "1,000", 8}};
  const std::string text = UninstallDataText();
  Clear();
  ReadUninstallData(text);
  ASSERT_EQ(MutableConfig().AutoCloseRules.size(), 1u);
  EXPECT_EQ(MutableConfig().AutoCloseRules[0].TitlePattern, "Title, \"quoted\"");
  ASSERT_EQ(MutableConfig().FileDeletions.size(), 1u);
  EXPECT_EQ(MutableConfig().FileDeletions[0].Path, "C:\\a,\"b\".txt");
  EXPECT_EQ(MutableConfig().FileDeletions[0].Value, "1,000");
}

TEST_F(UninstallDataTest, Registry2BlankLinesAreNotRecords) {
  AppendRegistry2Text(L"\\HKCU\\Software\\K\r\n");
  MutableConfig().FileDeletions = {{"C:\\x.tmp", 0, "", 8}};
  const std::string text = UninstallDataText();
  Clear();
  ReadUninstallData(text);
  EXPECT_EQ(Registry2Text(), L"\\HKCU\\Software\\K\r\n");
  ResetRemovalList();  // as the uninstaller does before it deletes
  EXPECT_EQ(UninstallDataText(), text);  // a rewrite does not grow
}

// Damaged files: everything must be read without a crash.
TEST_F(UninstallDataTest, TruncatedInsideACsvQuote) {
  const std::string full = ReadFixture("every_section.dat");
  const size_t quote = full.find("\"Demo, \"\"the");
  ASSERT_NE(quote, std::string::npos);
  // "Notepad,*Demo*,"Demo": the open quote runs to the end, three fields.
  ReadUninstallData(std::string_view(full).substr(0, quote + 5));
  EXPECT_TRUE(MutableConfig().AutoCloseRules.empty());
  EXPECT_EQ(MutableConfig().StringTable.Text(111, 0), u"S111");
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    Clear();
    ReadUninstallData(std::string_view(full).substr(0, cut));
  }
}

TEST_F(UninstallDataTest, HundredThousandLines) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "C:\\Demo\\file" + std::to_string(i) + ".txt\r\n";
  text += "\r\n\r\n[Strings]\r\n";
  for (int i = 0; i < 100000; ++i) text += "~" + std::to_string(i % 1200) + "\r\nvalue " + std::to_string(i) + "\r\n";
  text += "[AutoClose]\r\n";
  for (int i = 0; i < 100000; ++i) text += "\"unclosed,a,b,c\r\n";
  ReadUninstallData(text);
  EXPECT_EQ(SplitDataLines(UninstallState().removal_list).size(), 100002u);
  EXPECT_EQ(MutableConfig().StringTable.Rows(), 1001u);
  EXPECT_EQ(MutableConfig().StringTable.Text(5, 0), u"value 99605");
  EXPECT_TRUE(MutableConfig().AutoCloseRules.empty());
}

TEST_F(UninstallDataTest, RandomAndMutatedBytes) {
  const std::string seed = ReadFixture("every_section.dat");
  std::mt19937 random(20240511u);
  const char interesting[] = {'\r', '\n', '"', ',', '~', '[', ']', '|', '\0', '\xEF', '\xC3', ' ', '\t'};
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    if (round % 3 == 0) {
      text.resize(random() % 2000);
      for (char& c : text) c = char(random());
    } else {
      text = seed;
      const int edits = 1 + int(random() % 20);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        switch (random() % 4) {
          case 0: text[at] = interesting[random() % sizeof interesting]; break;
          case 1: text.erase(at, random() % 40); break;
          case 2: text.insert(at, text.substr(random() % text.size(), random() % 80)); break;
          default: text[at] = char(random()); break;
        }
      }
    }
    Clear();
    ReadUninstallData(text);
    // What was read can be written again and read back the same way.
    const std::string rewritten = UninstallDataText();
    UninstallData reread;
    ParseUninstallData(rewritten, reread);
    EXPECT_EQ(reread.auto_close_rules.size(), MutableConfig().AutoCloseRules.size()) << round;
  }
}

}  // namespace
}  // namespace tess
