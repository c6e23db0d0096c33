// The vocabulary of a file record's kind, flags and attributes words: one
// name for each value, and what each kind means for the installation. The
// builder writes these values, the engine acts on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tformat {

// Flags word.
inline constexpr uint32_t kRecordDesktopShortcut = 0x01;    // kind 0
inline constexpr uint32_t kRecordStartMenuShortcut = 0x02;  // kind 0
inline constexpr uint32_t kRecordShortcutFlags = kRecordDesktopShortcut | kRecordStartMenuShortcut;
inline constexpr uint32_t kRecordOverwriteField = 0x1C;     // three bits, OverwriteMode
// No removal entry; the shared-file entry gets the never-delete mark, the
// file's shortcuts no removal entry.
inline constexpr uint32_t kRecordPermanent = 0x20;
inline constexpr uint32_t kRecordToUninstallFolder = 0x40;  // destination: the uninstall data folder
inline constexpr uint32_t kRecordRemovePackage = 0x80;      // kind 11: removed at uninstallation

// Attributes word: the Windows attribute bits to set after writing.
inline constexpr uint32_t kRecordReadOnly = 0x1;
inline constexpr uint32_t kRecordHidden = 0x2;
inline constexpr uint32_t kRecordSystem = 0x4;
inline constexpr uint32_t kRecordArchive = 0x20;
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
// Read-only, hidden, system, archive, temporary, offline: the bits a record may set.
inline constexpr uint32_t kSettableAttributes = 0x1127;

// The overwrite field (flags AND kRecordOverwriteField).
enum class OverwriteMode : uint32_t {
  kAlways = 0x00,
  kNever = 0x04,         // skipped without a log line
  kExistingOnly = 0x08,  // only over an existing file
  kMissingOnly = 0x0C,   // only where no file exists
  kUnlessNewer = 0x10,   // not over a file whose date is later
};

// The three stored bits have eight values: 0x14 is also "never", 0x18 and
// 0x1C are "always".
constexpr OverwriteMode OverwriteModeOf(uint32_t flags) {
  constexpr std::array<OverwriteMode, 8> kByField = {
      OverwriteMode::kAlways,      OverwriteMode::kNever,      OverwriteMode::kExistingOnly,
      OverwriteMode::kMissingOnly, OverwriteMode::kUnlessNewer, OverwriteMode::kNever,
      OverwriteMode::kAlways,      OverwriteMode::kAlways};
  return kByField[(flags & kRecordOverwriteField) >> 2];
}

// Kind word. 2, 3 and values above 12 name no kind: such a record needs an
// explicit destination or kRecordToUninstallFolder.
enum class FileKind : uint32_t {
  kProduct = 0,
  kShared = 1,  // reference-counted, in the shared folder
  kFont = 4,
  kStartup = 5,  // a product file with a shortcut in the startup folder
  kSystem = 6,   // reference-counted, never removed
  kServer = 7,   // self-registering
  kTypeLibrary = 8,
  kNewerOnly = 9,  // replaced only when its version and date are newer
  kDriver = 10,    // driver package information file
  kPackage = 11,   // installer package, installed after writing
  kControlPanel = 12,
};
inline constexpr size_t kFileKindCount = 13;  // kind values 0 to 12

// The folder a kind's files go to without an explicit destination.
enum class KindFolder : uint8_t { kNone, kInstallation, kShared, kFonts, kSystem };

// When the kind's files get removal entries.
enum class KindRemoval : uint8_t { kNever, kAlways, kOnRemovableMedia };

// The test that decides over an existing file beyond the overwrite mode.
enum class KindTest : uint8_t {
  kNone,
  kDate,            // replaced unless the existing file is at least as new
  kVersionAndDate,  // both the version text and the date must be newer
};

// The shared-file list (reference counts).
enum class KindSharing : uint8_t { kNone, kAlways, kOffRemovableMedia };

