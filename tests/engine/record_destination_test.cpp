/*
 * Tests how a stored file record is turned into the path it is installed to, along with a mark,
 * create_folder, that goes with the path. Record builds a record and decodes its names, Folders
 * supplies fixed base folders, and ResolveDestination combines the two. The base folder depends on
 * the record's kind, its flags, an optional destination and whether the target is removable media.
 * A record for which no folder can be found yields a corruption code instead.
 */
#include "engine/record_destination.h"

#include <gtest/gtest.h>

#include "format/corruption.h"

namespace tess {
namespace {

// Uses made-up folders so that the expected paths are the same on any machine; nothing is read
// from the disk.
DestinationFolders Folders(bool removable = false, std::wstring shared_subfolder = {}) {
  DestinationFolders f;
  f.install_dir = L"C:\\App";
  f.shared_dir = L"C:\\Common\\Vendor";
  f.uninstall_dir = L"C:\\App\\uninst";
  f.fonts_dir = L"C:\\Windows\\Fonts";
  f.system_dir = L"C:\\Windows\\System32";
  f.removable_media = removable;
  f.shared_subfolder = std::move(shared_subfolder);
  // Stands in for the real variable expansion: it replaces the first %InstallDir% and returns
  // other text unchanged, so "%InstallDir%\out\" becomes "C:\App\out\".
  f.expand = [](std::wstring_view text) {
    std::wstring t(text);
    const std::wstring var = L"%InstallDir%";
    if (const size_t at = t.find(var); at != std::wstring::npos) t.replace(at, var.size(), L"C:\\App");
    return t;
  };
  return f;
}

DecodedRecord Record(const char* name, uint32_t kind, std::u16string destination = {}, uint32_t flags = 0) {
  DecodedRecord r;
  r.stored.Name = name;
  r.stored.Kind = kind;
  r.stored.Destination = std::move(destination);
  r.stored.Flags = flags;
  // Must come after the stored fields are set, since the decoded name and destination are worked
  // out from them.
  r.DecodeNames();
  return r;
}

// One row of the table: the record and media type going in, the path and mark expected back. The
// text in what is printed with a failed check to tell the rows apart.
struct DestinationCase {
  const char* what;
  DecodedRecord record;
  bool removable_media;
  std::wstring path;
  bool create_folder;
};

class ResolveDestinationTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(ResolveDestinationTest, PicksTheFolderAndTheMark) {
  const DestinationCase& c = GetParam();
  // A shared subfolder is passed for every row, yet no expected path contains it: kind 1 still
  // resolves directly below C:\Common\Vendor.
  const RecordDestination d = ResolveDestination(c.record, Folders(c.removable_media, L"Shared"));
  EXPECT_EQ(d.corruption, 0) << c.what;
  EXPECT_EQ(d.path, c.path) << c.what;
  EXPECT_EQ(d.create_folder, c.create_folder) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveDestinationTest,
    ::testing::Values(
        DestinationCase{"kind 0 below the installation directory", Record("bin\\a.exe", 0), false,
                        L"C:\\App\\bin\\a.exe", true},
        DestinationCase{"kind 1 in the shared folder, no mark", Record("sub\\s.dll", 1), false,
                        L"C:\\Common\\Vendor\\sub\\s.dll", false},
        DestinationCase{"kind 4 in the fonts folder", Record("f.ttf", 4), false, L"C:\\Windows\\Fonts\\f.ttf", false},
        DestinationCase{"kinds 6 to 8 in the system folder", Record("x.dll", 7), false,
                        L"C:\\Windows\\System32\\x.dll", false},
        DestinationCase{"uninstall data folder takes the file name only", Record("deep\\u.txt", 0, {}, 0x40), false,
                        L"C:\\App\\uninst\\u.txt", false},
        DestinationCase{"a bare new name renames in the installation directory", Record("docs\\readme.txt", 6, u"readme2.txt"),
                        false, L"C:\\App\\readme2.txt", true},
        DestinationCase{"a bare new name of kind 1 lands in the shared folder", Record("s.dll", 1, u"t.dll"), false,
                        L"C:\\Common\\Vendor\\t.dll", true},
        DestinationCase{"a trailing backslash receives the file name", Record("x\\e.txt", 0, u"%InstallDir%\\out\\"),
                        false, L"C:\\App\\out\\e.txt", true},
        DestinationCase{"a doubled trailing backslash behaves the same", Record("x\\e.txt", 0, u"%InstallDir%\\out\\\\"),
                        false, L"C:\\App\\out\\e.txt", true},
        DestinationCase{"a relative destination of kind 2", Record("k.bin", 2, u"keep\\k.bin"), false,
                        L"C:\\App\\keep\\k.bin", true},
        DestinationCase{"removable media drop an absolute shared destination", Record("s.dll", 1, u"C:\\Elsewhere\\s.dll"),
                        true, L"C:\\Common\\Vendor\\s.dll", false},
        DestinationCase{"removable media drop a destination with a variable", Record("s.dll", 1, u"%InstallDir%\\x\\s.dll"),
                        true, L"C:\\Common\\Vendor\\s.dll", false},
        DestinationCase{"removable media keep a relative subfolder destination", Record("s.dll", 1, u"lib\\s.dll"),
                        true, L"C:\\Common\\Vendor\\lib\\s.dll", true}));

TEST(DecodedRecord, NewNameReplacesTheRecordName) {
  const DecodedRecord record = Record("docs\\readme.txt", 0, u"readme2.txt");
  // The new name replaces the complete stored name, folder part included, so docs does not survive
  // in either field.
  EXPECT_EQ(record.name, L"readme2.txt");
  EXPECT_EQ(record.destination, L"readme2.txt");
}

TEST(DecodedRecord, NamesAreDecodedFromTheNarrowPathForm) {
  // "|" and UTF-8: the form the builder stores for names beyond ASCII.
  const DecodedRecord record = Record("|d\xC3\xA9j\xC3\xA0\\vu.txt", 0);
  EXPECT_EQ(record.name, L"d\u00E9j\u00E0\\vu.txt");
  // The path is built from the decoded name, so neither the bar nor raw UTF-8 bytes may show up in
  // it.
  EXPECT_EQ(ResolveDestination(record, Folders()).path, L"C:\\App\\d\u00E9j\u00E0\\vu.txt");
}

TEST(ResolveDestination, KindsWithoutAFolderAreCorruption110) {
  // Kind 2 does resolve in the table above, where the record brings a relative destination; here
  // it has none, so nothing tells where the file belongs.
  for (uint32_t kind : {2u, 3u, 13u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ResolveDestination(Record("a", kind), Folders()).corruption, tformat::kKindWithoutFolder) << kind;
    // Pins the number itself, so that renumbering the constant is noticed.
    EXPECT_EQ(tformat::kKindWithoutFolder, 110);
    // With flag 0x40 the uninstall folder is used whatever the kind, so the same kinds are no
    // longer an error.
    EXPECT_EQ(ResolveDestination(Record("a", kind, {}, 0x40), Folders()).corruption, 0) << kind;
  }
}

}  // namespace
}  // namespace tess
