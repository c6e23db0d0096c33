/*
 * Opens a System Restore point for an installation and closes it later, as completed or as
 * cancelled. Beginning stores the sequence number that Windows returns, and committing hands it
 * back to the same system function, so the two must run in that order in one process. Zero means
 * that no point is open and makes a commit do nothing. A failed start is logged and raises no
 * error to the caller.
 */
#include "engine/restore_point.h"

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "run/cancel_cleanup.h"
#include "run/progress.h"
#include "run/running_log.h"

#include <objbase.h>
#include <srrestoreptapi.h>

#include <cwchar>

namespace tess {
namespace {

// The service is disabled: System Restore is switched off.
constexpr DWORD kServiceDisabled = 1058;

using SetRestorePointFn = BOOL(WINAPI*)(RESTOREPOINTINFOW*, STATEMGRSTATUS*);

struct RestoreState {
  int64_t sequence = 0;
  bool wanted = false;  // cleared when beginning failed: no commit follows
};

RestoreState& State() {
  static RestoreState state;
  return state;
}

// System messages end in a line break, which would split the log line.
std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

bool InitializeComSecurity(std::wstring& error) {
  // The first call in the process fixes these settings; a later one gets RPC_E_TOO_LATE, so a
  // second begin still gets past this step.
  const HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                          RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  // Already set for this process counts as set.
  if (SUCCEEDED(hr) || hr == RPC_E_TOO_LATE) return true;
  error = L"Failed to initialize COM security: " + Trimmed(qx::HResultText(hr));
  return false;
}

// The library stays loaded for the commit; looked up in the system folder by
// full path only.
SetRestorePointFn RestoreFunction(std::wstring& error) {
  static qx::UniqueLibrary library;
  static std::wstring loaded;
  // A changed library name forces a reload. After a failed load the handle is empty, so the next
  // call tries again.
  if (!library || loaded != RestoreLibraryName()) {
    library.reset(LoadLibraryW(qx::JoinPath(SystemFolder(), RestoreLibraryName()).c_str()));
    loaded = RestoreLibraryName();
    if (!library) {
      error = L"System Restore is not present.";
      return nullptr;
    }
  }
  auto function = reinterpret_cast<SetRestorePointFn>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "SRSetRestorePointW")));
  if (!function) error = L"SRSetRestorePointW is not present.";
  return function;
}

}  // namespace

std::wstring& RestoreLibraryName() {
  static std::wstring name = L"srclient.dll";
  return name;
}

int64_t OpenRestorePoint() { return State().sequence; }

bool BeginRestorePoint(const std::wstring& description, std::wstring& error) {
  if (!InitializeComSecurity(error)) return false;
  const SetRestorePointFn set_restore_point = RestoreFunction(error);
  if (!set_restore_point) return false;
  RESTOREPOINTINFOW info{};
  info.dwEventType = BEGIN_SYSTEM_CHANGE;
  info.dwRestorePtType = APPLICATION_INSTALL;
  info.llSequenceNumber = 0;
  // At most MAX_DESC_W - 1 units are copied into the zeroed structure, so a longer description is
  // cut and still ends in a null.
  wcsncpy(info.szDescription, description.c_str(), MAX_DESC_W - 1);
  STATEMGRSTATUS status{};
  // The function's result decides, not the status.
  if (set_restore_point(&info, &status)) {
    State().sequence = status.llSequenceNumber;
    return true;
  }
  if (status.nStatus == kServiceDisabled) {
    error = L"System Restore is turned off.";
  } else {
    error = L"Failed, code " + std::to_wstring(status.nStatus) + L": " + Trimmed(qx::SystemErrorText(status.nStatus));
  }
  return false;
}

bool CommitRestorePoint(bool cancelled) {
  RestoreState& state = State();
  if (state.sequence == 0) return true;
  std::wstring ignored;
  const SetRestorePointFn set_restore_point = RestoreFunction(ignored);
  if (!set_restore_point) return false;
  RESTOREPOINTINFOW info{};
  info.dwEventType = END_SYSTEM_CHANGE;
  info.dwRestorePtType = cancelled ? CANCELLED_OPERATION : APPLICATION_INSTALL;
  info.llSequenceNumber = state.sequence;
  STATEMGRSTATUS status{};
  // Cleared before the call, so that a second commit, such as one from the cancel cleanup, cannot
  // end the same point twice, even if this one fails.
  state.sequence = 0;
  return set_restore_point(&info, &status) != FALSE;
}

void BeginInstallationRestorePoint() {
  State().wanted = Payload().product_flags2 & tformat::kFlags2RestorePoint;
  if (!State().wanted) return;
  ShowStatusString(tformat::kStrStatusRestorePoint);
  LogText("Creating restore point...");
  std::wstring description = Wide(Config().DisplayName);
  if (!Config().DisplayVersion.empty()) description += L" " + qx::AnsiToWide(Config().DisplayVersion);
  std::wstring error;
  if (BeginRestorePoint(description, error)) {
    LogText("OK\r\n");
    // From here on a cancel ends the open point as CANCELLED_OPERATION.
    SetCancelCleanup([] { CommitRestorePoint(true); });
    return;
  }
  LogWide(L"FAILED\r\n" + error + L"\r\n\r\n");
  State().wanted = false;
}

void CommitInstallationRestorePoint() {
  // Taken away before the commit: from here on a cancel must not mark the point as a cancelled
  // operation.
  SetCancelCleanup(nullptr);
  if (!CommitRestorePoint() && State().wanted) LogText("Failed to commit restore point.\r\n");
}

}  // namespace tess
