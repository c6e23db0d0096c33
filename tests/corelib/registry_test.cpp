/*
 * Drives RegistryKey against the live registry and uses plain Win32 calls as a second opinion on
 * what it stored. Each RegistryTest works below a key of its own under HKCU, which the fixture
 * names beforehand and deletes afterwards. Opening a key stacks the one before it and CloseKey
 * returns to that, so which key a read or write reaches depends on the earlier calls. Failures are
 * judged by GetLastError, which must be read before another call can change it. The 64-bit view
 * test and the type library test write outside the fixture's key and remove their own traces.
 */
#include "corelib/registry.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <oleauto.h>

#include <string>

namespace qx {
namespace {

// Joins process id, tick count and a counter, for example 4711-123456-1. The process id separates
// test programs running side by side, and the counter separates calls within one process that fall
// into the same tick.
std::wstring UniqueName() {
  static unsigned counter = 0;
  wchar_t buffer[64];
  swprintf(buffer, 64, L"%lu-%lu-%u", GetCurrentProcessId(), GetTickCount(), ++counter);
  return buffer;
}

// Each test works below its own key HKCU\Software\TessarineTest\<unique>,
// removed afterwards with the system's own tree deletion.
class RegistryTest : public ::testing::Test {
 protected:
  // Prepares the same place in three forms: the bare name, the subkey for calls that take a root
  // handle, and the path with a leading backslash and root name that OpenPath expects. The key
  // itself is not created here; tests that need it do so.
  void SetUp() override {
    name_ = UniqueName();
    subkey_ = L"Software\\TessarineTest\\" + name_;
    path_ = L"\\HKCU\\" + subkey_;
  }
  void TearDown() override {
    // The shared parent stays: removing it could race with tests running beside this one.
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
  }

  // Opens without creating, so the check cannot bring about the key it asks for. Any failure to
  // open counts as absent, a denied access included. The view argument takes KEY_WOW64_64KEY or
  // KEY_WOW64_32KEY to look into one particular view.
  bool KeyExists(const std::wstring& subkey, REGSAM view = 0, HKEY root = HKEY_CURRENT_USER) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  DWORD ValueType(const std::wstring& subkey, const wchar_t* name) const {
    // A missing value is reported as REG_NONE. RRF_NOEXPAND makes the call report an expandable
    // string as it is stored instead of expanding it.
    DWORD type = REG_NONE;
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, nullptr) !=
        ERROR_SUCCESS)
      return REG_NONE;
    return type;
  }

  std::wstring name_, subkey_, path_;
};

