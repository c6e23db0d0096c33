// RegistryKey: the root table, the path syntax, the key stack, reads and writes.
//
// New keys are created with the default security of their parent in every
// case: granting every local user full access to keys an elevated installer
// creates (under HKEY_LOCAL_MACHINE above all) is a right nobody needs.
// kRegDefaultSecurity is still accepted, it simply names what always happens.
#include "corelib/registry.h"

#include "corelib/fatal.h"
#include "corelib/number_text.h"
#include "corelib/registry_text.h"
#include "corelib/system_info.h"

namespace qx {
namespace {

using registry_detail::StartsWithIgnoringCase;
using registry_detail::TrimTrailingBackslashes;

// One predefined root with its two spellings. FindRoot accepts both, OpenPath only the short one,
// and the long one begins the path text of an opened key.
struct RootName {
  HKEY key;
  const wchar_t* long_name;
  const wchar_t* short_name;
};

// In lookup order.
const RootName kRoots[] = {
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"HKLM"},
    {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"HKCU"},
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"HKCR"},
    {HKEY_USERS, L"HKEY_USERS", L"HKU"},
    {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG", L"HKCC"},
    {HKEY_DYN_DATA, L"HKEY_DYN_DATA", L"HKDD"},
};

// A handle that is not in the table gives an empty name, so the path text of a key opened under it
// starts with a backslash.
const wchar_t* RootLongName(HKEY root) {
  for (const RootName& r : kRoots) {
    if (r.key == root) return r.long_name;
  }
  return L"";
}

// The message box may change the last error, so it is saved before and put back after; callers
// still find the reason for the failure.
void ShowErrorBox(unsigned options) {
  if (!(options & kRegShowError)) return;
  const DWORD error = GetLastError();
  MessageBoxW(nullptr, SystemErrorText(error).c_str(), L"Registry Error", MB_OK | MB_ICONERROR);
  SetLastError(error);
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool Succeed() {
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Registry functions return their status instead of setting the last error. This copies it there,
// so that the methods can return a plain bool and leave the reason behind, ERROR_SUCCESS included.
bool Check(LSTATUS status) {
  SetLastError(DWORD(status));
  return status == ERROR_SUCCESS;
}

// Registry strings need not end in a zero; the result never has one.
template <class Char>
void StripTerminators(std::basic_string<Char>& text) {
  while (!text.empty() && text.back() == Char(0)) text.pop_back();
}

// kRegBinary wins when both type options are given.
DWORD StringType(unsigned options) {
  if (options & kRegBinary) return REG_BINARY;
  return (options & kRegExpandString) ? REG_EXPAND_SZ : REG_SZ;
}

LSTATUS DeleteKeyInView(HKEY parent, const wchar_t* subkey, REGSAM view) {
  using RegDeleteKeyExFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  // Looked up by name at run time and only once, because a direct import would keep the program
  // from loading on systems that lack the function.
  static const auto delete_ex = LookupFunction<RegDeleteKeyExFn>(L"advapi32.dll", "RegDeleteKeyExW");
  if (delete_ex) return delete_ex(parent, subkey, view, 0);
  return RegDeleteKeyW(parent, subkey);  // systems without views
}

// Deletes depth first, since the system refuses to delete a key that still has subkeys. A failure
// stops the work at once, and what was deleted before it stays deleted.
LSTATUS DeleteTree(HKEY parent, const std::wstring& subkey, REGSAM view) {
  UniqueRegKey key;
  LSTATUS status = RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_READ | DELETE | view, key.put());
  if (status != ERROR_SUCCESS) return status;
  for (;;) {
    // Key names have at most 255 characters, so 256 units hold one with its zero.
    wchar_t name[256];
    DWORD length = 256;
    // The index stays 0 because each deleted child moves the next one to the front; counting up
    // would skip every second child.
    status = RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    status = DeleteTree(key.get(), std::wstring(name, length), view);
    // Going on after a failure would find the same child at index 0 again and never end.
    if (status != ERROR_SUCCESS) return status;
  }
  // A deleted key disappears only when its last handle is closed, so this one is closed first;
  // otherwise the parent could still find a subkey.
  key.reset();
  return DeleteKeyInView(parent, subkey.c_str(), view);
}

}  // namespace

// Opens or, without kRegOpenOnly, creates a key below a root. The new key is built in a separate
// entry and handed to Adopt only at the end, so a failure leaves the current key and the stack as
// they were.
int RegistryKey::OpenKey(HKEY root, std::wstring_view subkey, unsigned options, REGSAM access) {
  if (!root) {
    SetLastError(ERROR_INVALID_HANDLE);
    ShowErrorBox(options);
    return kRegOpenFailed;
  }
  OpenEntry entry;
  entry.root = root;
  // Kept so that DeleteKeyTree later works in the same registry view as this key.
  entry.view = access & kRegViewMask;
  entry.path = std::wstring(RootLongName(root)) + L"\\";
  const std::wstring name(TrimTrailingBackslashes(subkey));
  bool created = false;
  // With an empty subkey nothing is opened: the entry carries just the root and its path text,
  // such as "HKEY_CURRENT_USER\".
  if (!name.empty()) {
    LSTATUS status;
    if (options & kRegOpenOnly) {
      status = RegOpenKeyExW(root, name.c_str(), 0, access, entry.key.put());
    } else {
      DWORD disposition = 0;
      status = RegCreateKeyExW(root, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                               entry.key.put(), &disposition);
      // RegCreateKeyExW also opens a key that exists; only the disposition tells the two cases
      // apart.
      created = disposition == REG_CREATED_NEW_KEY;
    }
    if (!Check(status)) {
      ShowErrorBox(options);
      return kRegOpenFailed;
    }
    entry.path += name + L"\\";
  }
  return Adopt(std::move(entry), options, created);
}

// Like OpenKey, but relative to the current key, whose root and path text the new entry continues:
// "Run" under "HKEY_CURRENT_USER\Software\" gives "HKEY_CURRENT_USER\Software\Run\".
int RegistryKey::OpenSubkey(std::wstring_view subkey, unsigned options, REGSAM access) {
  if (!RequireOpen()) {
    ShowErrorBox(options);
    return kRegOpenFailed;
  }
  OpenEntry entry;
  entry.root = current_.root;
  entry.view = access & kRegViewMask;
  const std::wstring name(TrimTrailingBackslashes(subkey));
  LSTATUS status;
  bool created = false;
  // An empty name opens the current key a second time, possibly with other access; there is
  // nothing to create then.
  if (options & kRegOpenOnly || name.empty()) {
    status = RegOpenKeyExW(Handle(), name.c_str(), 0, access, entry.key.put());
  } else {
    DWORD disposition = 0;
    status = RegCreateKeyExW(Handle(), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             entry.key.put(), &disposition);
    created = disposition == REG_CREATED_NEW_KEY;
  }
  if (!Check(status)) {
    ShowErrorBox(options);
    return kRegOpenFailed;
  }
  entry.path = current_.path + (name.empty() ? L"" : name + L"\\");
  return Adopt(std::move(entry), options, created);
}

// Takes paths that start with a backslash and a short root name: in "\HKLM\Software" the prefix
// "\HKLM\" has 6 units, and "Software" goes to OpenKey.
int RegistryKey::OpenPath(std::wstring_view path, unsigned options, REGSAM access) {
  for (const RootName& root : kRoots) {
    const std::wstring prefix = std::wstring(L"\\") + root.short_name + L"\\";
    if (StartsWithIgnoringCase(path, prefix)) return OpenKey(root.key, path.substr(prefix.size()), options, access);
  }
  for (const RootName& root : kRoots) {  // the root alone: "\HKLM"
    const std::wstring bare = std::wstring(L"\\") + root.short_name;
    // The lengths must agree, or "\HKLMX" would pass for the root "\HKLM".
    if (path.size() == bare.size() && StartsWithIgnoringCase(path, bare)) return OpenKey(root.key, {}, options, access);
  }
  SetLastError(ERROR_BAD_PATHNAME);
  ShowErrorBox(options);
  return kRegOpenFailed;
}

int RegistryKey::OpenPath(std::string_view path, unsigned options, REGSAM access) {
  return OpenPath(std::wstring_view(AnsiToWide(path)), options, access);
}

// Makes the entry current. The former key goes onto the stack for CloseKey to return to; with
// kRegNoPush it is replaced, and the stack stays as it is.
int RegistryKey::Adopt(OpenEntry entry, unsigned options, bool created) {
  if (!(options & kRegNoPush) && IsOpen()) stack_.push_back(std::move(current_));
  current_ = std::move(entry);
  SetLastError(ERROR_SUCCESS);
  return created ? kRegCreated : kRegOpenedExisting;
}

// Goes back to the key that was current before the last pushed open: after opening A and then B,
// the first call returns to A and the second leaves no key open.
void RegistryKey::CloseKey() {
  current_ = OpenEntry();
  if (stack_.empty()) return;
  current_ = std::move(stack_.back());
  stack_.pop_back();
}

void RegistryKey::CloseAll() {
  current_ = OpenEntry();
  stack_.clear();
}

bool RegistryKey::RequireOpen() const {
  if (IsOpen()) return true;
  return Fail(ERROR_INVALID_HANDLE);
}

// Returns the default on any failure, with the reason as last error; ERROR_SUCCESS there means
// that the text was really read, even if it is empty.
std::wstring RegistryKey::ReadString(std::wstring_view name, std::wstring_view default_value) const {
  if (!RequireOpen()) return std::wstring(default_value);
  const std::wstring value_name(name);
  std::wstring text(64, L'\0');
  for (;;) {
    // The size counts bytes, not units, and is set anew each round because the call overwrites it.
    DWORD type = 0, size = DWORD(text.size() * sizeof(wchar_t));
    const LSTATUS status = RegQueryValueExW(Handle(), value_name.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(text.data()), &size);
    if (status == ERROR_MORE_DATA) {
      // The size is now what the value needs: 200 bytes make 101 units. The loop asks again rather
      // than once, since the value may have grown meanwhile.
      text.resize(size / sizeof(wchar_t) + 1);
      continue;
    }
    if (!Check(status)) return std::wstring(default_value);
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      SetLastError(ERROR_INVALID_DATATYPE);
      return std::wstring(default_value);
    }
    // Cuts the buffer to what was read: "abc" stored with its zero is 8 bytes, so 4 units, and 3
    // after the terminator goes.
    text.resize(size / sizeof(wchar_t));
    StripTerminators(text);
    return text;
  }
}

