#include "payload/string_table.h"

#include "payload/installer_config.h"
#include "payload/special_folders.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

// The rows of this test's table by number: the product's ids do not apply.
std::wstring Row(int id) { return GetString(tformat::StringId(id)); }
std::string RowAnsi(int id) { return GetStringAnsi(tformat::StringId(id)); }

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MutableConfig() = tformat::InstallerConfig();
    CurrentLanguage() = 0;
    auto& c = MutableConfig();
    c.DisplayName = u"Demo";
    c.Description = u"Demo Tools";
    c.LanguageNames = {u"Deutsch", u"English"};
    c.StringTable = tformat::TextTable::FromRows({
        {u"Willkommen bei <product>", u"Welcome to <product>"},
        {u"<PRODUCT> und <Description>", u"<Product>, <product> and <DESCRIPTION>"},
        {u"nur deutsch"},  // no English entry
        {u"\u4e2d \u00e9", u"\u4e2d \u00e9 <os>"},
    });
  }
  void TearDown() override {
    MutableConfig() = tformat::InstallerConfig();
    CurrentLanguage() = 0;
  }
};

TEST_F(StringTableTest, LooksUpTheCurrentLanguageAndReplacesPlaceholders) {
  CurrentLanguage() = 1;
  EXPECT_EQ(Row(0), L"Welcome to Demo");
  EXPECT_EQ(Row(1), L"Demo, Demo and Demo Tools");
  EXPECT_EQ(Row(3), L"\u4e2d \u00e9 " + WindowsFolder());
  CurrentLanguage() = 0;
  EXPECT_EQ(Row(0), L"Willkommen bei Demo");
  EXPECT_EQ(Row(1), L"Demo und Demo Tools");
}

TEST_F(StringTableTest, MissingEntriesGiveEmptyTexts) {
  CurrentLanguage() = 1;
  EXPECT_EQ(Row(2), L"");   // the row has no entry for this language
  EXPECT_EQ(Row(4), L"");   // beyond the table
  EXPECT_EQ(Row(60), L"");
  EXPECT_EQ(Row(-1), L"");
  MutableConfig().StringTable.Clear();   // before the table is loaded
  EXPECT_EQ(Row(0), L"");
  EXPECT_EQ(RowAnsi(0), "");
}

TEST_F(StringTableTest, EveryLookupSeesTheCurrentProductName) {
  CurrentLanguage() = 1;
  EXPECT_EQ(Row(0), L"Welcome to Demo");
  MutableConfig().DisplayName = u"Other";
  EXPECT_EQ(Row(0), L"Welcome to Other");
  EXPECT_EQ(MutableConfig().StringTable.Text(0, 1), u"Welcome to <product>");  // the table keeps the placeholder
}

TEST_F(StringTableTest, AnsiFormMarksWhatTheCodePageLacks) {
  CurrentLanguage() = 0;
  EXPECT_EQ(RowAnsi(3), "? \xE9");  // the test prefixes use code page 1252
  EXPECT_EQ(RowAnsi(0), "Willkommen bei Demo");
}

TEST_F(StringTableTest, PlaceholdersAreReplacedInOrder) {
  // The product name is inserted first, so a "<description>" inside it is
  // replaced too; the description is inserted after the product step.
  MutableConfig().DisplayName = u"A <description>";
  MutableConfig().Description = u"B <product> <os>";
  EXPECT_EQ(ReplaceProductPlaceholders(L"<product>"), L"A B <product> " + WindowsFolder());
  EXPECT_EQ(ReplaceProductPlaceholders(L"no placeholders <x>"), L"no placeholders <x>");
  EXPECT_EQ(ReplaceProductPlaceholders(L"<OS><os>"), WindowsFolder() + WindowsFolder());
}

}  // namespace
}  // namespace tess