TEST_F(RegistryTest, RootAloneOpensTheRootItself) {
  RegistryKey key;
  EXPECT_EQ(key.OpenPath(std::wstring_view(L"\\HKLM"), kRegOpenOnly, KEY_READ), kRegOpenedExisting);
  // A path that names only a root yields the predefined handle itself, and Path spells out the
  // long root name with a closing backslash.
  EXPECT_EQ(key.Handle(), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(key.Path(), L"HKEY_LOCAL_MACHINE\\");
  std::vector<std::wstring> names;
  EXPECT_TRUE(key.EnumerateSubkeys(names));
  bool has_software = false;
  // The registry ignores case in key names, so the comparison does too.
  for (const auto& n : names) has_software |= _wcsicmp(n.c_str(), L"Software") == 0;
  EXPECT_TRUE(has_software);

  // Covers the 8-bit overload and a root name in lower case at once; kRegNoPush swaps the current
  // key instead of stacking it.
  EXPECT_EQ(key.OpenPath(std::string_view("\\hkcu"), kRegOpenOnly | kRegNoPush, KEY_READ), kRegOpenedExisting);
  EXPECT_EQ(key.Handle(), HKEY_CURRENT_USER);
}

TEST_F(RegistryTest, BadPathsFailWith161) {
  // In turn: an unknown root, a path without root or leading backslash, a root without the leading
  // backslash, a root name with an extra letter, an empty path, and HKAU, which OpenPath refuses
  // although the calls for all users accept it.
  for (const wchar_t* path : {L"\\HKXX\\Software", L"Software\\Classes", L"HKLM\\Software", L"\\HKLMX", L"",
                              L"\\HKAU\\Software"}) {
    RegistryKey key;
    // Cleared in each round, so an error left by the previous path cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(key.OpenPath(std::wstring_view(path), kRegOpenOnly, KEY_READ), kRegOpenFailed) << path;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME)) << path;
    EXPECT_FALSE(key.IsOpen());
  }
}

TEST_F(RegistryTest, CreateThenOpenThenOpenOnlyMissing) {
  RegistryKey key;
  // Without kRegOpenOnly a missing key is created, and the result tells creation from opening.
  EXPECT_EQ(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS), kRegCreated);
  EXPECT_EQ(key.Path(), L"HKEY_CURRENT_USER\\" + subkey_ + L"\\");
  // A closing backslash on the path names the same key, so this finds the one just created.
  EXPECT_EQ(key.OpenPath(std::wstring_view(path_ + L"\\"), kRegNoPush, KEY_ALL_ACCESS), kRegOpenedExisting);
  EXPECT_EQ(key.OpenPath(std::wstring_view(path_ + L"\\Missing"), kRegOpenOnly, KEY_READ), kRegOpenFailed);
  // Win32 registry functions return their error and do not promise to set the last error, so the
  // class has to hand it on itself.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(KeyExists(subkey_ + L"\\Missing"));
  // Creation with the default-security option is the same creation.
  EXPECT_EQ(key.OpenPath(std::wstring_view(path_ + L"\\Other"), kRegDefaultSecurity, KEY_ALL_ACCESS), kRegCreated);
  EXPECT_TRUE(KeyExists(subkey_ + L"\\Other"));
}

TEST_F(RegistryTest, MissingRootFailsWithInvalidHandle) {
  RegistryKey key;
  // A null root is refused before anything is opened, and the caller sees the error of an invalid
  // handle.
  EXPECT_EQ(key.OpenKey(nullptr, L"Software", 0, KEY_READ), kRegOpenFailed);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, KeyStackRestoresThePreviousKey) {
  RegistryKey key;
  ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, subkey_, 0, KEY_ALL_ACCESS), kRegCreated);
  // The child goes on top of the parent, which stays open below it. The first CloseKey brings the
  // parent back and the second leaves nothing open.
  ASSERT_EQ(key.OpenSubkey(L"Child", 0, KEY_ALL_ACCESS), kRegCreated);
  EXPECT_EQ(key.Path(), L"HKEY_CURRENT_USER\\" + subkey_ + L"\\Child\\");
  // The same value name is written once at each level with different text, so the later reads show
  // which key each write really reached.
  EXPECT_TRUE(key.WriteString(L"Where", L"child"));
  key.CloseKey();
  EXPECT_EQ(key.Path(), L"HKEY_CURRENT_USER\\" + subkey_ + L"\\");
  EXPECT_TRUE(key.WriteString(L"Where", L"parent"));
  key.CloseKey();
  EXPECT_FALSE(key.IsOpen());
  // With no key open a read falls back to the caller's default, but the last error still tells
  // that the handle was missing.
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Where"), L"none"), L"none");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  RegistryKey check;
  ASSERT_EQ(check.OpenKey(HKEY_CURRENT_USER, subkey_ + L"\\Child", kRegOpenOnly, KEY_READ), kRegOpenedExisting);
  EXPECT_EQ(check.ReadString(std::wstring_view(L"Where"), L""), L"child");
  // Replaces the Child key instead of stacking on it, so the single CloseKey below is enough to
  // leave nothing open.
  ASSERT_EQ(check.OpenKey(HKEY_CURRENT_USER, subkey_, kRegOpenOnly | kRegNoPush, KEY_READ), kRegOpenedExisting);
  EXPECT_EQ(check.ReadString(std::wstring_view(L"Where"), L""), L"parent");
  check.CloseKey();
  EXPECT_FALSE(check.IsOpen());  // the replaced key was not stacked
}

