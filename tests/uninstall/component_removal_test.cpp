// The uninstaller's component removal against real components: counts in
// SharedDLLs lowered in the product's view, libraries unregistered and
// deleted at zero, fonts gone from the font list and the font table,
// packages gone from the installer service, driver packages from the
// system's INF folder; each checked by what the system reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/code_page.h"
#include "corelib/font_table.h"
#include "corelib/handles.h"
#include "corelib/installer_package.h"
#include "corelib/registry.h"
#include "corelib/self_registration.h"
#include "run/running_log.h"
#include "tests/components/test_components.h"
#include "tests/corelib/file_test_support.h"
#include "uninstall/removal_support.h"
#include "uninstall/remove_fonts.h"
#include "uninstall/remove_packages.h"
#include "uninstall/remove_shared_files.h"
#include "uninstall/uninstall_data.h"

#include <msi.h>
#include <oleauto.h>

namespace tess {
namespace {

using tess::testing::TestComponent;

// Under HKEY_LOCAL_MACHINE, with a file's full path as value name and its number of users as data.
// The key has separate 32-bit and 64-bit views, so each access below names one.
constexpr wchar_t kCounts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A scratch folder, and a product key of its own (in HKCU: any open key will do).
class ComponentRemovalTest : public qx::testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // The process id keeps test runs at the same time out of each other's key.
    key_path_ = L"Software\\TessTest\\ComponentRemoval" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              product_.put(), nullptr),
              ERROR_SUCCESS);
    // The log and the lists belong to the whole process; leftovers from an earlier test would
    // upset the checks for an empty log and for what remains.
    ErrorLog().clear();
    UninstallState().msi_text.clear();
    UninstallState().inf_text.clear();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    CoUninitialize();
    // Closes the handle before the tree is deleted, since a deleted registry key lingers until its
    // last handle is closed.
    product_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, key_path_.c_str());
    ScratchFolderTest::TearDown();
  }

  // Tests work on copies, so a removal deletes the copy and not the built component. Without a
  // name the copy keeps the component's own. A failed copy is only recorded, because a fatal
  // assertion cannot be used in a function that returns a value.
  std::wstring Copy(std::wstring_view component, std::wstring_view name = {}) {
    const std::wstring copy = In(name.empty() ? component : name);
    EXPECT_TRUE(CopyFileW(TestComponent(component).c_str(), copy.c_str(), FALSE))
        << "the build did not make " << qx::WideToUtf8(TestComponent(component));
    return copy;
  }
  // An 8-bit value, as the installation writes them.
  void SetText(const char* name, const std::string& text) {
    // The size of a REG_SZ value counts the terminating zero, hence the + 1.
    RegSetValueExA(product_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
  }
  bool HasValue(const wchar_t* name) const {
    return RegQueryValueExW(product_.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  void SetBitness(DWORD bitness) {
    RegSetValueExW(product_.get(), L"Bitness", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bitness), sizeof bitness);
  }

  std::wstring key_path_;
  qx::UniqueRegKey product_;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The count in `view`; -1 when there is none.
int64_t Count(const std::wstring& name, REGSAM view) {
  DWORD value = 0, size = sizeof value;
  // The view is chosen by flags here, not by an access mask. The type filter makes a value that is
  // not a DWORD fail as well, so a text value also reads as -1; the 64-bit result keeps -1 apart
  // from real counts.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCounts, name.c_str(),
                   RRF_RT_REG_DWORD | (view == KEY_WOW64_64KEY ? RRF_SUBKEY_WOW6464KEY : RRF_SUBKEY_WOW6432KEY),
                   nullptr, &value, &size) != ERROR_SUCCESS)
    return -1;
  return value;
}

// Takes the type and raw bytes so that a test can also store a value of the wrong type. A failed
// assertion leaves only this helper, and the calling test goes on.
void SetCount(const std::wstring& name, REGSAM view, DWORD type, const void* data, DWORD size) {
  qx::UniqueRegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCounts, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(),
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

void DeleteCount(const std::wstring& name) {
  // Clears both views, so a count left in the other one cannot mislead a test. A missing key or
  // value is no error.
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    qx::UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCounts, 0, KEY_SET_VALUE | view, key.put()) == ERROR_SUCCESS)
      RegDeleteValueW(key.get(), name.c_str());
  }
}

