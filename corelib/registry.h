// The registry through the program's path syntax ("\HKLM\Software\Vendor"):
// one class with a stack of open keys, typed writes with option bits, the
// all-users operations over the loaded profiles and type-library registration.
//
// Every operation reports success by its result and leaves the system error
// code as the thread's last error; none raises.
#pragma once

#include "corelib/date_time.h"
#include "corelib/handles.h"
#include "corelib/win.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Open options.
inline constexpr unsigned kRegNoPush = 0x01;          // the previous key is closed, not stacked
inline constexpr unsigned kRegShowError = 0x10;       // failure shows a "Registry Error" box
inline constexpr unsigned kRegOpenOnly = 0x40;        // never create
inline constexpr unsigned kRegDefaultSecurity = 0x800;  // accepted; new keys always get the parent's default security

// Value-write options.
inline constexpr unsigned kRegDeleteEmpty = 0x08;   // empty text or zero number deletes the value
inline constexpr unsigned kRegBinary = 0x80;
inline constexpr unsigned kRegExpandString = 0x100;
inline constexpr unsigned kRegWide = 0x1000;        // UTF-16 text (the wide overloads imply it)
inline constexpr unsigned kRegKeepExisting = 0x8000;  // an existing value is left as it is

// View bits of an access mask.
inline constexpr REGSAM kRegViewMask = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// Results of the open operations.
inline constexpr int kRegOpenFailed = 0;
inline constexpr int kRegOpenedExisting = 1;
inline constexpr int kRegCreated = 2;

// A value with its kind, for WriteTyped.
struct TypedValue {
  enum class Kind { kNumber, kText, kWideText, kReal, kDate, kTime, kDateTime };
  Kind kind = Kind::kNumber;
  int32_t number = 0;
  double real = 0;
  std::string text;
  std::wstring wide_text;
  DateTime date;
};

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() = default;  // the owners close the current and stacked keys

  // kRegOpenFailed, kRegOpenedExisting or kRegCreated; the key becomes current.
  int OpenKey(HKEY root, std::wstring_view subkey, unsigned options, REGSAM access);
  int OpenPath(std::wstring_view path, unsigned options, REGSAM access);
  int OpenPath(std::string_view path, unsigned options, REGSAM access);
  int OpenSubkey(std::wstring_view subkey, unsigned options, REGSAM access);
  void CloseKey();
  void CloseAll();

  HKEY Handle() const { return current_.key.get() ? current_.key.get() : current_.root; }
  bool IsOpen() const { return current_.root != nullptr; }
  // The root's long name, a backslash, the subkey and a closing backslash.
  const std::wstring& Path() const { return current_.path; }

  std::string ReadString(std::string_view name, std::string_view default_value) const;
  std::wstring ReadString(std::wstring_view name, std::wstring_view default_value) const;
  DWORD ReadNumber(std::wstring_view name, DWORD default_value) const;
  bool ValueExists(std::wstring_view name) const;

  // The 8-bit forms use the ANSI interface (names from the ANSI code page).
  bool WriteString(std::string_view name, std::string_view text, unsigned options = 0);
  bool WriteString(std::wstring_view name, std::wstring_view text, unsigned options = kRegWide);
  bool WriteNumber(std::wstring_view name, DWORD value, unsigned options = 0);
  bool WriteReal(std::wstring_view name, double value);
  bool WriteTyped(std::wstring_view name, const TypedValue& value, unsigned options = 0);
  // Raw bytes of any registry type; honours kRegKeepExisting.
  bool WriteValue(std::wstring_view name, DWORD type, const void* data, DWORD size, unsigned options = 0);

  bool DeleteValue(std::string_view name);
  bool DeleteValue(std::wstring_view name);
  // The subkey of the current key with everything below it, in the current key's view.
  bool DeleteKeyTree(std::wstring_view subkey);
  bool EnumerateSubkeys(std::vector<std::wstring>& names) const;

  // Paths beginning with "\HKAU\", applied to every loaded user profile.
  static bool CreateKeyForAllUsers(std::wstring_view path, REGSAM access);
  static bool WriteValueForAllUsers(std::wstring_view path, std::wstring_view name, DWORD type, const void* data,
                                    DWORD size, REGSAM access, unsigned options);
  static bool DeleteValueForAllUsers(std::wstring_view path, std::wstring_view name);
  static bool DeleteKeyForAllUsers(std::wstring_view path, REGSAM view, bool only_if_empty);

  // The last path component is the value name; the key is opened or created
  // with access 0x2000F.
  static bool WriteValueAtPath(std::wstring_view path, std::wstring_view text, unsigned options);
  static bool WriteValueAtPath(std::string_view path, std::string_view text, unsigned options);

  // A long or short root name followed by a backslash at the start of text;
  // null when none. *rest_offset receives where the subkey begins.
  static HKEY FindRoot(std::wstring_view text, size_t* rest_offset = nullptr);
  static HKEY FindRoot(std::string_view text, size_t* rest_offset = nullptr);

  static bool RegisterTypeLibrary(std::wstring_view file);
  static bool UnregisterTypeLibrary(std::wstring_view file);

 private:
  struct OpenEntry {
    HKEY root = nullptr;  // the predefined root the key lies under
    UniqueRegKey key;     // empty when the root itself is open
    std::wstring path;
    REGSAM view = 0;
  };

  bool RequireOpen() const;
  int Adopt(OpenEntry entry, unsigned options, bool created);

  OpenEntry current_;
  std::vector<OpenEntry> stack_;
};

// Deletes `subkey` of `root` in `view` (KEY_WOW64_* bits or 0): with
// everything below it, or with `only_if_empty` only when it holds neither
// subkeys nor values. A missing key is a failure (ERROR_FILE_NOT_FOUND).
bool DeleteRegistryKey(HKEY root, std::wstring_view subkey, REGSAM view, bool only_if_empty);

// The fatal message for a key a program cannot run without.
std::wstring RequiredKeyMessage(std::wstring_view program, std::wstring_view key_path, std::wstring_view value_name);
[[noreturn]] void FatalRequiredKey(std::wstring_view program, std::wstring_view key_path, std::wstring_view value_name);

}  // namespace qx