TEST_F(RegistryTest, NoCurrentKeyFailsWithInvalidHandle) {
  RegistryKey key;
  SetLastError(0);
  EXPECT_EQ(key.OpenSubkey(L"X", 0, KEY_ALL_ACCESS), kRegOpenFailed);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // The calls run while the array is being filled; the loop afterwards only inspects their
  // recorded results. The last error is therefore tested separately with one more call.
  const struct {
    const char* what;
    bool result;
  } writes[] = {
      {"WriteString", key.WriteString(L"A", L"b")},
      {"WriteString8", key.WriteString("A", "b")},
      {"WriteNumber", key.WriteNumber(L"A", 1)},
      {"WriteReal", key.WriteReal(L"A", 1.5)},
      {"DeleteValue", key.DeleteValue(std::wstring_view(L"A"))},
      {"DeleteKeyTree", key.DeleteKeyTree(L"A")},
  };
  for (const auto& w : writes) EXPECT_FALSE(w.result) << w.what;
  SetLastError(0);
  EXPECT_FALSE(key.WriteNumber(L"A", 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(key.ReadNumber(L"A", 42u), 42u);
}

TEST_F(RegistryTest, StringsNumbersAndTypes) {
  RegistryKey key;
  ASSERT_TRUE(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS));
  // Letters from two scripts in one text, so a detour through a Western code page would lose some
  // of them.
  const std::wstring wide = L"Gr\u00fc\u00dfe \u4e2d\u6587";
  EXPECT_TRUE(key.WriteString(L"Wide", wide));
  EXPECT_TRUE(key.WriteString("Narrow", "plain text"));
  EXPECT_TRUE(key.WriteString(L"Expand", L"%TEMP%\\x", kRegExpandString | kRegWide));
  EXPECT_TRUE(key.WriteString("Bytes", "abc", kRegBinary));
  // The top bit is set, so a signed conversion on the way in or out would show.
  EXPECT_TRUE(key.WriteNumber(L"Number", 0xDEADBEEF));

  EXPECT_EQ(key.ReadString(std::wstring_view(L"Wide"), L""), wide);
  EXPECT_EQ(key.ReadString(std::string_view("Narrow"), ""), "plain text");
  // Written through the 8-bit overload and read through the wide one: both address the same value,
  // and the text is converted between them.
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Narrow"), L""), L"plain text");
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Expand"), L""), L"%TEMP%\\x");  // not expanded
  EXPECT_EQ(key.ReadNumber(L"Number", 0), 0xDEADBEEFu);
  // A value of another type counts as unusable for ReadNumber, so the default comes back rather
  // than a number parsed from the text.
  EXPECT_EQ(key.ReadNumber(L"Narrow", 7), 7u);  // not a number
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Missing"), L"fallback"), L"fallback");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(key.ValueExists(L"Wide"));
  EXPECT_FALSE(key.ValueExists(L"Missing"));

  EXPECT_EQ(ValueType(subkey_, L"Wide"), DWORD(REG_SZ));
  EXPECT_EQ(ValueType(subkey_, L"Expand"), DWORD(REG_EXPAND_SZ));
  EXPECT_EQ(ValueType(subkey_, L"Bytes"), DWORD(REG_BINARY));
  EXPECT_EQ(ValueType(subkey_, L"Number"), DWORD(REG_DWORD));

  // 5,000 characters take 10,000 bytes plus the terminator, so reading them back needs a buffer
  // that suits the stored size.
  const std::wstring long_text(5000, L'x');
  EXPECT_TRUE(key.WriteString(L"Long", long_text));
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Long"), L""), long_text);
}

TEST_F(RegistryTest, DeleteEmptyOptionRemovesTheValue) {
  RegistryKey key;
  ASSERT_TRUE(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS));
  ASSERT_TRUE(key.WriteString(L"Text", L"something"));
  ASSERT_TRUE(key.WriteString("Narrow", "something"));
  ASSERT_TRUE(key.WriteNumber(L"Number", 5));
  // With kRegDeleteEmpty, writing nothing means removing the value, and the call reports success
  // for the removal. For numbers, zero counts as empty.
  EXPECT_TRUE(key.WriteString(L"Text", L"", kRegDeleteEmpty | kRegWide));
  EXPECT_TRUE(key.WriteString("Narrow", "", kRegDeleteEmpty));
  EXPECT_TRUE(key.WriteNumber(L"Number", 0, kRegDeleteEmpty));
  EXPECT_FALSE(key.ValueExists(L"Text"));
  EXPECT_FALSE(key.ValueExists(L"Narrow"));
  EXPECT_FALSE(key.ValueExists(L"Number"));
  // Without the option the empty text and the zero are written.
  EXPECT_TRUE(key.WriteString(L"Text", L""));
  EXPECT_TRUE(key.WriteNumber(L"Number", 0));
  EXPECT_TRUE(key.ValueExists(L"Text"));
  // The default of 9 differs from the stored 0, so the result shows that the zero was really
  // written.
  EXPECT_EQ(key.ReadNumber(L"Number", 9), 0u);
}