struct ReleaseCase {
  const char* what;
  const wchar_t* file;  // in the scratch folder
  // Goes directly after the path, inside the quotes: nothing for an ordinary file, a space for one
  // that is counted down but not deleted.
  const char* mark;
  int64_t count;        // before; -1: no value, -2: a text value
  int64_t count_after;  // -1: no value
  bool file_stays;
};

TEST_F(ComponentRemovalTest, SharedFilesAreCountedDownAndGoAtZero) {
  // Only the step from 1 to 0 deletes a file. The file marked with a space takes the same step but
  // stays, with a count of 0. A missing count, one of another type or one already at zero leaves
  // the file alone, and zero is not lowered further.
  const std::vector<ReleaseCase> cases = {
      {"used by another product", L"two.dll", "", 2, 1, true},
      {"last user", L"one.dll", "", 1, -1, false},  // the count goes with the file
      {"never deleted", L"system.dll", " ", 1, 0, true},
      {"no count", L"uncounted.dll", "", -1, -1, true},
      {"count of another type", L"text.dll", "", -2, -1, true},
      {"count already zero", L"zero.dll", "", 0, 0, true},
  };
  for (DWORD bitness : {2u, 1u}) {
    // The product's Bitness value and the view holding the counts must agree, or the removal would
    // look at counts the test did not set.
    const REGSAM view = bitness == 1 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    SCOPED_TRACE(bitness == 1 ? "64-bit product" : "32-bit product");
    SetBitness(bitness);
    std::string text;
    for (const ReleaseCase& c : cases) {
      const std::wstring path = MakeFile(c.file, "shared");
      DeleteCount(path);
      if (c.count >= 0) {
        const DWORD count = DWORD(c.count);
        SetCount(path, view, REG_DWORD, &count, sizeof count);
      } else if (c.count == -2) {
        // The text is a digit and its terminator, two wide characters or 4 bytes.
        SetCount(path, view, REG_SZ, L"1", 4);
      }
      // Entries are quoted and separated by semicolons, with none before the first:
      // "C:\x\two.dll";"C:\x\system.dll ".
      if (!text.empty()) text += ';';
      text += "\"" + qx::ToNarrowPath(path) + c.mark + "\"";
    }
    SetText("SharedFiles", text);
    RemoveSharedFiles(product_.get());
    for (const ReleaseCase& c : cases) {
      const std::wstring path = In(c.file);
      // Count gives -1 for a text value as well as for none, so it could not show what became of
      // this one; only the file is checked.
      if (c.count != -2) {
        EXPECT_EQ(Count(path, view), c.count_after) << c.what;
      }
      EXPECT_EQ(Exists(path), c.file_stays) << c.what;
      // The counts are in the system's real list, so those meant to survive the removal are
      // cleared here.
      DeleteCount(path);
    }
    EXPECT_FALSE(HasValue(L"SharedFiles")) << "consumed: a second run does not count down again";
    EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
  }
}

TEST_F(ComponentRemovalTest, LibrariesAreUnregisteredWhenTheirLastUserGoes) {
  const std::wstring server = Copy(L"test_server.dll");
  const std::wstring library = Copy(L"test_library.tlb");
  // Both registrations must succeed first; otherwise the failed lookups at the end would prove
  // nothing.
  ASSERT_TRUE(qx::RunSelfRegistration(server, qx::RegistrationDirection::kRegister, 60000).succeeded());
  ASSERT_TRUE(qx::RegistryKey::RegisterTypeLibrary(library)) << GetLastError();
  const DWORD one = 1;
  // A count of 1 makes this product the last user. It goes into the 32-bit view because this test
  // gives the product key no Bitness.
  for (const std::wstring& path : {server, library}) SetCount(path, KEY_WOW64_32KEY, REG_DWORD, &one, sizeof one);
  // The mark ^ has the file unregistered as a self-registering library, and the byte A9 as a type
  // library.
  SetText("SharedFiles", "\"" + qx::ToNarrowPath(server) + "^\";\"" + qx::ToNarrowPath(library) + "\xA9\"");
  RemoveSharedFiles(product_.get());

  qx::ComPtr<IUnknown> object;
  // This exact code matters: a class still registered for a deleted file would fail too, but with
  // a different error.
  EXPECT_EQ(CoCreateInstance(tess::testing::kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.put_void()),
            REGDB_E_CLASSNOTREG);
  qx::ComPtr<ITypeLib> loaded;
  EXPECT_NE(LoadRegTypeLib(tess::testing::kTestLibrary, 1, 0, 0, loaded.put()), S_OK);
  EXPECT_FALSE(Exists(server));
  EXPECT_FALSE(Exists(library));
  for (const std::wstring& path : {server, library}) DeleteCount(path);
}

