/*
 * Edits the text of a PATH value and writes it back to the registry. EditSystemPath opens the
 * machine's environment key and hands it to EditPathValue, which reads the value, lets
 * PathWithFolder or PathWithoutFolder work out the new text, and writes only when it gets one
 * back. Those two touch nothing but strings. The outcome travels back as a PathEdit, and only
 * kChanged leads to the broadcast.
 */
#include "corelib/system_path.h"

#include "corelib/handles.h"
#include "corelib/path.h"

#include <vector>

namespace qx {
namespace {

// The longest PATH read, in UTF-16 units.
constexpr size_t kMaxPathValueUnits = 4096;
// In a broadcast this limit counts for each window separately, so several slow windows can add up
// to more than five seconds.
constexpr DWORD kBroadcastTimeoutMs = 5000;

// Position of `needle` in `text` ignoring case, or npos.
size_t FindIgnoringCase(std::wstring_view text, std::wstring_view needle) {
  if (needle.empty() || needle.size() > text.size()) return std::wstring_view::npos;
  for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
    if (CompareStringOrdinal(text.data() + at, int(needle.size()), needle.data(), int(needle.size()), TRUE) ==
        CSTR_EQUAL)
      return at;
  }
  return std::wstring_view::npos;
}

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view tail) {
  // The size test has to precede the subtraction, which would wrap around for a tail longer than
  // the text.
  return !tail.empty() && tail.size() <= text.size() &&
         CompareStringOrdinal(text.data() + text.size() - tail.size(), int(tail.size()), tail.data(), int(tail.size()),
                              TRUE) == CSTR_EQUAL;
}

bool ReadPath(HKEY key, std::wstring& out) {
  std::vector<wchar_t> buffer(kMaxPathValueUnits + 1, L'\0');
  DWORD type = 0;
  DWORD size = DWORD(kMaxPathValueUnits * sizeof(wchar_t));
  // A value longer than the buffer makes the query fail, so it is left alone rather than cut short
  // and written back.
  if (RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The size comes back in bytes, and a stored string may or may not include its terminating NUL,
  // hence the trimming that follows.
  out.assign(buffer.data(), size / sizeof(wchar_t));
  while (!out.empty() && out.back() == L'\0') out.pop_back();
  return !out.empty();
}

}  // namespace

std::optional<std::wstring> PathWithFolder(std::wstring_view path, std::wstring_view folder) {
  const std::wstring with_separator = std::wstring(folder) + L";";
  if (FindIgnoringCase(path, with_separator) != std::wstring_view::npos || EndsWithIgnoringCase(path, folder))
    return std::nullopt;
  std::wstring result(path);
  // "C:\A" and "C:\A;" both become "C:\A;C:\B" when C:\B is added; an empty path becomes the
  // folder alone.
  if (!result.empty() && result.back() != L';') result += L';';
  return result += folder;
}

std::optional<std::wstring> PathWithoutFolder(std::wstring_view path, std::wstring_view folder) {
  std::wstring result(path);
  const std::wstring with_separator = std::wstring(folder) + L";";
  if (const size_t at = FindIgnoringCase(path, with_separator); at != std::wstring_view::npos) {
    result.erase(at, with_separator.size());
    return result;
  }
  if (!EndsWithIgnoringCase(path, folder)) return std::nullopt;
  result.resize(path.size() - folder.size());
  // Removing C:\B from "C:\A;C:\B" first leaves "C:\A;", then "C:\A".
  if (!result.empty() && result.back() == L';') result.pop_back();
  return result;
}

std::wstring PathFolderFor(std::wstring_view configured, std::wstring_view install_dir) {
  if (configured.empty()) return std::wstring(install_dir);
  if (IsAbsolutePath(configured)) return std::wstring(configured);
  return JoinPath(install_dir, configured);
}

PathEdit EditPathValue(HKEY key, bool add, std::wstring_view folder) {
  std::wstring path;
  if (!ReadPath(key, path)) return PathEdit::kNoValue;
  const std::optional<std::wstring> edited = add ? PathWithFolder(path, folder) : PathWithoutFolder(path, folder);
  if (!edited) return PathEdit::kUnchanged;
  // Registry strings are stored with their NUL, so it is counted here.
  const DWORD bytes = DWORD((edited->size() + 1) * sizeof(wchar_t));
  if (RegSetValueExW(key, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(edited->c_str()), bytes) !=
      ERROR_SUCCESS)
    return PathEdit::kWriteFailed;
  return PathEdit::kChanged;
}

PathEdit EditSystemPath(bool add, std::wstring_view folder) {
  UniqueRegKey key;
  HKEY opened = nullptr;
  // Read, write, create subkeys, enumerate: open only, never created.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, 0, 0x2000F, &opened) != ERROR_SUCCESS)
    return PathEdit::kNoValue;
  key.reset(opened);
  const PathEdit result = EditPathValue(key.get(), add, folder);
  if (result == PathEdit::kChanged) {
    // Running shells pick up the new PATH without a restart.
    DWORD_PTR ignored = 0;
    // The reply does not affect the result: the value is already written by now.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &ignored);
  }
  return result;
}

}  // namespace qx
