/*
 * Pins down how the numbers in a file record are interpreted: the overwrite mode held in the
 * flags, the traits that belong to a kind, and which optional fields a record has. Inputs include
 * values that name no kind and unrelated flag bits, because both must give a defined answer.
 */
#include "format/file_record.h"

#include <gtest/gtest.h>

#include "format/archive.h"

namespace tformat {
namespace {

TEST(OverwriteModeOf, EveryValueOfTheThreeBits) {
  // Indexed by the three-bit field, which sits at bits 2 to 4 of the flags. Different fields can
  // share a mode: 1 and 5 both mean kNever, and 0, 6 and 7 all mean kAlways.
  const OverwriteMode expected[8] = {OverwriteMode::kAlways,      OverwriteMode::kNever,
                                     OverwriteMode::kExistingOnly, OverwriteMode::kMissingOnly,
                                     OverwriteMode::kUnlessNewer, OverwriteMode::kNever,
                                     OverwriteMode::kAlways,      OverwriteMode::kAlways};
  for (uint32_t field = 0; field < 8; ++field) {
    // The other flag bits do not take part.
    EXPECT_EQ(OverwriteModeOf(field << 2), expected[field]) << field;
    // 0xFFFFFFE3 is every bit except 0x1C, the three bits under test.
    EXPECT_EQ(OverwriteModeOf((field << 2) | 0xFFFFFFE3u), expected[field]) << field;
  }
  // The enumerator equals its bits in place: field 4 shifted left by 2 is 0x10.
  EXPECT_EQ(uint32_t(OverwriteMode::kUnlessNewer), 0x10u);
}

TEST(KindTraits, ValuesThatNameNoKindHaveNoFolder) {
  // 2 and 3 are gaps between valid kinds, while the others lie past the last one; both sorts must
  // get the same neutral traits.
  for (uint32_t kind : {2u, 3u, 13u, 100u, 0xFFFFFFFFu}) {
    const FileKindTraits& t = KindTraits(kind);
    EXPECT_EQ(t.folder, KindFolder::kNone) << kind;
    EXPECT_EQ(t.removal, KindRemoval::kNever) << kind;
    EXPECT_EQ(t.test, KindTest::kNone) << kind;
    EXPECT_EQ(t.handling, KindHandling::kNone) << kind;
  }
  // The reverse check: below kFileKindCount, only the two gaps may lack a folder.
  for (uint32_t kind = 0; kind < kFileKindCount; ++kind) {
    EXPECT_EQ(KindTraits(kind).folder == KindFolder::kNone, kind == 2 || kind == 3) << kind;
  }
}

// One expected row of the traits table. The rows are filled by position, so the order of these
// members matters. Handling is not among them and is not compared for valid kinds.
struct KindCase {
  FileKind kind;
  KindFolder folder;
  KindRemoval removal;
  KindTest test;
  KindSharing sharing;
  char mark;
};

class KindTraitsTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTraitsTest, FolderRemovalTestAndSharing) {
  const KindCase& c = GetParam();
  // The kind goes in as the enumerator here, whereas the test above passes plain numbers.
  const FileKindTraits& t = KindTraits(c.kind);
  EXPECT_EQ(t.folder, c.folder) << uint32_t(c.kind);
  EXPECT_EQ(t.removal, c.removal) << uint32_t(c.kind);
  EXPECT_EQ(t.test, c.test) << uint32_t(c.kind);
  EXPECT_EQ(t.sharing, c.sharing) << uint32_t(c.kind);
  EXPECT_EQ(t.shared_mark, c.mark) << uint32_t(c.kind);
}

using F = KindFolder;
using R = KindRemoval;
using T = KindTest;
using S = KindSharing;

// A mark of '\0' stands for none; kShared and kDriver, for instance, have none. The cast on 0xA9
// is needed because 169 does not fit a signed char and brace initialisation rejects narrowing.
INSTANTIATE_TEST_SUITE_P(
    Table, KindTraitsTest,
    ::testing::Values(KindCase{FileKind::kProduct, F::kInstallation, R::kAlways, T::kNone, S::kNone, '\0'},
                      KindCase{FileKind::kShared, F::kShared, R::kOnRemovableMedia, T::kDate, S::kOffRemovableMedia, '\0'},
                      KindCase{FileKind::kFont, F::kFonts, R::kNever, T::kDate, S::kNone, '\0'},
                      KindCase{FileKind::kStartup, F::kInstallation, R::kAlways, T::kNone, S::kNone, '\0'},
                      KindCase{FileKind::kSystem, F::kSystem, R::kNever, T::kVersionAndDate, S::kAlways, ' '},
                      KindCase{FileKind::kServer, F::kSystem, R::kNever, T::kVersionAndDate, S::kOffRemovableMedia, '^'},
                      KindCase{FileKind::kTypeLibrary, F::kSystem, R::kNever, T::kVersionAndDate, S::kAlways,
                               char(0xA9)},
                      KindCase{FileKind::kNewerOnly, F::kInstallation, R::kAlways, T::kVersionAndDate, S::kNone, '\0'},
                      KindCase{FileKind::kDriver, F::kInstallation, R::kAlways, T::kNone, S::kNone, '\0'},
                      KindCase{FileKind::kPackage, F::kInstallation, R::kAlways, T::kNone, S::kNone, '\0'},
                      KindCase{FileKind::kControlPanel, F::kInstallation, R::kAlways, T::kNone, S::kNone, '\0'}));

TEST(InstallFile, OptionalFieldsFollowTheKindAndFlags) {
  InstallFile r;
  // Runs one step past the last kind, so a number that names no kind is shown to have no UI level.
  for (uint32_t kind = 0; kind <= kFileKindCount; ++kind) {
    r.Kind = kind;
    EXPECT_EQ(r.HasUiLevel(), kind == uint32_t(FileKind::kPackage)) << kind;
  }
  // None of these values contains a shortcut bit, and 0x1C is the whole overwrite field. Either
  // shortcut bit alone must be enough for an icon, whatever else is set.
  for (uint32_t flags : {0x00u, 0x1Cu, 0x20u, 0x40u, 0x80u}) {
    r.Flags = flags;
    EXPECT_FALSE(r.HasIcon()) << flags;
    r.Flags = flags | kRecordDesktopShortcut;
    EXPECT_TRUE(r.HasIcon()) << flags;
    r.Flags = flags | kRecordStartMenuShortcut;
    EXPECT_TRUE(r.HasIcon()) << flags;
  }
}

}  // namespace
}  // namespace tformat
