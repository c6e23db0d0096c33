/*
 * Decides whether a typed folder can become the installation folder. AcceptChosenFolder first
 * takes the verdict of FolderRefusal, which asks nothing and creates nothing, then puts the
 * questions about space and about the folder, and creates the folder last. The order counts: the
 * syntax is checked before the drive, and the drive must be present before its kind and its volume
 * are queried. A false result sends the user back to the folder page.
 */
#include "wizard/folder_validation.h"

#include "corelib/code_page.h"
#include "corelib/drives.h"
#include "corelib/folders.h"
#include "corelib/number_text.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/message_boxes.h"
#include "run/previous_installation.h"
#include "run/run_settings.h"
#include "wizard/required_space.h"

#include <algorithm>
#include <cwctype>

namespace tess {
namespace {

bool HasDriveLetter(const std::wstring& folder) {
  return folder.size() >= 2 && folder[1] == L':' && std::iswalpha(folder[0]);
}

wchar_t DriveLetter(const std::wstring& folder) { return wchar_t(std::towupper(folder[0])); }

std::wstring DriveRoot(const std::wstring& folder) { return folder.substr(0, 2) + L"\\"; }

// Stops at three units so that "C:\" stays a root, while "C:\Apps\" becomes "C:\Apps".
std::wstring TrimmedOfBackslashes(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// A 32-bit engine sees the 32-bit folder as "Program Files"; the 64-bit one
// comes from the environment the system gives it.
std::wstring ProgramFiles64() {
  wchar_t value[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"ProgramW6432", value, MAX_PATH);
  // The call returns 0 for a missing variable and the needed size for a value that does not fit;
  // both cases take the fallback.
  if (n > 0 && n < MAX_PATH) return value;
  return ProgramFilesFolder(FolderKind::k64Bit);
}

bool IsReadOnlyVolume(const std::wstring& root) {
  DWORD flags = 0;
  // A volume that cannot be queried does not count as read-only.
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
  return flags & FILE_READ_ONLY_VOLUME;
}

std::wstring Size(uint64_t bytes) { return qx::AnsiToWide(qx::ByteSizeText(int64_t(bytes))); }

// Returns false in any case, so a caller can show the message and refuse in one statement.
bool Refuse(const std::optional<std::wstring>& message) {
  if (message) ShowErrorBox(*message);
  return false;
}

}  // namespace

bool IsBareDriveRoot(const std::wstring& folder) {
  return HasDriveLetter(folder) && (folder.size() == 2 || (folder.size() == 3 && folder[2] == L'\\'));
}

std::optional<std::wstring> ProgramFilesFolderItself(const std::wstring& folder) {
  const std::wstring typed = TrimmedOfBackslashes(folder);
  for (const std::wstring& candidate : {ProgramFilesFolder(FolderKind::k32Bit), ProgramFiles64()}) {
    // Returns the system's spelling of the folder, not the typed one, for use in the message. An
    // empty candidate is skipped.
    if (!candidate.empty() && qx::EqualsIgnoringCase(typed, TrimmedOfBackslashes(candidate))) return candidate;
  }
  return std::nullopt;
}

std::optional<std::wstring> FolderRefusal(const std::wstring& folder) {
  using namespace tformat;
  const uint32_t high = Config().ProductFlagsHigh;
  // "C:" is no path of its own, but it is refused as a drive's root below.
  const bool syntax_ok = IsBareDriveRoot(folder) ||
                         (qx::IsAbsolutePath(folder) && !qx::HasIllegalPathCharacters(folder.substr(2), qx::kFullPath) &&
                          folder.find(L':', 2) == std::wstring::npos);
  // The character and colon checks begin at index 2, past "C:" or the leading "\\", so "C:\a:b"
  // fails at its second colon.
  if (!syntax_ok) return FormatProductText(L"%s\r\n\r\n%s", {GetString(kStrInvalidFolder), folder});
  const bool lettered = HasDriveLetter(folder);
  if (lettered && !qx::DrivePresent(DriveRoot(folder)))
    return FormatProductText(GetString(kStrDriveUnavailable), {DriveLetter(folder)});
  // A path without a drive letter keeps code 0. That is why the test for code 0 further down also
  // asks for a letter.
  const int code = lettered ? qx::DriveCode(DriveRoot(folder)) : 0;
  // Catches both forms of a network folder: "\\server\share" by its start and a mapped drive by
  // its code.
  if ((high & kHighRefuseNetworkFolders) && (folder.rfind(L"\\\\", 0) == 0 || (code & qx::kDriveNetwork)))
    return GetString(kStrNetworkFolder);
  if (IsBareDriveRoot(folder)) return GetString(kStrDriveRoot);
  if (const auto program_files = ProgramFilesFolderItself(folder))
    return FormatProductText(GetString(kStrProgramFilesFolder), {*program_files});
  if (lettered && (code == 0 || IsReadOnlyVolume(DriveRoot(folder))))
    return FormatProductText(GetString(kStrDriveUnusable), {DriveLetter(folder)});
  if ((high & kHighRefuseRemovableDrives) && qx::IsRemovableMediaCode(code))
    return FormatProductText(GetString(kStrDriveUnusable), {DriveLetter(folder)});
  if ((Payload().product_flags2 & kFlags2RefuseNonAsciiFolder) &&
      std::any_of(folder.begin(), folder.end(), [](wchar_t c) { return c > 127; }))
    return GetString(kStrNonAsciiFolder);
  return std::nullopt;
}

bool AcceptChosenFolder(const std::wstring& typed) {
  using namespace tformat;
  // No message here: the page simply comes again.
  if (typed.empty()) return false;
  if (const auto refusal = FolderRefusal(typed)) return Refuse(refusal);
  if (!Previous().folder_exists && !Settings().automatic_mode && HasDriveLetter(typed)) {
    const uint64_t required = RequiredSpace(typed);
    const int64_t free = qx::DriveFreeSpace(DriveRoot(typed));
    // A negative figure means that the free space is unknown, and no question is asked. With 300
    // MB required and 200 MB free the user is asked, and may still go on.
    if (free >= 0 && uint64_t(free) < required) {
      const std::wstring question =
          FormatProductText(GetString(kStrFreeSpace), {Size(required), DriveLetter(typed), Size(uint64_t(free))});
      if (!AskQuestion(question, GetString(kStrQuestionCaption))) return false;
    }
  }
  if (Config().ProductFlagsLow & kLowConfirmFolder) {
    const StringId text = qx::FolderExists(typed) ? kStrFolderExists : kStrFolderMissing;
    if (!AskQuestion(FormatProductText(GetString(text), {typed}), GetString(kStrChooseFolderTitle))) return false;
  }
  if (!qx::FolderExists(typed) && !qx::CreateFolderChain(typed)) {
    // Saved at once, because the calls that build the message could overwrite the thread's last
    // error.
    const DWORD error = GetLastError();
    return Refuse(GetString(kStrFolderNotCreated) + L"\r\n" + typed + L"\r\n\r\n" + qx::SystemErrorText(error));
  }
  wchar_t full[MAX_PATH] = {};
  const DWORD n = GetFullPathNameW(typed.c_str(), MAX_PATH, full, nullptr);
  // On success n leaves out the terminator, otherwise it is the size needed, so a full path of 260
  // units or more is refused. Only the length matters; the expanded path is not kept.
  if (n == 0 || n >= MAX_PATH) return Refuse(FormatProductText(GetString(kStrFolderNameUnusable), {typed}));
  return true;
}

}  // namespace tess
