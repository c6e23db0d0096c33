/*
 * Runs WriteInstallFile on real files in a scratch folder and checks both the outcome it returns
 * (written, deferred to a restart, failed or corrupt) and what is then on disk. The fixture's
 * Write hands over the content as one span and keeps the result for Deferred and Error, while
 * PieceData feeds the overload that pulls data piece by piece. The product flags and the run state
 * are shared by the whole process, so the fixture resets them around each test. A test that gets a
 * replacement deferred must also prune the pending operation, which lives outside the scratch
 * folder.
 */
#include "engine/write_install_file.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "corelib/code_page.h"
#include "corelib/file_enum.h"
#include "corelib/whole_file.h"
#include "format/file_record.h"
#include "format/product_flags.h"
#include "run/restart_operations.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/run_state.h"
#include "tests/corelib/file_test_support.h"

namespace tess {
namespace {

using tformat::kNoAttributes;

// A leap day close to midnight with six different fields, so that swapped fields or a shift to
// local time would change the date read back.
const tformat::StoredDate kDate{2020, 2, 29, 23, 58, 7};

// The rights that let a holder change a file or its access list.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Frees what the security functions allocate.
struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};

// dacl points into the block that descriptor owns, so it is valid only as long as that owner.
// Moving the struct is fine, because the block itself stays where it is.
struct AccessList {
  std::unique_ptr<void, LocalFreer> descriptor;
  PACL dacl = nullptr;
};

AccessList ReadAccessList(const std::wstring& path) {
  AccessList list;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = path;
  EXPECT_EQ(GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &list.dacl, nullptr, &descriptor),
            DWORD(ERROR_SUCCESS));
  // The descriptor is owned from here on, and dacl lies inside it, so the two have to be returned
  // together.
  list.descriptor.reset(descriptor);
  return list;
}

// The access list in its text form, to compare two files' lists.
std::wstring AccessText(const std::wstring& path) {
  const AccessList list = ReadAccessList(path);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(list.descriptor.get(), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, nullptr))
    return L"?";
  // The returned string is copied from text before owner is destroyed, so LocalFree runs only
  // after the copy is complete.
  const std::unique_ptr<void, LocalFreer> owner(text);
  return text;
}

// Whether an entry of the file's access list lets Everyone (S-1-1-0) change it.
// (Wine shows the file mode's bits for others as an Everyone entry to read.)
bool EveryoneMayChange(const std::wstring& path) {
  const AccessList list = ReadAccessList(path);
  ULONG count = 0;
  EXPLICIT_ACCESSW* entries = nullptr;
  if (list.dacl) {
    EXPECT_EQ(GetExplicitEntriesFromAclW(list.dacl, &count, &entries), DWORD(ERROR_SUCCESS));
  }
  // The entries and the SIDs they refer to come in one allocation, so this single owner frees them
  // all, and nothing taken from an entry may be used after it.
  const std::unique_ptr<void, LocalFreer> entries_owner(entries);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  bool found = false;
  for (ULONG i = 0; i < count; ++i) {
    const TRUSTEE_W& t = entries[i].Trustee;
    // ptstrName holds a SID only when the form says so; the form is therefore tested before the
    // pointer is handed to EqualSid.
    const bool is_everyone = t.TrusteeForm == TRUSTEE_IS_SID && EqualSid(reinterpret_cast<PSID>(t.ptstrName), everyone);
    // A deny entry grants nothing and is passed over. One change right is enough: an entry with
    // read rights plus DELETE counts, one with read rights alone does not.
    if (is_everyone && entries[i].grfAccessMode != DENY_ACCESS && (entries[i].grfAccessPermissions & kChangeRights))
      found = true;
  }
  FreeSid(everyone);
  return found;
}