TEST_F(RegistryTest, KeepExistingOptionLeavesTheValue) {
  RegistryKey key;
  ASSERT_TRUE(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS));
  ASSERT_TRUE(key.WriteString(L"Text", L"old"));
  ASSERT_TRUE(key.WriteString("Narrow", "old"));
  ASSERT_TRUE(key.WriteNumber(L"Number", 1));
  // With kRegKeepExisting the call reports success although it leaves the old value alone; a
  // caller cannot tell from the result whether its text was stored.
  EXPECT_TRUE(key.WriteString(L"Text", L"new", kRegKeepExisting | kRegWide));
  EXPECT_TRUE(key.WriteString("Narrow", "new", kRegKeepExisting));
  EXPECT_TRUE(key.WriteNumber(L"Number", 2, kRegKeepExisting));
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Text"), L""), L"old");
  EXPECT_EQ(key.ReadString(std::string_view("Narrow"), ""), "old");
  EXPECT_EQ(key.ReadNumber(L"Number", 0), 1u);
  // The option only guards values that exist; a missing one is written as usual.
  EXPECT_TRUE(key.WriteString(L"Fresh", L"new", kRegKeepExisting | kRegWide));
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Fresh"), L""), L"new");
}

TEST_F(RegistryTest, RealAndTypedValues) {
  RegistryKey key;
  ASSERT_TRUE(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS));
  // Reals are stored as text without needless digits: 2.5 becomes "2.5" and 3.0 becomes "3".
  EXPECT_TRUE(key.WriteReal(L"Half", 2.5));
  EXPECT_TRUE(key.WriteReal(L"Whole", 3.0));
  EXPECT_EQ(key.ReadString(std::string_view("Half"), ""), "2.5");
  EXPECT_EQ(key.ReadString(std::string_view("Whole"), ""), "3");

  const DateTime when = DateTime::FromDateTime(2020, 8, 24, 16, 5, 3);
  // Sets the kind and leaves the payload at its initial state. The deletions at the end of the
  // test build on this: an untouched number, text or real counts as empty.
  auto typed = [](TypedValue::Kind kind) {
    TypedValue v;
    v.kind = kind;
    return v;
  };
  TypedValue number = typed(TypedValue::Kind::kNumber);
  number.number = -2;
  TypedValue text = typed(TypedValue::Kind::kText);
  text.text = "eight bit";
  TypedValue wide = typed(TypedValue::Kind::kWideText);
  wide.wide_text = L"\u4e2d";
  TypedValue real = typed(TypedValue::Kind::kReal);
  real.real = 0.125;
  TypedValue date = typed(TypedValue::Kind::kDate), time = typed(TypedValue::Kind::kTime),
             both = typed(TypedValue::Kind::kDateTime);
  // One moment serves three kinds, so the kind alone decides which part is written. Dates come out
  // month first without padding (8/24/2020), times on a 24-hour clock with two digits each
  // (16:05:03).
  date.date = time.date = both.date = when;
  const struct {
    const wchar_t* name;
    const TypedValue* value;
    const wchar_t* text;  // null: a number
  } cases[] = {
      {L"Number", &number, nullptr},  {L"Text", &text, L"eight bit"},   {L"Wide", &wide, L"\u4e2d"},
      {L"Real", &real, L"0.125"},     {L"Date", &date, L"8/24/2020"},   {L"Time", &time, L"16:05:03"},
      {L"Both", &both, L"8/24/2020 16:05:03"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(key.WriteTyped(c.name, *c.value)) << c.name;
    // The number has no text form here and is read back on its own after the loop.
    if (c.text) {
      EXPECT_EQ(key.ReadString(std::wstring_view(c.name), L"?"), c.text) << c.name;
    }
  }
  // A negative number keeps its 32-bit pattern: -2 is read back as 0xFFFFFFFE.
  EXPECT_EQ(key.ReadNumber(L"Number", 0), DWORD(-2));

  TypedValue zero = typed(TypedValue::Kind::kNumber);
  // The loop above stored this value, so its absence afterwards is the work of the delete option.
  EXPECT_TRUE(key.WriteTyped(L"Number", zero, kRegDeleteEmpty));
  EXPECT_FALSE(key.ValueExists(L"Number"));
  TypedValue empty = typed(TypedValue::Kind::kText);
  EXPECT_TRUE(key.WriteTyped(L"Text", empty, kRegDeleteEmpty));
  EXPECT_FALSE(key.ValueExists(L"Text"));
  TypedValue real_zero = typed(TypedValue::Kind::kReal);
  EXPECT_TRUE(key.WriteTyped(L"Real", real_zero, kRegDeleteEmpty));
  EXPECT_FALSE(key.ValueExists(L"Real"));
}

