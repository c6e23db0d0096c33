/*
 * Runs InstallRecord on single records and checks both its result and the traces it leaves. A test
 * builds a record with Stored, and Install decodes its names and passes it on with its data, the
 * scratch destination folders and the lists. The checks then read the written file, the lists and
 * the removal list, which is shared by the process and reset around every test. Failures, damage
 * and deferrals must come back in the result, because acting on them is left to the caller.
 */
#include "engine/file_record_install.h"

#include <gtest/gtest.h>

#include "corelib/code_page.h"
#include "corelib/whole_file.h"
#include "format/corruption.h"
#include "format/file_record.h"
#include "payload/installer_config.h"
#include "run/running_log.h"
#include "run/run_state.h"
#include "tests/corelib/file_test_support.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

using tformat::FileKind;

// One record at a time into a scratch installation folder: what it returns,
// and what it leaves in the lists and the removal list.
class InstallRecordTest : public qx::testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // The configuration is shared by the process. Its product flags are saved here, zeroed so that
    // no product option changes the outcome, and put back in TearDown.
    saved_low_ = MutableConfig().ProductFlagsLow;
    saved_high_ = MutableConfig().ProductFlagsHigh;
    MutableConfig().ProductFlagsLow = 0;
    MutableConfig().ProductFlagsHigh = 0;
    CurrentRun() = RunState();
    ErrorLog().clear();
    ResetRemovalList();
    // Folders made in an earlier test must not count as known, or the folder entry expected in the
    // removal list could be left out.
    ForgetCreatedFolders();
    // Every destination is a different folder below the scratch folder, so the path of a written
    // file tells which one was chosen for its kind.
    folders_.install_dir = folder_;
    folders_.shared_dir = In(L"shared");
    folders_.uninstall_dir = In(L"data");
    folders_.fonts_dir = In(L"fonts");
    folders_.system_dir = In(L"system");
  }
  void TearDown() override {
    MutableConfig().ProductFlagsLow = saved_low_;
    MutableConfig().ProductFlagsHigh = saved_high_;
    CurrentRun() = RunState();
    ResetRemovalList();
    ForgetCreatedFolders();
    ScratchFolderTest::TearDown();
  }

  static tformat::InstallFile Stored(const char* name, FileKind kind, uint32_t flags = 0) {
    tformat::InstallFile r;
    r.Name = name;
    r.Kind = uint32_t(kind);
    r.Flags = flags;
    r.Date = kDate;
    // The record only views the bytes. kContent is static, so the view stays valid however long
    // the record is kept.
    r.Data = std::span(reinterpret_cast<const uint8_t*>(kContent.data()), kContent.size());
    return r;
  }
  // The usual way in: the data come from the record's own bytes. The overload below takes any
  // FileData, which lets a test supply data that fail.
  RecordResult Install(const tformat::InstallFile& stored) {
    BytesData data(stored.Data);
    return Install(stored, data);
  }
  RecordResult Install(const tformat::InstallFile& stored, FileData& data) {
    record_.stored = stored;
    // The decoded names belong to the record stored just before. record_ is used again by each
    // call, so without this step the names of the previous record would remain.
    record_.DecodeNames();
    return InstallRecord(record_, data, folders_, lists_);
  }
  RecordResult Install(const char* name, FileKind kind, uint32_t flags = 0) {
    return Install(Stored(name, kind, flags));
  }

  static std::string Content(const std::wstring& path) {
    std::string text;
    qx::ReadWholeFile(path, text);
    return text;
  }
  std::string RemovalLine(const std::wstring& path, const char* mark = "") const {
    return mark + qx::ToNarrowPath(path) + "\r\n";
  }

  static constexpr std::string_view kContent = "record data";
  // A fixed date in the past. Installing the same record twice therefore meets a file with an
  // equal date, which the fonts test relies on.
  static constexpr tformat::StoredDate kDate{2020, 5, 6, 7, 8, 9};
  DestinationFolders folders_;
  DecodedRecord record_;
  InstallLists lists_;
  uint32_t saved_low_ = 0;
  uint32_t saved_high_ = 0;
};

TEST_F(InstallRecordTest, WrittenFileIsListedForRemovalAndAsInstalled) {
  // The name as the builder stores it beyond ASCII; the removal list keeps the ANSI form.
  const RecordResult r = Install("|sub\\d\xC3\xA9j\xC3\xA0.txt", FileKind::kProduct);
  EXPECT_EQ(r.outcome, RecordOutcome::kWritten);
  EXPECT_TRUE(r.error.empty());
  // The stored bytes C3 A9 and C3 A0 are UTF-8 for the characters E9 and E0, so the file must
  // appear under its real name and not as four separate characters.
  const std::wstring path = In(L"sub\\d\u00E9j\u00E0.txt");
  EXPECT_EQ(Content(path), kContent);
  // The new folder comes before the file in it and carries the "~" mark. The exact comparison also
  // rules out any further entry.
  EXPECT_EQ(UninstallState().removal_list, RemovalLine(In(L"sub"), "~") + RemovalLine(path));
  EXPECT_EQ(lists_.installed, PathSet{PathKey(path)});
}

