// The conditional deletion rules: files matched by a path pattern are
// deleted when their modification date or size meets the rule, at once or at
// the next restart. The installer applies the rules marked for installation
// before it copies the product's files; the uninstaller applies those marked
// for uninstallation after it deleted them, and writes back what is pending.
#pragma once

#include "corelib/win.h"
#include "format/config_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

inline constexpr uint8_t kDeletionOnlyAtRestart = 0x1;
inline constexpr uint8_t kDeletionAtRestartOnFailure = 0x2;
inline constexpr uint8_t kDeletionAtInstall = 0x4;
inline constexpr uint8_t kDeletionAtUninstallation = 0x8;

// A file's facts the conditions test: size and modification time (UTC).
struct FileFacts {
  uint64_t size = 0;
  FILETIME modified{};
};

enum class ConditionResult { kHolds, kFails, kBadDate };

// Whether `rule`'s condition holds for a file; kBadDate for a date condition
// whose value is no date.
ConditionResult TestDeletionCondition(const tformat::FileDeletion& rule, const FileFacts& file);

// Applies the rules of Config().FileDeletions for this mode. Installing:
// install-log lines, the run's restart flag, failures to register a
// restart-time deletion in the error log. Uninstalling: applied rules leave
// the list (so Uninstall.DAT keeps only what is pending), nothing is
// reported, and a match outside `scope_check` is never touched. Returns
// whether a deletion was put off to the next restart.
using DeletionScopeCheck = bool (*)(std::wstring_view path);
bool ConditionalDeletionPass(bool installing, DeletionScopeCheck scope_check = nullptr);

}  // namespace tess
