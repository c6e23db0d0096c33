/*
 * Runs DiskFile, the whole-file helpers, the error-code mapping and the wininit rename helper
 * against real files. Tests on the DiskFileTest fixture build paths with In, create their inputs
 * with MakeFile, and then open, read, write and close through DiskFile. Failures are judged by the
 * returned code and often by GetLastError as well, because both are part of what a caller may rely
 * on. Written contents are mostly read back through ReadWholeFile, so the object that wrote the
 * data is not also its only witness.
 */
#include "corelib/disk_file.h"

#include "corelib/code_page.h"

#include "corelib/file_error.h"
#include "corelib/out_of_memory.h"
#include "corelib/string.h"
#include "corelib/whole_file.h"
#include "corelib/wininit_rename.h"
#include "tests/corelib/file_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace qx {
namespace {

using DiskFileTest = testing::ScratchFolderTest;

// Both 23 and -1 give the unknown-error text, so an unmapped code from either side still yields a
// printable string.
TEST(FileErrorMessage, FixedTextsAndCodeOneOutsideTheTable) {
  EXPECT_STREQ(FileErrorMessage(0), "Success.");
  EXPECT_STREQ(FileErrorMessage(5), "The file is locked by another application.");
  EXPECT_STREQ(FileErrorMessage(13), "The file's Read-Only attribute is set.");
  EXPECT_STREQ(FileErrorMessage(20), "The device is not ready (usually because no disk is inserted).");
  EXPECT_STREQ(FileErrorMessage(22), "Erasure verification failed.");
  EXPECT_STREQ(FileErrorMessage(23), "An unknown error occurred.");
  EXPECT_STREQ(FileErrorMessage(-1), "An unknown error occurred.");
}

// The lock is held until the test ends, so no retry can succeed and the open must use up its waits
// before it reports.
TEST_F(DiskFileTest, LockedFileIsRetriedForAboutHalfASecondThenGivesCode5) {
  const std::wstring path = MakeFile(L"locked.bin", "x");
  UniqueHandle lock = testing::HoldLocked(path);
  ASSERT_TRUE(lock);
  DiskFile file;
  const DWORD start = GetTickCount();
  EXPECT_EQ(file.Open(path, kOpenExisting), kFileLocked);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // The bound lies below the nominal 500 ms because GetTickCount advances in coarse steps and may
  // measure short. The unsigned subtraction stays right even if the counter wraps between the two
  // readings.
  EXPECT_GE(GetTickCount() - start, 400u);  // five 100 ms waits
}

TEST_F(DiskFileTest, LockedFileWithNoSharingRetryGivesCode5) {
  const std::wstring path = MakeFile(L"locked.bin", "x");
  UniqueHandle lock = testing::HoldLocked(path);
  DiskFile file;
  // The same lock must give the same code and last error as the retrying open above. Only the
  // result is compared here, not the elapsed time.
  EXPECT_EQ(file.Open(path, kOpenExisting | kOpenNoSharingRetry), kFileLocked);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

// One object goes through all these failures, so a failed Open has to leave it closed and ready
// for the next Open.
TEST_F(DiskFileTest, OpenFailuresMapToFileErrorCodes) {
  const wchar_t drive = testing::MissingDriveLetter();
  ASSERT_NE(drive, 0);
  DiskFile file;
  // The path is built at run time because the unused letters differ between machines. A result of
  // 0 means that no letter was found, and the assert above then ends the test.
  EXPECT_EQ(file.Open(std::wstring(1, drive) + L":\\x\\y.txt", kOpenOrCreate), kFileDriveMissing);
  EXPECT_EQ(file.Open(In(L"no-folder\\y.txt"), kOpenOrCreate), kFileFolderMissing);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // This needs kOpenExisting: the or-create mode used above would simply make the file and
  // succeed.
  EXPECT_EQ(file.Open(In(L"none.txt"), kOpenExisting), kFileNotFound);
  // MakeFile runs while the arguments are evaluated, so the file is already there when the
  // create-new open starts.
  EXPECT_EQ(file.Open(MakeFile(L"there.txt"), kOpenCreateNew), kFileAlreadyExists);
  // An empty name is an error in this mode, while kOpenNewTemp accepts one and picks the name
  // itself.
  EXPECT_EQ(file.Open(std::wstring(), kOpenOrCreate), kFileBadName);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DiskFileTest, ReadOnlyFileOpenedForWritingGivesCode13) {
  const std::wstring path = MakeFile(L"readonly.txt", "x");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  DiskFile file;
  // The code is stored first and checked later, so that the attribute is reset before a skip or a
  // failed check can leave the test. Windows refuses to delete a file that is still read-only.
  const int code = file.Open(path, kOpenExisting);
  file.Close();
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (code == kFileOk) GTEST_SKIP() << "this user may write read-only files (Wine running as root)";
  EXPECT_EQ(code, kFileReadOnly);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_STREQ(FileErrorMessage(code), "The file's Read-Only attribute is set.");
}

// The same decision without the system's refusal, which a privileged user never gets.
TEST_F(DiskFileTest, AccessDeniedIsCode13OnlyForWritingAReadOnlyFile) {
  const std::wstring path = MakeFile(L"readonly.txt", "x");
  const std::wstring plain = MakeFile(L"plain.txt", "x");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Code 13 needs both halves: the file carries the attribute and the access was for writing. The
  // next two mappings each take one half away, first the writing and then the attribute, and fall
  // back to plain access denied. The files must exist, since the answer depends on their
  // attributes.
  EXPECT_EQ(FileErrorFromSystem(ERROR_ACCESS_DENIED, path, true), kFileReadOnly);
  // Looking up the attributes must not disturb the last error that the caller sees.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileErrorFromSystem(ERROR_ACCESS_DENIED, path, false), kFileAccessDenied);
  EXPECT_EQ(FileErrorFromSystem(ERROR_ACCESS_DENIED, plain, true), kFileAccessDenied);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileErrorFromSystem, MapsTheSystemErrors) {
  // The expected codes are plain numbers, so renumbering the constants breaks this table instead
  // of passing unnoticed.
  const struct {
    DWORD error;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 3},  {ERROR_PATH_NOT_FOUND, 4},  {ERROR_INVALID_DRIVE, 21},
      {ERROR_TOO_MANY_OPEN_FILES, 8}, {ERROR_NOT_READY, 20},  {ERROR_SHARING_VIOLATION, 5},
      {ERROR_BAD_NETPATH, 19},    {ERROR_BAD_NET_NAME, 19},   {ERROR_NO_NETWORK, 19},
      {ERROR_FILE_EXISTS, 10},    {ERROR_INVALID_PARAMETER, 9}, {ERROR_INVALID_NAME, 2},
      {ERROR_DISK_FULL, 1},
  };
  for (const auto& c : cases) {
    // In these rows the error alone decides the code. The streamed error number tells which row
    // failed.
    EXPECT_EQ(FileErrorFromSystem(c.error, L"C:\\x\\y", true), c.code) << c.error;
    // The mapping sets the last error itself: nothing in this loop has set it to the row's value
    // beforehand.
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(DiskFileTest, WritesAndReadsBackThroughTheReader) {
  DiskFile file;
  ASSERT_EQ(file.Open(In(L"data.bin"), kOpenCreateOrTruncate), kFileOk);
  const char bytes[] = "abc\0de\0";
  // The array has 8 bytes because the literal adds a NUL of its own. Writing 7 leaves that one
  // out, so the file starts with "abc", NUL, "de", NUL.
  ASSERT_TRUE(file.Write(bytes, 7));
  const wchar_t wide[] = L"wide";
  // The size includes the terminator: 5 units of 2 bytes make 10, which brings the file to 17
  // bytes.
  ASSERT_TRUE(file.Write(wide, sizeof wide));
  EXPECT_EQ(file.Size(), 7 + 10);
  EXPECT_TRUE(file.AtEnd());

  // Reads and writes share one position, which the writes have left at the end.
  ASSERT_TRUE(file.SeekFromStart(0));
  String text;
  EXPECT_TRUE(file.ReadString(text));
  EXPECT_EQ(text.View(), "abc");
  EXPECT_EQ(file.Tell(), 4);
  // Position 4 lies just after the first NUL, so the next byte is 'd' and the previous one is 0.
  // Neither peek may move the position, as the second Tell confirms.
  EXPECT_EQ(file.PeekByte(), 'd');
  EXPECT_EQ(file.PeekPreviousByte(), 0);
  EXPECT_EQ(file.Tell(), 4);
  EXPECT_TRUE(file.ReadString(text));
  EXPECT_EQ(text.View(), "de");
  // The wide text starts at offset 7, so the 16-bit and 32-bit peeks must work at an odd offset.
  EXPECT_EQ(file.PeekUnit16(), L'w');
  // The lower unit comes first in the file: 'w' is 0x0077 and 'i' is 0x0069, which together give
  // 0x00690077.
  EXPECT_EQ(file.PeekUInt32(), int64_t{L'w'} | (int64_t{L'i'} << 16));
  EXPECT_TRUE(file.ReadStringW(text));
  EXPECT_EQ(text.WView(), L"wide");
  EXPECT_TRUE(file.AtEnd());
  // At the end there is no next byte, and -1 keeps that apart from a real zero byte. Looking back
  // still works and finds the wide terminator at offset 15.
  EXPECT_EQ(file.PeekByte(), -1);
  EXPECT_EQ(file.PeekPreviousUnit16(), 0);

  char two[2];
  // The arguments are the count and then the offset: 2 bytes from offset 1 of "abc".
  ASSERT_TRUE(file.ReadAt(two, 2, 1));
  EXPECT_EQ(std::string(two, 2), "bc");
  EXPECT_EQ(file.Tell(), 17);  // ReadAt keeps the position
  // ReadExact fails when it cannot deliver the full count, while ReadUpTo below returns what there
  // is: one byte from offset 16.
  EXPECT_FALSE(file.ReadExact(two, 2));
  EXPECT_EQ(file.LastErrorText(), "Read past end of file");
  ASSERT_TRUE(file.SeekFromEnd(-1));
  EXPECT_EQ(file.ReadUpTo(two, 2), 1);
}

TEST_F(DiskFileTest, NulTerminatedStringLongerThanOneChunkEndsJustAfterItsNul) {
  // The NUL sits at offset 700 with more data behind it. A reader that fetches blocks will have
  // read past it, so it has to set the position back to 701 or the next read would lose "next".
  std::string content(700, 'a');
  content += '\0';
  content += "next";
  DiskFile file;
  ASSERT_EQ(file.Open(MakeFile(L"long.bin", content), kOpenExisting), kFileOk);
  String text;
  ASSERT_TRUE(file.ReadString(text));
  EXPECT_EQ(text.Length(), 700);
  EXPECT_EQ(file.Tell(), 701);
  // A missing terminator makes the result false, yet the characters collected so far are still
  // handed over.
  EXPECT_FALSE(file.ReadString(text));  // the data ends before a terminator
  EXPECT_EQ(text.View(), "next");
}

TEST_F(DiskFileTest, ReadAndWriteFailuresKeepTheirTexts) {
  DiskFile file;
  ASSERT_EQ(file.Open(MakeFile(L"f.bin", "0123"), kOpenExisting | kOpenNoWrite), kFileOk);
  char buffer[4];
  // Each refused call replaces the stored text. A null buffer is worded differently by ReadExact
  // and by ReadUpTo, and both wordings are pinned here.
  EXPECT_FALSE(file.ReadExact(buffer, -1));
  EXPECT_EQ(file.LastErrorText(), "Illegal block size -1");
  EXPECT_FALSE(file.ReadExact(nullptr, 1));
  EXPECT_EQ(file.LastErrorText(), "read(NULL)");
  EXPECT_EQ(file.ReadUpTo(nullptr, 1), 0);
  EXPECT_EQ(file.LastErrorText(), "NULL block pointer");
  EXPECT_FALSE(file.Write(buffer, 1));
  EXPECT_EQ(file.LastErrorText(), "Write access denied");
  // A read of zero bytes counts as success, unlike the negative size above.
  EXPECT_TRUE(file.ReadExact(buffer, 0));

  DiskFile write_only;
  ASSERT_EQ(write_only.Open(In(L"w.bin"), kOpenOrCreate | kOpenNoRead), kFileOk);
  EXPECT_FALSE(write_only.ReadExact(buffer, 1));
  EXPECT_EQ(write_only.LastErrorText(), "Read access denied");
  // Writing is allowed on this object, so the negative size is what gets refused here.
  EXPECT_FALSE(write_only.Write(buffer, -1));
  EXPECT_EQ(write_only.LastErrorText(), "Illegal write size");
}

TEST_F(DiskFileTest, WritesLargerThanOneChunkArriveWhole) {
  // Two and a half chunks make the write loop do two full pieces and one partial piece.
  std::string data(5 * kWriteChunkBytes / 2, '\0');
  // As 7 is odd, the bytes run through all 256 values before they repeat, so neighbouring bytes
  // differ and a small shift in the data shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  DiskFile file;
  ASSERT_EQ(file.Open(In(L"big.bin"), kOpenCreateOrTruncate), kFileOk);
  ASSERT_TRUE(file.Write(data.data(), static_cast<int32_t>(data.size())));
  file.Close();
  std::string back;
  ASSERT_EQ(ReadWholeFile(In(L"big.bin"), back), kFileOk);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole contents of both strings.
  EXPECT_TRUE(back == data);
}

TEST_F(DiskFileTest, MemoryModeHoldsTheFileAndWritesItBackOnClose) {
  const std::wstring path = MakeFile(L"mem.txt", "hello");
  DiskFile file;
  // Opening at the end puts the position at 5, so the write appends to the copy in memory. Sharing
  // for reading is asked for because ReadWholeFile opens the same path below while this object is
  // still open.
  ASSERT_EQ(file.Open(path, kOpenExisting | kOpenInMemory | kOpenAtEnd | kOpenShareRead), kFileOk);
  EXPECT_TRUE(file.InMemory());
  EXPECT_EQ(file.Tell(), 5);
  ASSERT_TRUE(file.Write(" world", 6));
  ASSERT_TRUE(file.SeekFromStart(0));
  char first[5];
  ASSERT_TRUE(file.ReadExact(first, 5));
  EXPECT_EQ(std::string(first, 5), "hello");
  std::string on_disk;
  ASSERT_EQ(ReadWholeFile(path, on_disk), kFileOk);
  EXPECT_EQ(on_disk, "hello");  // not yet written back
  file.Close();
  ASSERT_EQ(ReadWholeFile(path, on_disk), kFileOk);
  EXPECT_EQ(on_disk, "hello world");
}

TEST_F(DiskFileTest, AtEndAndCloseAfterOpen) {
  const std::wstring path = MakeFile(L"end.txt", "12345");
  DiskFile file;
  ASSERT_EQ(file.Open(path, kOpenExisting | kOpenAtEnd), kFileOk);
  EXPECT_EQ(file.Tell(), 5);
  // The object still has end.txt open here, and Open must switch to the new file without a Close
  // by the caller. With kOpenThenClose the file is created but the object ends up closed.
  ASSERT_EQ(file.Open(In(L"created.txt"), kOpenCreateNew | kOpenThenClose), kFileOk);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(FileExists(In(L"created.txt")));
}

TEST_F(DiskFileTest, NarrowNamesAreAnsiOrUtf8AfterABar) {
  // The name mixes an accented Latin letter with a Chinese character, a pair that many ANSI code
  // pages cannot hold. The bar form carries it as UTF-8 instead.
  const std::wstring wide = In(L"caf\u00e9-\u4e2d.txt");
  DiskFile file;
  ASSERT_EQ(file.Open(wide, kOpenCreateOrTruncate), kFileOk);
  file.Close();
  const std::string narrow = "|" + WideToUtf8(wide);
  ASSERT_EQ(file.Open(narrow, kOpenExisting), kFileOk);
  // The wide name comes back decoded and without the bar, while the narrow name keeps the exact
  // spelling that was passed in.
  EXPECT_EQ(file.WideName(), wide);
  EXPECT_EQ(file.NarrowName(), narrow);
}

TEST_F(DiskFileTest, TemporaryNameModes) {
  DiskFile file;
  // The mode decides what the name argument means: ignored or empty here, then a folder, then a
  // file whose folder is used, and last an extension.
  ASSERT_EQ(file.Open(std::wstring(), kOpenNewTemp), kFileOk);
  const std::wstring temp = file.WideName();
  // Calling rfind with start 0 can match only at the front, so a result of 0 means that the path
  // begins with this prefix.
  EXPECT_EQ(temp.rfind(TempFolder() + L"QXT", 0), 0u) << temp;
  EXPECT_TRUE(temp.ends_with(L".tmp")) << temp;
  file.Close();
  // This file lies in the temporary folder and not in the scratch folder, so the test deletes it
  // itself, after closing it.
  DeleteFileW(temp.c_str());

  ASSERT_EQ(file.Open(folder_, kOpenNewTempInFolder), kFileOk);
  EXPECT_EQ(file.WideName().rfind(folder_ + L"\\QXT", 0), 0u) << file.WideName();

  ASSERT_EQ(file.Open(In(L"anything.txt"), kOpenNewTempBeside), kFileOk);
  EXPECT_EQ(file.WideName().rfind(folder_ + L"\\QXT", 0), 0u) << file.WideName();

  ASSERT_EQ(file.Open(L"reg", kOpenNewTempWithExtension), kFileOk);
  const std::wstring with_extension = file.WideName();
  EXPECT_TRUE(with_extension.ends_with(L".reg")) << with_extension;
  file.Close();
  DeleteFileW(with_extension.c_str());
}

TEST(DiskFileRequired, AFailureStopsTheProgramWithTheRequiredFileMessage) {
  // EXPECT_EXIT runs the block in a child process, because the failing open ends the program
  // instead of returning a code. The test process only sees the exit code and the text on standard
  // error.
  EXPECT_EXIT(
      {
        DiskFile file;
        file.Open(std::string("C:\\no-such-folder-qx\\x.txt"), kOpenExisting | kOpenRequired);
      },
      ::testing::ExitedWithCode(1), "Failed to open required file:");
}

TEST_F(DiskFileTest, WholeFileReadAndWrite) {
  // The old content shows that the output is emptied both for an empty file and after a failed
  // read.
  std::string out = "stale";
  EXPECT_EQ(ReadWholeFile(MakeFile(L"empty.txt"), out), kFileOk);
  EXPECT_TRUE(out.empty());
  out = "stale";
  EXPECT_EQ(ReadWholeFile(In(L"none.txt"), out), kFileNotFound);
  EXPECT_TRUE(out.empty());

  EXPECT_EQ(WriteWholeFile(std::wstring(), "x"), kFileBadName);
  // With kUpToNul the text ends at the embedded NUL, so 5 bytes are written.
  EXPECT_EQ(WriteWholeFile(In(L"w.txt"), "up to\0not this", kUpToNul), kFileOk);
  ASSERT_EQ(ReadWholeFile(In(L"w.txt"), out), kFileOk);
  EXPECT_EQ(out, "up to");
  // Two bytes replace five here. Without truncation the file would read "ab to".
  EXPECT_EQ(WriteWholeFile(In(L"w.txt"), std::string_view("ab")), kFileOk);  // truncates
  ASSERT_EQ(ReadWholeFile(In(L"w.txt"), out), kFileOk);
  EXPECT_EQ(out, "ab");
}

// Sizes the read allows but a 32-bit process cannot hold give code 16, also
// with the engine's out-of-memory stop in place (which must not end the run).
TEST_F(DiskFileTest, WholeFileTooLargeForMemoryGivesCode16) {
  const std::wstring path = In(L"huge.bin");
  {
    // The handle shares nothing, so the inner block has to close it before ReadWholeFile opens the
    // file.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end{};
    // This is 16 bytes below 2^31, so the size still fits a signed 32-bit count and the failure
    // has to come from the allocation.
    end.QuadPart = 0x7FFFFFF0;  // sparse on the host: no data is written
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
  }
  // The new-handler belongs to the whole process. It is saved here and put back before the checks,
  // so that later tests do not run with the engine's policy.
  const std::new_handler before = std::get_new_handler();
  InitOutOfMemoryPolicy();
  std::string out = "stale";
  const int code = ReadWholeFile(path, out);
  std::set_new_handler(before);
  EXPECT_EQ(code, kFileTooLarge);
  EXPECT_TRUE(out.empty());
  DeleteFileW(path.c_str());
}

TEST_F(DiskFileTest, WininitRenamesGoDirectlyAfterTheSectionHeader) {
  const std::wstring ini = MakeFile(L"wininit.ini", "[other]\r\nx=1");
  // The file has no rename section and no final line break, so the first call must add both before
  // its entry.
  ASSERT_TRUE(AddWininitRenameTo(ini, "NUL", "C:\\A.TXT"));
  ASSERT_TRUE(AddWininitRenameTo(ini, "C:\\DEST.DLL", "C:\\SRC.DLL"));
  std::string text;
  ASSERT_EQ(ReadWholeFile(ini, text), kFileOk);
  // The second call's entry stands above the first one, since each new entry goes straight after
  // the header. The destination is left of the equals sign and the source is right of it.
  EXPECT_EQ(text, "[other]\r\nx=1\r\n[rename]\r\nC:\\DEST.DLL=C:\\SRC.DLL\r\nNUL=C:\\A.TXT");

  // The header is matched without regard to case and keeps its own spelling, so no second section
  // appears.
  const std::wstring upper = MakeFile(L"upper.ini", "[RENAME]\r\nNUL=C:\\OLD.TXT\r\n");
  ASSERT_TRUE(AddWininitRenameTo(upper, "NUL", "C:\\NEW.TXT"));
  ASSERT_EQ(ReadWholeFile(upper, text), kFileOk);
  EXPECT_EQ(text, "[RENAME]\r\nNUL=C:\\NEW.TXT\r\nNUL=C:\\OLD.TXT\r\n");

  EXPECT_FALSE(AddWininitRenameTo(upper, "", "C:\\X"));
  EXPECT_FALSE(AddWininitRenameTo(upper, "NUL", ""));
}

}  // namespace
}  // namespace qx
