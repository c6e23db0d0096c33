/*
 * Checks the backup name made from a product name, and that InstallAssociation turns down records
 * that do not apply. The second test calls it with one unsuitable record at a time and looks at
 * the returned flags, the uninstall text and the error log.
 */
#include "engine/associations.h"

#include <gtest/gtest.h>

#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

TEST(AssociationBackupName, ProductNameAndBackupWithoutSeparatorsOrBreaks) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Hello", L"Hello Backup"},
      {L"A\\B\tC\r\nD", L"ABCD Backup"},
      {L"", L" Backup"},
  };
  for (const auto& [product, backup] : cases) EXPECT_EQ(AssociationBackupName(product), backup);
}

// Records that are not processed leave no [Associations] line and touch no key.
TEST(InstallAssociation, RecordsThatDoNotApplyLeaveNoLine) {
  struct Case {
    const char* what;
    std::string extension;
    std::u16string language;
  };
  const Case cases[] = {
      {"empty extension", "", u""},
      {"another language", ".tessunit", u"Deutsch"},
      {"extension without a point", "tessunit", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are shared by the whole process, so text left by an earlier case or test would fail the
    // checks below.
    UninstallState().association_text.clear();
    ErrorLog().clear();
    tformat::FileAssociation record;
    // Only the extension and the language vary; the other fields are filled in, so they are not
    // the cause of the refusal.
    record.Extension = c.extension;
    record.Class = "TessUnit.Document";
    record.Verb = "open";
    record.Command = "x.exe";
    record.Language = c.language;
    const AssociationResult r = InstallAssociation(record, L"Unit Backup", u"English", FolderValues{});
    EXPECT_FALSE(r.processed);
    EXPECT_FALSE(r.associated);
    EXPECT_TRUE(UninstallState().association_text.empty());
    EXPECT_TRUE(ErrorLog().empty());
  }
}

}  // namespace
}  // namespace tess