// --- fonts -------------------------------------------------------------------

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  // The parameter carries the address of the caller's counter. A nonzero result lets the
  // enumeration go on.
  ++*reinterpret_cast<int*>(found);
  return 1;
}

bool FamilyEnumerated(const wchar_t* family) {
  LOGFONTW wanted{};
  // Together with a face name this asks for the family in every character set it has.
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
  int found = 0;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, CountFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found > 0;
}

std::wstring FontValue(const std::wstring& name) {
  wchar_t data[1024] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return L"<none>";
  return data;
}

TEST_F(ComponentRemovalTest, FontsGoFromTheListTheTableAndTheDisk) {
  const std::wstring font = Copy(L"test_font.ttf", L"removed font.ttf");
  // The quotes in the name, like the space in the file name, test the quoting of the stored list.
  const std::wstring name = L"Removal \"Font\" " + std::to_wstring(GetCurrentProcessId());
  const std::wstring other = L"Other Font " + std::to_wstring(GetCurrentProcessId());
  // Loading the font and listing it in the registry are separate steps, so the removal has to undo
  // both.
  ASSERT_NE(AddFontResourceW(font.c_str()), 0);
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), name.c_str(), REG_SZ, font.c_str(),
                            DWORD((font.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // A name a later installation pointed at a font of its own stays.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), other.c_str(), REG_SZ, L"elsewhere.ttf", 28),
            ERROR_SUCCESS);
  // Shows that the enumeration finds the font while it is loaded, which gives the opposite result
  // after the removal its meaning.
  ASSERT_TRUE(FamilyEnumerated(tess::testing::kTestFontFamily));
  auto token = [](const std::string& text) {
    std::string quoted = "\"";
    // A quote inside a token is doubled, so Say "Hi" is written as "Say ""Hi""".
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  // Each font is a name followed by its path, with mixed white space between tokens. The second
  // pair names other.ttf while the system's list has elsewhere.ttf under that name; the mismatch
  // is what saves the entry.
  SetText("ProductFonts", " " + token(qx::WideToUtf8(name)) + " " + token(qx::ToNarrowPath(font)) + "\r\n\t" +
                              token(qx::WideToUtf8(other)) + " " + token(qx::ToNarrowPath(In(L"other.ttf"))) + " ");
  RemoveProductFonts(product_.get());

  EXPECT_EQ(FontValue(name), L"<none>");
  EXPECT_EQ(FontValue(other), L"elsewhere.ttf");
  EXPECT_FALSE(Exists(font));
  EXPECT_FALSE(FamilyEnumerated(tess::testing::kTestFontFamily));
  // The value is emptied and not deleted.
  EXPECT_TRUE(HasValue(L"ProductFonts"));
  EXPECT_EQ(ProductKeyText(product_.get(), L"ProductFonts"), "");
  // The removal leaves this entry on purpose, so the test takes it out of the system's list.
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), other.c_str());
}

