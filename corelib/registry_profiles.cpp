// The all-users registry operations: a "\HKAU\" path applied to the hive of
// every user profile that is loaded. Profiles whose hive is not loaded cannot
// be opened and are skipped.
#include "corelib/registry.h"

#include "corelib/registry_text.h"

#include <functional>

namespace qx {
namespace {

using registry_detail::StartsWithIgnoringCase;
using registry_detail::TrimTrailingBackslashes;

// Both backslashes belong to the prefix, so cutting it off leaves a subkey relative to a user's
// hive: "\HKAU\Software\Vendor\" becomes "Software\Vendor" once the trailing backslash is trimmed
// too.
constexpr std::wstring_view kAllUsersPrefix = L"\\HKAU\\";
constexpr REGSAM kHiveAccess = 0x20009;  // read control, query values, enumerate subkeys

// Case-sensitive. The size test comes first because the subtraction would wrap for a text shorter
// than the suffix.
bool EndsWith(const std::wstring& text, std::wstring_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The profile list of the machine; without it, the hives loaded under HKEY_USERS.
std::vector<std::wstring> UserProfiles() {
  // Either source yields names that can be opened directly under HKEY_USERS. The profile list also
  // names users whose hive is not loaded; ForAllUsers passes over those.
  std::vector<std::wstring> profiles;
  RegistryKey list;
  if (list.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", kRegOpenOnly,
                   KEY_READ) &&
      list.EnumerateSubkeys(profiles))
    return profiles;
  // A failed enumeration may already have added names, which must not mix with the fallback's.
  profiles.clear();
  RegistryKey users;
  std::vector<std::wstring> loaded;
  if (users.OpenKey(HKEY_USERS, {}, kRegOpenOnly, KEY_READ)) users.EnumerateSubkeys(loaded);
  for (std::wstring& name : loaded) {
    // The "_Classes" hives hold a user's class registrations and are no profiles of their own;
    // ".DEFAULT" belongs to the system account.
    if (_wcsicmp(name.c_str(), L".DEFAULT") != 0 && !EndsWith(name, L"_Classes")) profiles.push_back(std::move(name));
  }
  return profiles;
}

using HiveOperation = std::function<LSTATUS(HKEY hive, const std::wstring& subkey)>;

// One failing profile does not stop the others: the operation runs for each hive that opens, and
// the last failure decides the result. If profiles one and three succeed and two is denied, the
// result is false with ERROR_ACCESS_DENIED, yet one and three stay changed. With no hive opened
// the result is true.
bool ForAllUsers(std::wstring_view path, REGSAM access, const HiveOperation& operation) {
  if (!StartsWithIgnoringCase(path, kAllUsersPrefix)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  const std::wstring subkey(TrimTrailingBackslashes(path.substr(kAllUsersPrefix.size())));
  LSTATUS failure = ERROR_SUCCESS;
  for (const std::wstring& profile : UserProfiles()) {
    UniqueRegKey hive;
    if (RegOpenKeyExW(HKEY_USERS, profile.c_str(), 0, kHiveAccess | (access & kRegViewMask), hive.put()) !=
        ERROR_SUCCESS)
      continue;
    const LSTATUS status = operation(hive.get(), subkey);
    if (status != ERROR_SUCCESS) failure = status;
  }
  // Set after the loop, since later calls and the closing of handles may have altered the thread's
  // error; success leaves 0.
  SetLastError(DWORD(failure));
  return failure == ERROR_SUCCESS;
}

}  // namespace

// RegCreateKeyExW also opens a key that exists, so repeating the call succeeds.
bool RegistryKey::CreateKeyForAllUsers(std::wstring_view path, REGSAM access) {
  return ForAllUsers(path, access, [access](HKEY hive, const std::wstring& subkey) {
    UniqueRegKey key;
    return RegCreateKeyExW(hive, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.put(),
                           nullptr);
  });
}

bool RegistryKey::WriteValueForAllUsers(std::wstring_view path, std::wstring_view name, DWORD type, const void* data,
                                        DWORD size, REGSAM access, unsigned options) {
  const std::wstring value_name(name);
  // `access` must allow setting values, and querying them as well for kRegKeepExisting to notice
  // an existing value.
  return ForAllUsers(path, access, [&](HKEY hive, const std::wstring& subkey) -> LSTATUS {
    UniqueRegKey key;
    LSTATUS status = RegCreateKeyExW(hive, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                     key.put(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    if ((options & kRegKeepExisting) &&
        RegQueryValueExW(key.get(), value_name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      return ERROR_SUCCESS;
    // Empty is judged by the byte count alone: a wide text passed with its terminator has size 2
    // and is written. Deleting a value that is not there counts as that profile's failure.
    if ((options & kRegDeleteEmpty) && size == 0) return RegDeleteValueW(key.get(), value_name.c_str());
    return RegSetValueExW(key.get(), value_name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  });
}

bool RegistryKey::DeleteValueForAllUsers(std::wstring_view path, std::wstring_view name) {
  const std::wstring value_name(name);
  return ForAllUsers(path, 0, [&](HKEY hive, const std::wstring& subkey) -> LSTATUS {
    UniqueRegKey key;
    // Opened, never created: a profile without the key or the value makes the overall result
    // false, though the remaining profiles are still handled.
    const LSTATUS status = RegOpenKeyExW(hive, subkey.c_str(), 0, KEY_SET_VALUE, key.put());
    if (status != ERROR_SUCCESS) return status;
    return RegDeleteValueW(key.get(), value_name.c_str());
  });
}

bool RegistryKey::DeleteKeyForAllUsers(std::wstring_view path, REGSAM view, bool only_if_empty) {
  return ForAllUsers(path, view, [&](HKEY hive, const std::wstring& subkey) -> LSTATUS {
    return DeleteRegistryKey(hive, subkey, view, only_if_empty) ? ERROR_SUCCESS : LSTATUS(GetLastError());
  });
}

}  // namespace qx