TEST_F(RegistryTest, DeleteValueAndKeyTree) {
  RegistryKey key;
  ASSERT_TRUE(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS));
  ASSERT_TRUE(key.WriteString("Narrow", "x"));
  EXPECT_TRUE(key.DeleteValue(std::string_view("Narrow")));
  // The first deletion went through the 8-bit overload, so the wide one must now find nothing and
  // say so.
  EXPECT_FALSE(key.DeleteValue(std::wstring_view(L"Narrow")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // Creating Tree\A\Deep also makes Tree and A on the way. The result is a branch with nested keys
  // and values, which a plain deletion of a single key would refuse.
  for (const wchar_t* sub : {L"Tree\\A\\Deep", L"Tree\\B", L"Tree\\C"}) {
    RegistryKey child;
    ASSERT_EQ(child.OpenKey(HKEY_CURRENT_USER, subkey_ + L"\\" + sub, 0, KEY_ALL_ACCESS), kRegCreated);
    ASSERT_TRUE(child.WriteString(L"V", L"x"));
  }
  std::vector<std::wstring> names;
  ASSERT_EQ(key.OpenSubkey(L"Tree", kRegOpenOnly, KEY_READ), kRegOpenedExisting);
  EXPECT_TRUE(key.EnumerateSubkeys(names));
  // Lists direct children by bare name: Deep, one level further down, does not appear.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B", L"C"}));
  // Steps back from Tree to the test's own key, because DeleteKeyTree takes a name relative to the
  // current key.
  key.CloseKey();

  EXPECT_TRUE(key.DeleteKeyTree(L"Tree"));
  EXPECT_FALSE(KeyExists(subkey_ + L"\\Tree"));
  EXPECT_TRUE(KeyExists(subkey_));
  EXPECT_FALSE(key.DeleteKeyTree(L"Tree"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // An empty name would mean the current key and everything below it, so it is rejected as a bad
  // argument.
  EXPECT_FALSE(key.DeleteKeyTree(L""));  // never the current key itself
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryTest, FindRootTakesBothNameForms) {
  // The last number is where the subkey starts, just past the backslash: HKEY_LOCAL_MACHINE has 18
  // letters, so its rest begins at 19, and that of HKLM at 5. For "HKCR\" this is the end of the
  // text, an empty subkey. A name without a backslash, or with one in front, is no match;
  // OpenPath, by contrast, wants the leading one.
  const struct {
    const wchar_t* text;
    HKEY root;
    size_t rest;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE\\Software", HKEY_LOCAL_MACHINE, 19},
      {L"HKLM\\Software", HKEY_LOCAL_MACHINE, 5},
      {L"hkcu\\x", HKEY_CURRENT_USER, 5},
      {L"HKEY_CLASSES_ROOT\\.txt", HKEY_CLASSES_ROOT, 18},
      {L"HKCR\\", HKEY_CLASSES_ROOT, 5},
      {L"HKU\\.DEFAULT", HKEY_USERS, 4},
      {L"HKEY_USERS\\S", HKEY_USERS, 11},
      {L"HKCC\\System", HKEY_CURRENT_CONFIG, 5},
      {L"HKEY_DYN_DATA\\x", HKEY_DYN_DATA, 14},
      {L"HKDD\\x", HKEY_DYN_DATA, 5},
      {L"HKLM", nullptr, 0},
      {L"\\HKLM\\Software", nullptr, 0},
      {L"HKXX\\Software", nullptr, 0},
  };
  for (const auto& c : cases) {
    size_t rest = 0;
    EXPECT_EQ(RegistryKey::FindRoot(std::wstring_view(c.text), &rest), c.root) << c.text;
    if (c.root) {
      EXPECT_EQ(rest, c.rest) << c.text;
    }
  }
  // The output for the rest may be left out when only the root matters.
  EXPECT_EQ(RegistryKey::FindRoot(std::string_view("HKCU\\Software")), HKEY_CURRENT_USER);
}

TEST_F(RegistryTest, WriteValueAtPathCreatesTheKey) {
  // The part after the last backslash is the value name and what stands before it is the key,
  // which is created when missing: here Sub receives the value Wide.
  EXPECT_TRUE(RegistryKey::WriteValueAtPath(std::wstring_view(path_ + L"\\Sub\\Wide"), L"\u00e9t\u00e9", 0));
  // The name holds only digits and hyphens, so copying it character by character into 8-bit text
  // loses nothing.
  EXPECT_TRUE(RegistryKey::WriteValueAtPath(std::string_view("\\HKCU\\Software\\TessarineTest\\" +
                                                             std::string(name_.begin(), name_.end()) + "\\Sub\\Narrow"),
                                            "n", 0));
  RegistryKey key;
  ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, subkey_ + L"\\Sub", kRegOpenOnly, KEY_READ), kRegOpenedExisting);
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Wide"), L""), L"\u00e9t\u00e9");
  EXPECT_EQ(key.ReadString(std::string_view("Narrow"), ""), "n");
  EXPECT_FALSE(RegistryKey::WriteValueAtPath(std::wstring_view(L"\\HKZZ\\Software\\X"), L"v", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
}

TEST_F(RegistryTest, AllUsersOperationsReachTheCurrentUser) {
  // HKAU stands for all users in these static calls. The test looks only at the current user's
  // share of the work, below the fixture's key.
  const std::wstring all_users = L"\\HKAU\\" + subkey_ + L"\\AllUsers";
  ASSERT_TRUE(RegistryKey::CreateKeyForAllUsers(all_users, KEY_ALL_ACCESS)) << GetLastError();
  EXPECT_TRUE(KeyExists(subkey_ + L"\\AllUsers"));

  const wchar_t data[] = L"for everyone";
  // The size is in bytes and includes the terminator: 12 letters and the null make 26 bytes.
  ASSERT_TRUE(RegistryKey::WriteValueForAllUsers(all_users, L"Shared", REG_SZ, data, sizeof data, KEY_ALL_ACCESS, 0));
  const wchar_t other[] = L"other";
  EXPECT_TRUE(RegistryKey::WriteValueForAllUsers(all_users, L"Shared", REG_SZ, other, sizeof other, KEY_ALL_ACCESS,
                                                 kRegKeepExisting));
  RegistryKey key;
  ASSERT_EQ(key.OpenKey(HKEY_CURRENT_USER, subkey_ + L"\\AllUsers", kRegOpenOnly, KEY_READ), kRegOpenedExisting);
  EXPECT_EQ(key.ReadString(std::wstring_view(L"Shared"), L""), L"for everyone");

  EXPECT_TRUE(RegistryKey::DeleteValueForAllUsers(all_users, L"Shared"));
  // The handle was opened before the deletion and still shows the change, as it reads the live
  // key.
  EXPECT_FALSE(key.ValueExists(L"Shared"));
  EXPECT_FALSE(RegistryKey::DeleteValueForAllUsers(all_users, L"Shared"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // These calls accept no single-user root, so an ordinary HKCU path fails instead of quietly
  // serving one user.
  EXPECT_FALSE(RegistryKey::CreateKeyForAllUsers(L"\\HKCU\\" + subkey_, KEY_ALL_ACCESS));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
}

// New keys take the default security of their parent: no entry may give the
// world (Everyone) the right to change them. Wine 8 ignores the security
// attributes passed to RegCreateKeyExW, so there this holds either way; on
// Windows it catches a world-writable key.
TEST_F(RegistryTest, NewKeysDoNotGrantEveryoneWriteAccess) {
  RegistryKey key;
  ASSERT_EQ(key.OpenPath(std::wstring_view(path_), 0, KEY_ALL_ACCESS), kRegCreated);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // As with files, the returned list lies inside the descriptor and must not be used after the
  // LocalFree below.
  ASSERT_EQ(GetSecurityInfo(key.Handle(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor),
            DWORD(ERROR_SUCCESS));
  PSID world = nullptr;
  SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
  ASSERT_TRUE(AllocateAndInitializeSid(&world_authority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &world));
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
    // The cast below fits only plain allow entries; other entry types can have another layout, so
    // they are passed over.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    // The identifier is stored in place at the end of the entry, and SidStart is merely its first
    // part, hence the address.
    if (EqualSid(&ace->SidStart, world)) {
      // Everyone may well appear with read rights. What must be missing are the rights to set
      // values, create subkeys, or change the access list or owner, and the generic right that
      // includes them.
      EXPECT_EQ(ace->Mask & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | WRITE_DAC | WRITE_OWNER | GENERIC_ALL), 0u)
          << std::hex << ace->Mask;
    }
  }
  // Each of the two needs its own release call: FreeSid belongs to AllocateAndInitializeSid,
  // LocalFree to GetSecurityInfo.
  FreeSid(world);
  LocalFree(descriptor);
}

// The 64-bit view must reach the 64-bit hive, which only a 64-bit system has.
TEST_F(RegistryTest, SixtyFourBitViewWritesTheNativeHive) {
  BOOL wow64 = FALSE;
  // Only a 32-bit process on 64-bit Windows has two different views to compare; anywhere else the
  // test is skipped.
  if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) GTEST_SKIP() << "no 64-bit registry view here";
  const std::wstring machine_subkey = L"Software\\TessarineTest\\" + name_;
  // TearDown covers HKCU only, while this test writes below HKLM. RegDeleteTreeW has no parameter
  // for the view, so the parent is opened in the 64-bit view first and the deletion goes through
  // that handle.
  struct Cleanup {  // also after a failed assertion
    const std::wstring& name;
    ~Cleanup() {
      HKEY parent = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TessarineTest", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                        &parent) != ERROR_SUCCESS)
        return;
      RegDeleteTreeW(parent, name.c_str());
      RegCloseKey(parent);
    }
  } cleanup{name_};
  RegistryKey key;
  ASSERT_EQ(key.OpenPath(std::wstring_view(L"\\HKLM\\" + machine_subkey), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY),
            kRegCreated);
  ASSERT_TRUE(key.WriteNumber(L"View", 64));
  ASSERT_EQ(key.OpenSubkey(L"Child", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY), kRegCreated);
  key.CloseKey();
  EXPECT_TRUE(KeyExists(machine_subkey + L"\\Child", KEY_WOW64_64KEY, HKEY_LOCAL_MACHINE));
  // HKLM\Software is kept apart for the two views, so a key found here would mean that the flag
  // was lost on the way.
  EXPECT_FALSE(KeyExists(machine_subkey, KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(KeyExists(machine_subkey, 0, HKEY_LOCAL_MACHINE));  // a 32-bit process sees the 32-bit view

  // Deleting the tree stays in the view the key was opened in.
  key.CloseAll();
  ASSERT_EQ(key.OpenPath(std::wstring_view(L"\\HKLM\\Software\\TessarineTest"), kRegOpenOnly,
                         KEY_ALL_ACCESS | KEY_WOW64_64KEY),
            kRegOpenedExisting);
  // The call receives no view flag, so it has to remember the one the parent was opened with.
  EXPECT_TRUE(key.DeleteKeyTree(name_));
  EXPECT_FALSE(KeyExists(machine_subkey, KEY_WOW64_64KEY, HKEY_LOCAL_MACHINE));
}

TEST(TypeLibrary, RegisterAndUnregister) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring file = std::wstring(temp) + L"tessarine-" + UniqueName() + L".tlb";
  GUID guid;
  ASSERT_EQ(CoCreateGuid(&guid), S_OK);
  {
    // The library is built in an inner scope, so the creator is released and the file is finished
    // before it gets registered. Nothing is on disk until SaveAllChanges.
    ComPtr<ICreateTypeLib2> creator;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, file.c_str(), creator.put()), S_OK);
    ASSERT_EQ(creator->SetGuid(guid), S_OK);
    // SetName takes a pointer to non-const text, hence the cast.
    ASSERT_EQ(creator->SetName(const_cast<wchar_t*>(L"TessarineTestLib")), S_OK);
    ASSERT_EQ(creator->SetVersion(1, 0), S_OK);
    ASSERT_EQ(creator->SetLcid(0), S_OK);
    ASSERT_EQ(creator->SaveAllChanges(), S_OK);
  }
  wchar_t guid_text[64];
  ASSERT_GT(StringFromGUID2(guid, guid_text, 64), 0);
  // StringFromGUID2 already puts braces round the text, just as the keys below TypeLib are named.
  const std::wstring key = std::wstring(L"TypeLib\\") + guid_text;

  EXPECT_TRUE(RegistryKey::RegisterTypeLibrary(file)) << GetLastError();
  HKEY handle = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
  if (handle) RegCloseKey(handle);

  EXPECT_TRUE(RegistryKey::UnregisterTypeLibrary(file)) << GetLastError();
  handle = nullptr;
  // The 1.0 subkey matches the version set above. Only this version must be gone; whatever remains
  // of the identifier's key is deleted next.
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + L"\\1.0").c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
  if (handle) RegCloseKey(handle);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  DeleteFileW(file.c_str());

  // Cleared first, so the check for a non-zero error below can only be met by the failed
  // registration.
  SetLastError(0);
  EXPECT_FALSE(RegistryKey::RegisterTypeLibrary(std::wstring(temp) + L"no-such-library.tlb"));
  EXPECT_NE(GetLastError(), 0u);
}

TEST(RequiredKey, FatalMessageText) {
  // The key path already ends in a backslash, so the value name follows without another one. The
  // text is compared in full, including line breaks and the double space between sentences.
  EXPECT_EQ(RequiredKeyMessage(L"Setup", L"HKEY_LOCAL_MACHINE\\Software\\Vendor\\", L"InstallDir"),
            L"The following registry key is required by Setup, but is invalid or does not exist:\n\n"
            L"HKEY_LOCAL_MACHINE\\Software\\Vendor\\InstallDir\n\n"
            L"If you have tried moving this program to a different computer by copying files, this will not work.  "
            L"This program must be reinstalled.");
}

}  // namespace
}  // namespace qx