TEST(ProductFontsText, PairsOfQuotedTokensUpToTheFirstMissingOne) {
  using Fonts = std::vector<std::pair<std::string, std::string>>;
  // Reading ends at the first token that is missing, empty, unquoted or not closed, and only the
  // complete pairs before it count. The empty path after "A" therefore also costs the valid pair
  // "B" behind it.
  const struct {
    const char* text;
    Fonts fonts;
  } cases[] = {
      {"\"A\" \"C:\\a.ttf\" \"B\" \"C:\\b.ttf\" ", {{"A", "C:\\a.ttf"}, {"B", "C:\\b.ttf"}}},
      {"\r\n\t\"Say \"\"Hi\"\"\"\t\"|C:\\\xC3\xA9.ttf\"", {{"Say \"Hi\"", "|C:\\\xC3\xA9.ttf"}}},
      {"\"A\" \"C:\\a.ttf\" \"B\"", {{"A", "C:\\a.ttf"}}},
      {"\"\" \"C:\\a.ttf\"", {}},
      {"\"A\" \"\" \"B\" \"C:\\b.ttf\"", {}},
      {"A \"C:\\a.ttf\"", {}},
      {"\"A\" \"C:\\a.ttf", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseProductFonts(c.text), c.fonts) << c.text;
}

// --- packages ----------------------------------------------------------------

TEST_F(ComponentRemovalTest, PackagesLeaveTheInstallerServiceAndFailuresStay) {
  const std::wstring package = Copy(L"test_package.msi");
  ASSERT_EQ(qx::RunInstallerPackage(package, L"REBOOT=R", INSTALLUILEVEL_NONE, nullptr), 0u);
  // The package must be installed beforehand, or its absence afterwards would say nothing.
  ASSERT_EQ(MsiQueryProductStateW(tess::testing::kTestPackageCode), INSTALLSTATE_DEFAULT);
  const std::string missing = "\"" + qx::ToNarrowPath(In(L"missing.msi")) + "\",2";
  // One package that can be removed, one whose file is missing and one line of the wrong form. The
  // first and the last leave the list, and only the missing file remains in it.
  UninstallState().msi_text = "\"" + qx::ToNarrowPath(package) + "\",2\r\n" + missing + "\r\nnot a package line\r\n";
  RemoveInstallerPackages(product_.get());
  EXPECT_NE(MsiQueryProductStateW(tess::testing::kTestPackageCode), INSTALLSTATE_DEFAULT);
  // The log has to begin with this failure, so neither the removed package nor the malformed line
  // may have written anything before it.
  EXPECT_TRUE(ErrorLog().starts_with("Failed to uninstall " + qx::ToNarrowPath(In(L"missing.msi")) + ", code "))
      << ErrorLog();
  EXPECT_TRUE(ErrorLog().ends_with("\r\n"));
  EXPECT_GT(ErrorLog().size(), qx::ToNarrowPath(In(L"missing.msi")).size() + 32) << "with the system's text";
  EXPECT_EQ(UninstallState().msi_text, missing + "\r\n") << "kept for the next attempt";
}

using CopyOemInfFn = BOOL(WINAPI*)(PCWSTR, PCWSTR, DWORD, DWORD, PWSTR, DWORD, PDWORD, PWSTR*);

TEST_F(ComponentRemovalTest, DriverPackagesLeaveTheDriverStore) {
  const std::wstring inf = Copy(L"test_driver.inf", L"tessremoval" + std::to_wstring(GetCurrentProcessId()) + L".inf");
  // The function pointer taken from this library is valid only while it stays loaded, so the
  // handle lives to the end of the test.
  const qx::UniqueLibrary setupapi(LoadLibraryW(L"setupapi.dll"));
  const auto copy = reinterpret_cast<CopyOemInfFn>(
      reinterpret_cast<void*>(GetProcAddress(setupapi.get(), "SetupCopyOEMInfW")));
  ASSERT_NE(copy, nullptr);
  wchar_t stored[MAX_PATH] = {};
  // The 1 says that the source location is a path, and the 0 asks for no special copy style. The
  // system picks the name of its copy and returns the full path in stored.
  ASSERT_TRUE(copy(inf.c_str(), nullptr, 1, 0, stored, MAX_PATH, nullptr, nullptr)) << GetLastError();
  ASSERT_TRUE(Exists(stored));
  // Windows refuses to delete a read-only file, so the removal has to clear the attribute first.
  SetFileAttributesW(stored, FILE_ATTRIBUTE_READONLY);
  // One path to a line, without quotes; a line whose file was removed leaves the list.
  UninstallState().inf_text = qx::ToNarrowPath(stored) + "\r\n";
  RemoveDriverPackages(product_.get());
  EXPECT_FALSE(Exists(stored));
  EXPECT_EQ(UninstallState().inf_text, "");
  EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
}

}  // namespace
}  // namespace tess