TEST_F(InstallRecordTest, FolderThatCannotBeMadeIsAFailureWithItsText) {
  // A file already has the name that the record needs for its folder, so creating the folder must
  // fail.
  MakeFile(L"taken", "a file where the folder should be");
  const RecordResult r = Install("taken\\f.txt", FileKind::kProduct);
  EXPECT_EQ(r.outcome, RecordOutcome::kFailed);
  EXPECT_NE(r.error.find(L"Cannot create directory because there is a file with the same name.\r\n"),
            std::wstring::npos)
      << qx::WideToUtf8(r.error);
  EXPECT_NE(r.error.find(L"Not installed: " + In(L"taken\\f.txt") + L"\r\n\r\n"), std::wstring::npos);
  EXPECT_TRUE(ErrorLog().empty()) << "the loop appends the text, not the record";
  EXPECT_TRUE(lists_.installed.empty());
}

TEST_F(InstallRecordTest, KindWithoutAFolderIsCorruptionAndChangesNothing) {
  // A kind that has no destination folder. The result carries the corruption code, and the checks
  // below show that nothing was listed before the kind was refused.
  const RecordResult r = Install("a.bin", FileKind(2));
  EXPECT_EQ(r.outcome, RecordOutcome::kCorrupt);
  EXPECT_EQ(r.corruption, tformat::kKindWithoutFolder);
  EXPECT_TRUE(UninstallState().removal_list.empty());
  EXPECT_TRUE(lists_.shared_files.empty());
}

TEST_F(InstallRecordTest, KeptFileStillGetsItsRemovalEntry) {
  const std::wstring path = MakeFile(L"keep.txt", "mine");
  // The overwrite mode is passed within the record's flags. This one writes only where no file
  // exists, so the content "mine" has to survive.
  const RecordResult r = Install("keep.txt", FileKind::kProduct, uint32_t(tformat::OverwriteMode::kMissingOnly));
  EXPECT_EQ(r.outcome, RecordOutcome::kKept);
  EXPECT_EQ(Content(path), "mine");
  EXPECT_EQ(UninstallState().removal_list, RemovalLine(path));
}

struct SharedCase {
  const char* what;
  FileKind kind;
  uint32_t flags;
  // On removable media a shared file or a server gets no entry for counting, but the server must
  // still be registered. A type library keeps its entry there.
  bool removable_media;
  std::vector<std::string> shared;  // relative to the kind's folder, with the mark
  // How many entries the registration lists must hold after the one record.
  size_t servers, type_libraries;
};

TEST_F(InstallRecordTest, SharedListsByKind) {
  const std::vector<SharedCase> cases = {
      {"shared file", FileKind::kShared, 0, false, {""}, 0, 0},
      {"permanent shared file", FileKind::kShared, tformat::kRecordPermanent, false, {" "}, 0, 0},
      {"shared file on removable media stays private", FileKind::kShared, 0, true, {}, 0, 0},
      {"system file is never deleted", FileKind::kSystem, 0, false, {" "}, 0, 0},
      {"server", FileKind::kServer, 0, false, {"^"}, 1, 0},
      {"permanent server", FileKind::kServer, tformat::kRecordPermanent, false, {" "}, 1, 0},
      {"server on removable media", FileKind::kServer, 0, true, {}, 1, 0},
      {"type library", FileKind::kTypeLibrary, 0, true, {"\xA9"}, 0, 1},
      {"product file", FileKind::kProduct, 0, false, {}, 0, 0},
  };
  for (const SharedCase& c : cases) {
    // Fresh lists for each row, so the sizes below come from one record. The file of an earlier
    // row may still be there under the same name, and the entries are expected all the same.
    lists_ = InstallLists();
    folders_.removable_media = c.removable_media;
    Install("s.dll", c.kind, c.flags);
    const std::wstring& folder = c.kind == FileKind::kShared ? folders_.shared_dir : folders_.system_dir;
    std::vector<std::string> expected;
    // The mark directly follows the path: "^" for a server, a space for a file that is never
    // deleted, the byte A9 for a type library, and nothing for a plain shared file.
    for (const std::string& mark : c.shared) expected.push_back(qx::ToNarrowPath(folder + L"\\s.dll") + mark);
    EXPECT_EQ(lists_.shared_files, expected) << c.what;
    EXPECT_EQ(lists_.servers.size(), c.servers) << c.what;
    EXPECT_EQ(lists_.type_libraries.size(), c.type_libraries) << c.what;
  }
}