class WriteInstallFileTest : public qx::testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // Saved before it is cleared, so that TearDown can give later tests the value they would have
    // found. With 0 here, a test sees only the flags it sets itself.
    saved_flags_ = MutableConfig().ProductFlagsLow;
    MutableConfig().ProductFlagsLow = 0;
    CurrentRun() = RunState();
  }
  void TearDown() override {
    MutableConfig().ProductFlagsLow = saved_flags_;
    CurrentRun() = RunState();
    ScratchFolderTest::TearDown();
  }

  // True when written now.
  bool Write(const std::wstring& path, std::string_view content, uint32_t attributes = kNoAttributes,
             bool existed = false, const tformat::StoredDate& date = kDate) {
    // The span only borrows the caller's characters, which live until the call returns. Its length
    // comes from size(), so zero bytes in the content are written too.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    result_ = WriteInstallFile(path, bytes, date, attributes, existed);
    return result_.outcome == WriteOutcome::kWritten;
  }
  // Write returns false for a deferred file as well as for a failed one; Deferred and Error tell
  // the two apart, both from the last call of Write.
  bool Deferred() const { return result_.outcome == WriteOutcome::kDeferred; }
  // What the error log would get.
  std::wstring Error() const { return result_.outcome == WriteOutcome::kFailed ? result_.message : L""; }

  static std::string Content(const std::wstring& path) {
    std::string text;
    qx::ReadWholeFile(path, text);
    return text;
  }

  // Files of the scratch folder other than `except`.
  std::vector<std::wstring> OtherFiles(const std::wstring& except) const {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    qx::UniqueFindHandle find(FindFirstFileW((folder_ + L"\\*").c_str(), &data));
    if (!find) return found;
    do {
      const std::wstring path = In(data.cFileName);
      // Leaving out directories also drops the "." and ".." entries. Names are compared without
      // regard to case, because the file system may report another case than the test used.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !qx::EqualsIgnoringCase(path, except))
        found.push_back(path);
    } while (FindNextFileW(find.get(), &data));
    return found;
  }

  uint32_t saved_flags_ = 0;
  WriteResult result_;
};

TEST_F(WriteInstallFileTest, WritesBytesWithTheRecordDateAsUtc) {
  const std::wstring path = In(L"a.bin");
  // The explicit length 3 keeps the zero byte in the middle; built from the literal alone, the
  // string would end after "x".
  ASSERT_TRUE(Write(path, std::string("x\0y", 3)));
  EXPECT_TRUE(result_.message.empty());
  EXPECT_EQ(Content(path), std::string("x\0y", 3));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  FILETIME expected{};
  ASSERT_TRUE(StoredDateToFileTime(kDate, expected));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &expected), 0);
  EXPECT_EQ(CompareFileTime(&data.ftCreationTime, &expected), 0);
  tformat::StoredDate back;
  ASSERT_TRUE(ReadFileDate(path, back));
  EXPECT_EQ(back, kDate);
}

TEST_F(WriteInstallFileTest, UndatedRecordKeepsTheWriteTime) {
  const std::wstring path = In(L"now.txt");
  // The hour of -1 marks the record as undated. Had the date been applied all the same, the year
  // read back would be 2001 and the check below would fail.
  ASSERT_TRUE(Write(path, "n", kNoAttributes, false, tformat::StoredDate{2001, 1, 1, -1, 0, 0}));
  tformat::StoredDate back;
  ASSERT_TRUE(ReadFileDate(path, back));
  EXPECT_GT(back.Year, 2001);
}