// The same steps through the ANSI function, where one unit is one byte, so sizes need no
// conversion.
std::string RegistryKey::ReadString(std::string_view name, std::string_view default_value) const {
  if (!RequireOpen()) return std::string(default_value);
  const std::string value_name(name);
  std::string text(64, '\0');
  for (;;) {
    DWORD type = 0, size = DWORD(text.size());
    const LSTATUS status = RegQueryValueExA(Handle(), value_name.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(text.data()), &size);
    if (status == ERROR_MORE_DATA) {
      text.resize(size + 1);
      continue;
    }
    if (!Check(status)) return std::string(default_value);
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      SetLastError(ERROR_INVALID_DATATYPE);
      return std::string(default_value);
    }
    text.resize(size);
    StripTerminators(text);
    return text;
  }
}

DWORD RegistryKey::ReadNumber(std::wstring_view name, DWORD default_value) const {
  if (!RequireOpen()) return default_value;
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS status = RegQueryValueExW(Handle(), std::wstring(name).c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(&value), &size);
  // Data longer than 4 bytes does not fit and already fails here with ERROR_MORE_DATA.
  if (!Check(status)) return default_value;
  // Four bytes of another type, such as REG_BINARY, are refused too, as is a shorter REG_DWORD.
  if (type != REG_DWORD || size != sizeof value) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return default_value;
  }
  return value;
}

