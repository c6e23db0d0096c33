/*
 * Compares what ArchiveWindow and ArchiveData give for a file on disk with the same bytes held in
 * memory. The fixture writes bytes_ to a file and opens it; a test then picks a base and a size
 * inside the file, so archive offset n corresponds to bytes_[base + n]. Views, a checksum through
 * one window object and checksums on several threads are checked this way. The last test covers
 * the failure callback.
 */
#include "engine/archive_window.h"

#include <gtest/gtest.h>

#include "engine/archive_data.h"
#include "format/checksum.h"
#include "tests/corelib/file_test_support.h"

namespace tess {
namespace {

// Holds -1 until the callback runs, a value no archive size can have.
int64_t g_failed_size = -1;
void RecordFailure(int64_t size, int64_t) { g_failed_size = size; }

class ArchiveWindowTest : public qx::testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // Two windows and a bit, so that views cross a window's end.
    bytes_.resize(2 * ArchiveWindow::kWindowSize + 70001);
    uint32_t x = 12345;
    // A fixed seed gives the same bytes in each run. The top byte is used because the low bits of
    // such a generator repeat after a short period, which could hide a view that is shifted.
    for (auto& b : bytes_) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    path_ = MakeFile(L"setup.bin", std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    file_.reset(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file_);
  }
  void TearDown() override {
    // The handle was opened without FILE_SHARE_DELETE, so the file could not be deleted while it
    // is open.
    file_.reset();
    ScratchFolderTest::TearDown();
  }

  std::vector<uint8_t> bytes_;
  std::wstring path_;
  qx::UniqueHandle file_;
};

TEST_F(ArchiveWindowTest, ViewsShowTheFileBytesWhereverTheyFall) {
  // An archive that starts off the allocation granularity and has an odd length.
  const uint64_t base = 5003;
  const uint64_t size = bytes_.size() - base - 7;
  ArchiveWindow window(file_.get(), base, size, RecordFailure);
  ASSERT_EQ(window.Size(), size);
  const uint64_t w = ArchiveWindow::kWindowSize;
  struct Case {
    uint64_t offset;
    // With base 5003, the second view covers file offsets w - 3 to w + 6 and so crosses a window's
    // end. The fourth and the last are longer than one window: the last has w + 64991 bytes.
    size_t length;
  } cases[] = {{0, 8}, {w - base - 3, 10}, {w - base + 100, 8}, {100, size_t(w) + 10}, {0, 1},
               {size - 8, 8}, {size - 1, 1}, {w, size_t(size - w)}};
  for (const auto& c : cases) {
    const auto view = window.View(c.offset, c.length);
    // Must come before the comparison, since std::equal over an empty view would succeed.
    ASSERT_EQ(view.size(), c.length) << c.offset;
    EXPECT_TRUE(std::equal(view.begin(), view.end(), bytes_.begin() + std::ptrdiff_t(base + c.offset)))
        << c.offset << " " << c.length;
  }
}

TEST_F(ArchiveWindowTest, ChecksumOverWindowsIsTheWholeChecksum) {
  for (const uint64_t tail : {0, 1, 2, 3}) {
    const uint64_t base = 4096 + tail;
    // The start moves up by one byte and the length drops by two, from 2 * kWindowSize + 65905 to
    // 65899 past the two windows. The length stays odd, so the archive never ends on a whole word.
    const uint64_t size = bytes_.size() - base - tail;
    ArchiveWindow window(file_.get(), base, size, RecordFailure);
    EXPECT_EQ(ArchiveChecksum(window), tformat::ConfigChecksum(bytes_.data() + base, size_t(size))) << tail;
  }
}

// Parts summed on several threads, each through windows of its own, add up
// to the same checksum, whatever the archive's last partial word.
TEST_F(ArchiveWindowTest, ChecksumOnSeveralThreadsIsTheWholeChecksum) {
  for (const uint64_t tail : {0, 1, 2, 3}) {
    const uint64_t base = 4096 + tail;
    const uint64_t size = bytes_.size() - base - tail;
    const ArchiveData archive = ArchiveData::FromFile(file_.get(), base, size, RecordFailure);
    const uint32_t whole = tformat::ConfigChecksum(bytes_.data() + base, size_t(size));
    for (const unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(archive.Checksum(threads), whole) << tail << " " << threads;
  }
}

TEST_F(ArchiveWindowTest, AFileThatCannotBeMappedIsAReadFailure) {
  g_failed_size = -1;
  ArchiveWindow window(INVALID_HANDLE_VALUE, 0, 100, RecordFailure);
  EXPECT_TRUE(window.View(0, 8).empty());
  // The callback is given the archive's size of 100, not the 8 bytes that were asked for.
  EXPECT_EQ(g_failed_size, 100);
}

}  // namespace
}  // namespace tess