// A font reaches the fonts step with the path it was written to, also under a
// new name; one that is kept (up to date) never does, so it is not listed.
TEST_F(InstallRecordTest, FontsStepGetsEveryWrittenFontAtItsDestination) {
  std::vector<std::wstring> handed;
  // The handlers are shared by the process and this one refers to a local variable. It is taken
  // out again before the checks, so no later test can call it after the variable is gone.
  FileHandlers().font = [&handed](const InstalledRecord& installed) {
    handed.push_back(installed.path);
    return true;
  };
  tformat::InstallFile font = Stored("|Caf\xC3\xA9.ttf", FileKind::kFont);
  Install(font);
  // A Destination takes the place of the stored name and of the fonts folder: the file goes to
  // Neu.ttf directly in the installation folder.
  font.Destination = u"Neu.ttf";
  Install(font);
  font.Destination.clear();
  Install(font);  // the same date: up to date
  FileHandlers().font = nullptr;
  // Three calls but two paths, since the last one found its file up to date.
  EXPECT_EQ(handed, (std::vector<std::wstring>{In(L"fonts\\Caf\u00E9.ttf"), In(L"Neu.ttf")}));
  EXPECT_TRUE(lists_.font_registered);
  EXPECT_TRUE(lists_.fonts.empty()) << "the fonts step keeps the list";
}

// Data that cannot be had: the archive is damaged inside a record's data.
class DamagedData final : public FileData {
 public:
  bool Rewind() override { return true; }
  // Gives no data at all, and Corruption names the reason, so the installation must not take the
  // missing data for an empty file.
  bool Next(std::span<const uint8_t>&) override { return false; }
  int Corruption() const override { return tformat::kDataChecksum; }
};

// Uninstall.DAT lists only what was written: not a file that could not be
// written, nor one whose data were damaged (which stops the run).
TEST_F(InstallRecordTest, FileThatIsNotWrittenGetsNoRemovalEntry) {
  const std::wstring path = MakeFile(L"busy.txt", "old");
  {
    // The inner block ends the lock, so that the old content can be read again afterwards.
    const qx::UniqueHandle lock = qx::testing::HoldLocked(path);
    ASSERT_TRUE(lock);
    EXPECT_EQ(Install("busy.txt", FileKind::kProduct).outcome, RecordOutcome::kFailed);
  }
  EXPECT_EQ(Content(path), "old");
  DamagedData damaged;
  const RecordResult r = Install(Stored("damaged.txt", FileKind::kProduct), damaged);
  EXPECT_EQ(r.outcome, RecordOutcome::kCorrupt);
  EXPECT_EQ(r.corruption, tformat::kDataChecksum);
  // Not even an empty or partly written file may remain under the final name.
  EXPECT_FALSE(qx::FileExists(In(L"damaged.txt")));
  EXPECT_EQ(UninstallState().removal_list, "");
  EXPECT_TRUE(lists_.installed.empty());
}

TEST_F(InstallRecordTest, LockedFileIsDeferredAndTheRunLearnsItFromTheResult) {
  const std::wstring path = MakeFile(L"busy.dll", "old");
  const qx::UniqueHandle lock = qx::testing::HoldLocked(path);
  ASSERT_TRUE(lock);
  // Newer-only files run the existence test, so the locked file may be replaced
  // at restart; the record is newer than the file just made.
  tformat::InstallFile newer = Stored("busy.dll", FileKind::kNewerOnly);
  // Later than the date of any file made during the test, so the date check cannot keep the old
  // file.
  newer.Date = {2099, 1, 1, 0, 0, 0};
  const RecordResult r = Install(newer);
  EXPECT_EQ(r.outcome, RecordOutcome::kDeferred);
  EXPECT_TRUE(r.error.empty());
  EXPECT_FALSE(CurrentRun().restart_needed) << "the loop records it";
  EXPECT_TRUE(lists_.installed.empty()) << "the file arrives at the restart";
  // The removal entry is made now, although the new content only arrives later, since the
  // uninstaller has to know the file by then.
  EXPECT_EQ(UninstallState().removal_list, RemovalLine(path));
  // The postponed replacement would outlast the test, so the operation for this path is pruned
  // instead of being left for the next restart.
  PrunePendingOperations({PathKey(path)}, true);
}

}  // namespace
}  // namespace tess
