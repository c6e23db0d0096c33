#include "uninstall/conditional_deletion.h"

#include "corelib/code_page.h"
#include "corelib/date_time.h"
#include "corelib/file_enum.h"
#include "corelib/file_ops.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "payload/installer_config.h"
#include "run/corruption_failure.h"
#include "run/install_folders.h"
#include "run/run_state.h"
#include "run/running_log.h"

#include <cstdlib>

namespace tess {
namespace {

// The corrupt-installer stop for a rule whose date is no date.
constexpr int kBadDeletionDate = 65;

constexpr int kDateEqual = 1, kDateOnOrAfter = 2, kDateOnOrBefore = 3;
constexpr int kSizeEqual = 4, kSizeAtLeast = 5, kSizeAtMost = 6;

bool ReadFacts(const std::wstring& path, FileFacts& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  facts.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  facts.modified = data.ftLastWriteTime;
  return true;
}

std::wstring ErrorText(DWORD error) { return qx::SystemErrorText(error); }

}  // namespace

ConditionResult TestDeletionCondition(const tformat::FileDeletion& rule, const FileFacts& file) {
  const int condition = int8_t(rule.Condition);
  switch (condition) {
    case kDateEqual:
    case kDateOnOrAfter:
    case kDateOnOrBefore: {
      const qx::DateTime wanted = qx::DateTime::Parse(std::string_view(rule.Value));
      if (!wanted.DateValid()) return ConditionResult::kBadDate;
      const qx::DateTime modified = qx::DateTime::FromFileTime(file.modified, false);
      const int order = wanted.TimeValid() ? qx::DateTime::Compare(modified, wanted)
                                           : qx::DateTime::CompareDate(modified, wanted);
      const bool holds = condition == kDateEqual ? order == 0 : condition == kDateOnOrAfter ? order >= 0 : order <= 0;
      return holds ? ConditionResult::kHolds : ConditionResult::kFails;
    }
    case kSizeEqual:
    case kSizeAtLeast:
    case kSizeAtMost: {
      const int64_t wanted = std::strtoll(rule.Value.c_str(), nullptr, 10);
      const int64_t size = int64_t(file.size);
      const bool holds = condition == kSizeEqual ? size == wanted : condition == kSizeAtLeast ? size >= wanted
                                                                                              : size <= wanted;
      return holds ? ConditionResult::kHolds : ConditionResult::kFails;
    }
    default:
      return ConditionResult::kHolds;
  }
}

bool ConditionalDeletionPass(bool installing, DeletionScopeCheck scope_check) {
  const uint8_t mask = installing ? kDeletionAtInstall : kDeletionAtUninstallation;
  std::vector<tformat::FileDeletion>& rules = MutableConfig().FileDeletions;
  bool deferred = false;
  bool logged = false;
  for (size_t i = 0; i < rules.size();) {
    const tformat::FileDeletion rule = rules[i];
    bool applied = false;
    bool pending = false;  // a match stays without a restart-time deletion
    if (rule.Flags & mask) {
      std::wstring pattern = qx::FromNarrowPath(rule.Path);
      ExpandRunVariables(pattern);
      qx::ResolvePath(pattern, Folders().install_dir);
      qx::FileEnumeration matches;
      qx::EnumerateFiles(pattern, 0, matches);
      for (const std::wstring& path : matches.paths) {
        if (scope_check && !scope_check(path)) continue;
        FileFacts facts;
        if (!ReadFacts(path, facts)) continue;
        const ConditionResult condition = TestDeletionCondition(rule, facts);
        if (condition == ConditionResult::kBadDate) CorruptionFailure(kBadDeletionDate);
        if (condition == ConditionResult::kFails) continue;
        logged = true;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
          SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                               FILE_ATTRIBUTE_SYSTEM));
        DWORD error = 0;
        if (!(rule.Flags & kDeletionOnlyAtRestart)) {
          if (qx::DeleteFile(path, qx::kDeleteKeepAttributes)) {
            if (installing) LogWide(L"Deleted file: " + path + L"\r\n");
            else applied = true;
            continue;
          }
          error = GetLastError();
        }
        if (!(rule.Flags & (kDeletionOnlyAtRestart | kDeletionAtRestartOnFailure))) {
          if (installing) LogWide(L"Failed to delete file \"" + path + L"\": " + ErrorText(error) + L"\r\n");
          pending = true;
          continue;
        }
        if (installing) {
          const bool only_at_restart = rule.Flags & kDeletionOnlyAtRestart;
          LogWide(L"File \"" + path + L"\" will be deleted after rebooting" +
                  (only_at_restart ? std::wstring(L".") : L": " + ErrorText(error)) + L"\r\n");
        }
        if (qx::DeleteFile(path, qx::kDeleteAtRestart | qx::kDeleteKeepAttributes)) {
          deferred = true;
          if (installing) CurrentRun().restart_needed = true;
          else applied = true;
        } else if (!installing) {
          pending = true;
        } else {
          ErrorLog() += "Failed to register \"" + qx::ToNarrowPath(path) + "\" for deletion: " +
                        qx::SystemErrorTextA(GetLastError()) + "\r\n";
        }
      }
    }
    if (applied && !pending && !installing) rules.erase(rules.begin() + std::ptrdiff_t(i));
    else ++i;
  }
  if (installing && logged) LogText("\r\n");
  return deferred;
}

}  // namespace tess