// What the later steps do with the file.
enum class KindHandling : uint8_t {
  kNone,
  kServer,       // server list, before the overwrite decision
  kTypeLibrary,  // type-library list, before the overwrite decision
  kFont,         // font list (unless permanent); registered after writing
  kDriver,       // driver list after writing
  kPackage,      // installed after writing
  kApplet,       // registered after writing, also when deferred to restart
};

enum class KindShortcut : uint8_t { kNone, kOnRequest, kStartup };  // kOnRequest: flags 0x01, 0x02

// Marks appended to a shared-file entry (one at most).
inline constexpr char kSharedMarkNeverDelete = ' ';
inline constexpr char kSharedMarkServer = '^';
inline constexpr char kSharedMarkTypeLibrary = char(0xA9);

struct FileKindTraits {
  KindFolder folder = KindFolder::kNone;  // kNone: the kind is not valid
  KindRemoval removal = KindRemoval::kNever;
  KindTest test = KindTest::kNone;
  KindSharing sharing = KindSharing::kNone;
  char shared_mark = '\0';  // appended to the shared-file entry unless permanent; '\0': none
  KindHandling handling = KindHandling::kNone;
  KindShortcut shortcut = KindShortcut::kNone;
  bool ui_level_stored = false;  // the record carries the package's user-interface level
};

namespace file_record_detail {

constexpr std::array<FileKindTraits, kFileKindCount> MakeKindTraits() {
  using F = KindFolder;
  using R = KindRemoval;
  using T = KindTest;
  using S = KindSharing;
  using H = KindHandling;
  std::array<FileKindTraits, kFileKindCount> t{};
  auto at = [&t](FileKind kind) -> FileKindTraits& { return t[size_t(kind)]; };
  at(FileKind::kProduct) = {.folder = F::kInstallation, .removal = R::kAlways, .shortcut = KindShortcut::kOnRequest};
  at(FileKind::kShared) = {.folder = F::kShared, .removal = R::kOnRemovableMedia, .test = T::kDate,
                           .sharing = S::kOffRemovableMedia};
  at(FileKind::kFont) = {.folder = F::kFonts, .test = T::kDate, .handling = H::kFont};
  at(FileKind::kStartup) = {.folder = F::kInstallation, .removal = R::kAlways, .shortcut = KindShortcut::kStartup};
  at(FileKind::kSystem) = {.folder = F::kSystem, .test = T::kVersionAndDate, .sharing = S::kAlways,
                           .shared_mark = kSharedMarkNeverDelete};
  at(FileKind::kServer) = {.folder = F::kSystem, .test = T::kVersionAndDate, .sharing = S::kOffRemovableMedia,
                           .shared_mark = kSharedMarkServer, .handling = H::kServer};
  at(FileKind::kTypeLibrary) = {.folder = F::kSystem, .test = T::kVersionAndDate, .sharing = S::kAlways,
                                .shared_mark = kSharedMarkTypeLibrary, .handling = H::kTypeLibrary};
  at(FileKind::kNewerOnly) = {.folder = F::kInstallation, .removal = R::kAlways, .test = T::kVersionAndDate};
  at(FileKind::kDriver) = {.folder = F::kInstallation, .removal = R::kAlways, .handling = H::kDriver};
  at(FileKind::kPackage) = {.folder = F::kInstallation, .removal = R::kAlways, .handling = H::kPackage,
                            .ui_level_stored = true};
  at(FileKind::kControlPanel) = {.folder = F::kInstallation, .removal = R::kAlways, .handling = H::kApplet};
  return t;
}

inline constexpr std::array<FileKindTraits, kFileKindCount> kKindTraits = MakeKindTraits();
inline constexpr FileKindTraits kNoKind{};

}  // namespace file_record_detail

// What the stored kind value means; a value that names no kind has folder kNone.
constexpr const FileKindTraits& KindTraits(uint32_t kind) {
  return kind < kFileKindCount ? file_record_detail::kKindTraits[kind] : file_record_detail::kNoKind;
}
constexpr const FileKindTraits& KindTraits(FileKind kind) { return KindTraits(uint32_t(kind)); }

constexpr bool IsKind(uint32_t stored, FileKind kind) { return stored == uint32_t(kind); }

}  // namespace tformat