bool RegistryKey::ValueExists(std::wstring_view name) const {
  if (!RequireOpen()) return false;
  // Without data and size pointers the call only looks the name up, so a value of whatever type
  // counts.
  return Check(RegQueryValueExW(Handle(), std::wstring(name).c_str(), nullptr, nullptr, nullptr, nullptr));
}

bool RegistryKey::WriteValue(std::wstring_view name, DWORD type, const void* data, DWORD size, unsigned options) {
  if (!RequireOpen()) return false;
  // Keeping an existing value counts as success, though nothing is written.
  if ((options & kRegKeepExisting) && ValueExists(name)) return Succeed();
  return Check(RegSetValueExW(Handle(), std::wstring(name).c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

bool RegistryKey::WriteString(std::wstring_view name, std::wstring_view text, unsigned options) {
  if (!RequireOpen()) return false;
  // Tested before kRegDeleteEmpty: with both options an empty text does not delete an existing
  // value.
  if ((options & kRegKeepExisting) && ValueExists(name)) return Succeed();
  if ((options & kRegDeleteEmpty) && text.empty()) return DeleteValue(name);
  const DWORD type = StringType(options);
  const std::wstring data(text);
  // "ab" takes 3 units (6 bytes) as a string, but 2 units (4 bytes) as binary data.
  const size_t units = data.size() + (type == REG_BINARY ? 0 : 1);  // strings keep their zero
  // The options are used up by now, so 0 is passed and WriteValue does not look for an existing
  // value again.
  return WriteValue(name, type, data.c_str(), DWORD(units * sizeof(wchar_t)), 0);
}

bool RegistryKey::WriteString(std::string_view name, std::string_view text, unsigned options) {
  if (!RequireOpen()) return false;
  const std::string value_name(name);
  // Asks through the ANSI function because ValueExists takes a wide name.
  if ((options & kRegKeepExisting) &&
      RegQueryValueExA(Handle(), value_name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
    return Succeed();
  if ((options & kRegDeleteEmpty) && text.empty()) return DeleteValue(name);
  const DWORD type = StringType(options);
  const std::string data(text);
  const size_t size = data.size() + (type == REG_BINARY ? 0 : 1);
  return Check(RegSetValueExA(Handle(), value_name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                              DWORD(size)));
}

bool RegistryKey::WriteNumber(std::wstring_view name, DWORD value, unsigned options) {
  if (!RequireOpen()) return false;
  if ((options & kRegKeepExisting) && ValueExists(name)) return Succeed();
  // For numbers, zero is what kRegDeleteEmpty regards as empty.
  if ((options & kRegDeleteEmpty) && value == 0) return DeleteValue(name);
  return WriteValue(name, REG_DWORD, &value, sizeof value, 0);
}

// Stored as text of type REG_SZ; with no options an existing value is replaced.
bool RegistryKey::WriteReal(std::wstring_view name, double value) {
  return WriteString(name, std::wstring_view(RealNumberTextW(value, -1)), 0);
}

// Picks the writer by the kind of value. Numbers become REG_DWORD, everything else goes through
// WriteString as text, so the string type options apply to dates and reals as well.
bool RegistryKey::WriteTyped(std::wstring_view name, const TypedValue& value, unsigned options) {
  using Kind = TypedValue::Kind;
  auto date_text = [&value](std::string_view code) {
    // A time alone needs only a valid time, the other two kinds a valid date. An unusable one
    // gives an empty text, which kRegDeleteEmpty turns into a deletion.
    const bool usable = value.kind == Kind::kTime ? value.date.TimeValid() : value.date.DateValid();
    return usable ? AnsiToWide(value.date.Format(code)) : std::wstring();
  };
  switch (value.kind) {
    case Kind::kNumber: return WriteNumber(name, DWORD(value.number), options);
    case Kind::kText: return WriteString(name, std::wstring_view(AnsiToWide(value.text)), options & ~kRegWide);
    case Kind::kWideText: return WriteString(name, std::wstring_view(value.wide_text), options);
    case Kind::kReal: {
      // The text of zero is not empty, so WriteString would not recognize it; an empty text is
      // passed instead.
      const bool empty = (options & kRegDeleteEmpty) && value.real == 0;  // zero counts as empty
      return WriteString(name, std::wstring_view(empty ? std::wstring() : RealNumberTextW(value.real, -1)), options);
    }
    case Kind::kDate: return WriteString(name, std::wstring_view(date_text("m/d/yy")), options);
    case Kind::kTime: return WriteString(name, std::wstring_view(date_text("HH:ii:ss")), options);
    case Kind::kDateTime: return WriteString(name, std::wstring_view(date_text("m/d/yy HH:ii:ss")), options);
  }
  // Reached only when the kind is none of those above.
  return Fail(ERROR_INVALID_PARAMETER);
}

bool RegistryKey::DeleteValue(std::wstring_view name) {
  if (!RequireOpen()) return false;
  return Check(RegDeleteValueW(Handle(), std::wstring(name).c_str()));
}

bool RegistryKey::DeleteValue(std::string_view name) {
  if (!RequireOpen()) return false;
  return Check(RegDeleteValueA(Handle(), std::string(name).c_str()));
}

bool RegistryKey::DeleteKeyTree(std::wstring_view subkey) {
  if (!RequireOpen()) return false;
  const std::wstring name(TrimTrailingBackslashes(subkey));
  if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);  // never the current key itself
  // Uses the view the current key was opened with, so the 32-bit and 64-bit trees are not mixed
  // up.
  return Check(DeleteTree(Handle(), name, current_.view));
}

// Deletes a key below a root without a RegistryKey object, either with its whole tree or, with
// only_if_empty, just when it holds neither subkeys nor values.
bool DeleteRegistryKey(HKEY root, std::wstring_view subkey, REGSAM view, bool only_if_empty) {
  const std::wstring name(TrimTrailingBackslashes(subkey));
  if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);  // never a root
  view &= kRegViewMask;
  if (!only_if_empty) return Check(DeleteTree(root, name, view));
  UniqueRegKey key;
  LSTATUS status = RegOpenKeyExW(root, name.c_str(), 0, KEY_READ | view, key.put());
  if (status != ERROR_SUCCESS) return Check(status);
  DWORD subkeys = 0, values = 0;
  status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return Check(status);
  // The system itself refuses only keys with subkeys and would delete one with values, so both
  // counts are checked.
  if (subkeys || values) return Fail(ERROR_DIR_NOT_EMPTY);
  key.reset();
  return Check(DeleteKeyInView(root, name.c_str(), view));
}

// Appends to names without clearing it; after a failure midway the names found so far remain.
bool RegistryKey::EnumerateSubkeys(std::vector<std::wstring>& names) const {
  if (!RequireOpen()) return false;
  DWORD max_length = 0;
  LSTATUS status = RegQueryInfoKeyW(Handle(), nullptr, nullptr, nullptr, nullptr, &max_length, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr);
  if (!Check(status)) return false;
  // The reported maximum leaves out the terminating zero.
  std::wstring name(max_length + 1, L'\0');
  for (DWORD index = 0;; ++index) {
    // Set anew each round, since the call replaces the buffer size with the length of the name.
    DWORD length = DWORD(name.size());
    status = RegEnumKeyExW(Handle(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return Succeed();
    if (status == ERROR_MORE_DATA) {  // a key added meanwhile with a longer name
      name.resize(name.size() * 2);
      // Cancels the loop's increment so that the same index is asked again; at index 0 the
      // unsigned value wraps around and comes back to 0.
      --index;
      continue;
    }
    if (!Check(status)) return false;
    names.emplace_back(name.data(), length);
  }
}

// Expects no backslash in front, unlike OpenPath, but one after the root name: "HKLM\Software"
// gives offset 5, while "HKLM" alone gives null. Without a match rest_offset is not written.
HKEY RegistryKey::FindRoot(std::wstring_view text, size_t* rest_offset) {
  for (const RootName& root : kRoots) {
    for (const wchar_t* name : {root.long_name, root.short_name}) {
      const std::wstring prefix = std::wstring(name) + L"\\";
      if (StartsWithIgnoringCase(text, prefix)) {
        if (rest_offset) *rest_offset = prefix.size();
        return root.key;
      }
    }
  }
  return nullptr;
}

HKEY RegistryKey::FindRoot(std::string_view text, size_t* rest_offset) {
  const std::wstring wide(text.begin(), text.end());  // root names are ASCII; offsets stay the same
  return FindRoot(std::wstring_view(wide), rest_offset);
}

// The last backslash separates key and value: "\HKCU\Software\X\Name" writes "Name" in
// "\HKCU\Software\X". A path that ends in a backslash writes the key's default value.
bool RegistryKey::WriteValueAtPath(std::wstring_view path, std::wstring_view text, unsigned options) {
  const size_t split = path.rfind(L'\\');
  if (split == std::wstring_view::npos) return Fail(ERROR_BAD_PATHNAME);
  RegistryKey key;
  // Only kRegShowError reaches the opening, so a missing key is created; the other options apply
  // to the value.
  if (!key.OpenPath(path.substr(0, split), options & kRegShowError, 0x2000F)) return false;
  return key.WriteString(path.substr(split + 1), text, options | kRegWide);
}

bool RegistryKey::WriteValueAtPath(std::string_view path, std::string_view text, unsigned options) {
  const size_t split = path.rfind('\\');
  if (split == std::string_view::npos) return Fail(ERROR_BAD_PATHNAME);
  RegistryKey key;
  if (!key.OpenPath(path.substr(0, split), options & kRegShowError, 0x2000F)) return false;
  return key.WriteString(path.substr(split + 1), text, options & ~kRegWide);
}

// Key path and value name are joined as they are, so the path must bring its own trailing
// backslash.
std::wstring RequiredKeyMessage(std::wstring_view program, std::wstring_view key_path, std::wstring_view value_name) {
  std::wstring text = L"The following registry key is required by ";
  text += program;
  text += L", but is invalid or does not exist:\n\n";
  text += key_path;
  text += value_name;
  text +=
      L"\n\nIf you have tried moving this program to a different computer by copying files, this will not work.  "
      L"This program must be reinstalled.";
  return text;
}

void FatalRequiredKey(std::wstring_view program, std::wstring_view key_path, std::wstring_view value_name) {
  // Passed as an argument, not as the format, so that a percent sign in a name is not taken for a
  // placeholder.
  FatalErrorW(L"%ls", RequiredKeyMessage(program, key_path, value_name).c_str());
}

}  // namespace qx