TEST_F(WriteInstallFileTest, AttributesAreMaskedTo0x1127) {
  const std::wstring path = In(L"attr.txt");
  // Directory (0x10) and not-indexed (0x2000) are not the record's to set.
  ASSERT_TRUE(Write(path, "a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY | 0x2000));
  const DWORD got = GetFileAttributesW(path.c_str());
  EXPECT_EQ(got & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(got & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Windows refuses to delete a read-only file, so the attribute has to go before the scratch
  // folder can be cleared.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WriteInstallFileTest, MissingFolderIsCreatedOnTheRetry) {
  // Neither "sub" nor "deeper" exists yet, so both levels have to be made before the file can be
  // opened.
  const std::wstring path = In(L"sub\\deeper\\f.txt");
  ASSERT_TRUE(Write(path, "deep"));
  EXPECT_EQ(Content(path), "deep");
}

TEST_F(WriteInstallFileTest, ProtectedFileIsOverwrittenWhenAttributesMayBeCleared) {
  MutableConfig().ProductFlagsLow = tformat::kLowClearAttributesOnRetry;
  const std::wstring path = MakeFile(L"ro.txt", "old");
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(Write(path, "new"));
  EXPECT_EQ(Content(path), "new");
}

TEST_F(WriteInstallFileTest, VerifiedWriteReadsTheFileBack) {
  MutableConfig().ProductFlagsLow = tformat::kLowVerifyWrites;
  const std::wstring path = In(L"checked.bin");
  std::string big(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes. The shifted term adds one every 2048 bytes, so a chunk
  // written twice or in the wrong place would differ from what belongs there.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + (i >> 11));
  ASSERT_TRUE(Write(path, big));
  EXPECT_EQ(Content(path), big);
}

TEST_F(WriteInstallFileTest, LockedExistingFileIsReplacedAtRestart) {
  const std::wstring path = MakeFile(L"locked.dll", "old");
  const qx::UniqueHandle lock = qx::testing::HoldLocked(path);
  ASSERT_TRUE(lock);
  // A deferred write still returns false, because the target keeps its old content until the
  // restart.
  EXPECT_FALSE(Write(path, "new content", kNoAttributes, /*existed=*/true));
  EXPECT_TRUE(Deferred()) << result_.message;
  EXPECT_NE(result_.message.find(L"\"" + path + L"\" was successfully registered for replacement.\r\n"),
            std::wstring::npos)
      << result_.message;
  EXPECT_FALSE(CurrentRun().restart_needed) << "the caller records it";
  const std::vector<std::wstring> temps = OtherFiles(path);
  // Exactly one file may lie beside the target: the temporary one that the restart moves into
  // place. It has to carry the new content and the record's date already.
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_NE(result_.message.find(L"Temporary file is \"" + temps[0] + L"\""), std::wstring::npos);
  EXPECT_EQ(Content(temps[0]), "new content");
  tformat::StoredDate temp_date;
  ASSERT_TRUE(ReadFileDate(temps[0], temp_date));
  EXPECT_EQ(temp_date, kDate);
  // Leaves the prefix's pending list as it was (and deletes the temporary file).
  PrunePendingOperations({PathKey(path)}, true);
  EXPECT_FALSE(qx::FileExists(temps[0]));
}

TEST_F(WriteInstallFileTest, LockedFileReplacementKeepsTheAccessOfItsFolder) {
  const std::wstring path = MakeFile(L"guarded.dll", "old");
  const std::wstring fresh = MakeFile(L"fresh.txt", "a file as the folder gives it");
  // If the folder itself let Everyone change new files, the comparison below would prove nothing,
  // so that is ruled out first.
  ASSERT_FALSE(EveryoneMayChange(fresh));
  const qx::UniqueHandle lock = qx::testing::HoldLocked(path);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(Write(path, "new content", kNoAttributes, /*existed=*/true));
  ASSERT_TRUE(Deferred());
  std::vector<std::wstring> temps = OtherFiles(path);
  // The reference file lies in the same folder and would otherwise be counted as a temporary file.
  std::erase_if(temps, [&](const std::wstring& p) { return qx::EqualsIgnoringCase(p, fresh); });
  ASSERT_EQ(temps.size(), 1u);
  // Whoever could change this file would have it put in place of the locked one.
  EXPECT_FALSE(EveryoneMayChange(temps[0]));
  EXPECT_EQ(AccessText(temps[0]), AccessText(fresh));
  PrunePendingOperations({PathKey(path)}, true);
}

TEST_F(WriteInstallFileTest, VerifyMismatchIsReportedAsSuch) {
  MutableConfig().ProductFlagsLow = tformat::kLowVerifyWrites;
  // The null device takes every byte and gives none back.
  const std::wstring path = In(L"nul");
  // A stale system error is planted here. The text expected below is compared whole and has no
  // system message in it, so a mismatch must not pick up this leftover error.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Write(path, "content"));
  EXPECT_EQ(Error(), GetString(tformat::kStrCannotWrite) + L" " + path + L"\r\nThe file read back after writing did not match the data.\r\n\r\n");
}

TEST_F(WriteInstallFileTest, LockedFileWithoutPriorFileGoesToTheErrorLog) {
  const std::wstring path = MakeFile(L"busy.dll", "old");
  const qx::UniqueHandle lock = qx::testing::HoldLocked(path);
  // A file is there, but the caller says none existed before. Without the flag used in the next
  // test this is a plain failure: no replacement is registered and no temporary file stays.
  EXPECT_FALSE(Write(path, "new", kNoAttributes, /*existed=*/false));
  EXPECT_NE(Error().find(path), std::wstring::npos) << result_.message;
  EXPECT_FALSE(CurrentRun().restart_needed);
  EXPECT_TRUE(OtherFiles(path).empty());
}

TEST_F(WriteInstallFileTest, LockedNewFileMayBeDeferredWith0x800) {
  MutableConfig().ProductFlagsLow = tformat::kLowRestartOnLockedNewFile;
  const std::wstring path = MakeFile(L"busy2.dll", "old");
  const qx::UniqueHandle lock = qx::testing::HoldLocked(path);
  // The same call as in the test before, and only the product flag turns the failure into a
  // deferral.
  EXPECT_FALSE(Write(path, "new", kNoAttributes, /*existed=*/false));
  EXPECT_TRUE(Deferred());
  PrunePendingOperations({PathKey(path)}, true);
}

// Bytes in pieces of `piece` bytes, as the archive reader hands out a large
// record; it may fail at a piece (a damaged archive) or give other bytes on
// each pass after the first (a file that would not read back as written).
class PieceData final : public FileData {
 public:
  // Takes the bytes over, so the spans given out by Next stay valid as long as this object does.
  PieceData(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  int fail_at = -1;  // the call of Next that fails, counted over every pass
  bool changes = false;

  bool Rewind() override {
    at_ = 0;
    ++passes;
    // The bit is flipped at each pass after the first, so every pass differs from the one before
    // it. Passes 1, 3 and 5 give the original bytes and 2, 4 and 6 the altered ones, so each of
    // three write and read-back pairs mismatches.
    if (changes && passes > 1) bytes_[0] ^= 1;
    return true;
  }
  bool Next(std::span<const uint8_t>& piece) override {
    // calls_ is not reset by Rewind, so fail_at can point into a later pass. It matches a single
    // call, and -1 matches none because counting starts at 0.
    if (calls_++ == fail_at) return false;
    // At the end n is 0, and the empty piece returned with true tells the caller that the data is
    // complete.
    const size_t n = std::min(piece_, bytes_.size() - at_);
    piece = {reinterpret_cast<const uint8_t*>(bytes_.data()) + at_, n};
    at_ += n;
    return true;
  }
  int Corruption() const override { return 100; }
  int passes = 0;

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
  int calls_ = 0;
};

std::string Bytes(size_t size) {
  std::string text(size, '\0');
  // A step of 4096 bytes leaves i * 13 unchanged modulo 256 but raises i >> 9 by 8, so a piece
  // that is repeated or swapped with its neighbour shows.
  for (size_t i = 0; i < size; ++i) text[i] = char(i * 13 + (i >> 9));
  return text;
}

TEST_F(WriteInstallFileTest, DataInPiecesIsWrittenWhole) {
  const std::wstring path = In(L"pieces.bin");
  // 300000 bytes make 73 full pieces and a last one of 992 bytes, so the short end is covered too.
  PieceData data(Bytes(300000), 4096);
  const WriteResult r = WriteInstallFile(path, data, kDate, FILE_ATTRIBUTE_READONLY, false);
  ASSERT_EQ(r.outcome, WriteOutcome::kWritten) << r.message;
  EXPECT_EQ(Content(path), Bytes(300000));
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WriteInstallFileTest, ReplacedFileGetsTheNewBytesDateAndAttributesAndNothingStaysBeside) {
  const std::wstring path = MakeFile(L"replaced.txt", "the old bytes, longer than the new");
  // The new content is shorter than the old, so a leftover tail of the old bytes would show in the
  // comparison.
  ASSERT_TRUE(Write(path, "new", FILE_ATTRIBUTE_READONLY, /*existed=*/true));
  EXPECT_EQ(Content(path), "new");
  tformat::StoredDate back;
  ASSERT_TRUE(ReadFileDate(path, back));
  EXPECT_EQ(back, kDate);
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(OtherFiles(path).empty());
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// One way for the data to go wrong. A fail_at of 0 or more must end as corrupt; -1 together with
// changes and verify must end as failed.
struct BrokenData {
  const char* what;
  bool old_file;  // a file was there before
  int fail_at;    // the call for a piece that fails (101 per pass); -1: none
  bool changes;   // reads back otherwise than it was written
  bool verify;
};

// A file whose writing fails is never left behind partly written: a new one
// is gone again, an old one is as it was, and nothing stays beside it.
TEST_F(WriteInstallFileTest, BrokenDataLeavesNoPartlyWrittenFile) {
  const BrokenData cases[] = {
      {"new file, data end halfway", false, 50, false, false},
      {"old file, data end halfway", true, 50, false, false},
      {"new file, data fail at their end", false, 100, false, false},
      {"old file, data fail when read back", true, 150, false, true},
      {"new file does not read back", false, -1, true, true},
      {"old file does not read back", true, -1, true, true},
  };
  for (const BrokenData& c : cases) {
    SCOPED_TRACE(c.what);
    MutableConfig().ProductFlagsLow = c.verify ? tformat::kLowVerifyWrites : 0;
    const std::wstring path = c.old_file ? MakeFile(L"target.bin", "old") : In(L"target.bin");
    // 100 pieces of 1000 bytes and the empty one make 101 calls a pass. Call 50 falls in the
    // middle of writing, call 100 is the empty end piece, and call 150 is in the second pass, the
    // read-back.
    PieceData data(Bytes(100000), 1000);
    data.fail_at = c.fail_at;
    data.changes = c.changes;
    const WriteResult r = WriteInstallFile(path, data, kDate, kNoAttributes, c.old_file);
    if (c.fail_at >= 0) {
      // Next fails once only, so another attempt from the start would succeed and give kWritten.
      // This outcome shows that bad source data is not tried again.
      EXPECT_EQ(r.outcome, WriteOutcome::kCorrupt);
      EXPECT_EQ(r.corruption, 100);
    } else {
      EXPECT_EQ(r.outcome, WriteOutcome::kFailed);
      EXPECT_NE(r.message.find(L"did not match"), std::wstring::npos) << r.message;
      EXPECT_EQ(data.passes, 6) << "three attempts, each written and read back";
    }
    if (c.old_file) {
      EXPECT_EQ(Content(path), "old");
    } else {
      EXPECT_FALSE(qx::FileExists(path));
    }
    EXPECT_TRUE(OtherFiles(path).empty());
    // All cases use the same name, so a file left from an "old file" case would spoil a later "new
    // file" case.
    DeleteFileW(path.c_str());
  }
}

// Created anew with normal attributes, a hidden or system file would be
// refused; replacing it beside must refuse it alike.
TEST_F(WriteInstallFileTest, HiddenOrSystemFileIsReplacedOnlyWhenAttributesMayBeCleared) {
  for (const DWORD protection : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM)}) {
    // The round before left the clearing flag set, and the refusal can only be seen without it.
    MutableConfig().ProductFlagsLow = 0;
    const std::wstring path = MakeFile(L"protected.txt", "old");
    SetFileAttributesW(path.c_str(), protection);
    EXPECT_FALSE(Write(path, "new"));
    EXPECT_EQ(Content(path), "old");
    MutableConfig().ProductFlagsLow = tformat::kLowClearAttributesOnRetry;
    EXPECT_TRUE(Write(path, "new")) << result_.message;
    EXPECT_EQ(Content(path), "new");
    EXPECT_TRUE(OtherFiles(path).empty());
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}

TEST_F(WriteInstallFileTest, MissingDriveIsNamed) {
  const wchar_t letter = qx::testing::MissingDriveLetter();
  ASSERT_NE(letter, 0);
  const std::wstring path = std::wstring(1, letter) + L":\\nowhere\\f.txt";
  // existed is true, which lets a locked file be deferred, yet a missing drive has to end as
  // failed: Error gives text for that outcome alone.
  EXPECT_FALSE(Write(path, "x", kNoAttributes, true));
  const std::wstring line = std::wstring(L"Drive ") + letter + L": is not present.\r\n";
  EXPECT_NE(Error().find(line), std::wstring::npos) << result_.message;
}

}  // namespace
}  // namespace tess
