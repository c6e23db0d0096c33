// The component steps against the real components the build made, each
// checked by what the system reports afterwards: the COM object created, the
// type library loaded from the registry, the font in the font enumeration,
// the package in the installer service's product list, the applet's keys, the
// driver package in the system's INF folder, the counts in SharedDLLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/code_page.h"
#include "corelib/font_table.h"
#include "corelib/installer_package.h"
#include "corelib/registry.h"
#include "corelib/self_registration.h"
#include "corelib/whole_file.h"
#include "engine/applet_registration.h"
#include "engine/driver_installation.h"
#include "engine/font_registration.h"
#include "engine/install_lists.h"
#include "engine/package_installation.h"
#include "engine/server_registration.h"
#include "engine/shared_file_counts.h"
#include "engine/type_library_registration.h"
#include "format/corruption.h"
#include "format/file_record.h"
#include "run/run_settings.h"
#include "run/running_log.h"
#include "tests/components/test_components.h"
#include "tests/corelib/file_test_support.h"
#include "uninstall/uninstall_data.h"

#include <cpl.h>
#include <msi.h>
#include <oleauto.h>

namespace tess {
namespace {

using tess::testing::TestComponent;

// A scratch folder with copies of the components, a running log of its own
// and empty lists, error log and removal list.
class ComponentTest : public qx::testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // A fatal failure here keeps the test body from running, so no test compares against a log
    // that was never opened.
    ASSERT_TRUE(OpenRunningLog());
    // The error log, the removal list, the uninstall texts and the lists are shared by the whole
    // process. They are emptied for every test, because many checks compare their full content and
    // an entry from an earlier test would break them.
    ErrorLog().clear();
    ResetRemovalList();
    UninstallState().msi_text.clear();
    UninstallState().inf_text.clear();
    Lists() = InstallLists();
    // The tests create COM objects and load type libraries on this thread, which needs COM
    // initialized first. TearDown holds the matching CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    // Runs after the test body, when the ComPtr locals have released their objects. Releasing an
    // object after COM is shut down would call into a library that may be unloaded.
    CoUninitialize();
    CloseRunningLog();
    Lists() = InstallLists();
    ScratchFolderTest::TearDown();
  }

  // A copy of a built component in the scratch folder, under `name`.
  std::wstring Copy(std::wstring_view component, std::wstring_view name = {}) {
    const std::wstring source = TestComponent(component);
    // A component the build did not make is recorded as a failure that names it, and the caller
    // goes on with an empty path.
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
      ADD_FAILURE() << "the build did not make " << qx::WideToUtf8(source);
      return {};
    }
    // Without a name the copy keeps the component's own. A different one lets a test use the same
    // component under several names, or under one that is unique on the machine.
    const std::wstring copy = In(name.empty() ? component : name);
    EXPECT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE)) << GetLastError();
    return copy;
  }

  static std::string Log() { return RunningLogContent(); }

  // The installed record the file-loop handlers get.
  struct Record {
    DecodedRecord decoded;
    std::wstring path;
    // In a call such as RegisterFont(MakeRecord(...).installed()) the temporary Record lives until
    // the call has returned, so its path and decoded record are still there while the step works.
    InstalledRecord installed() const { return {decoded, path}; }
  };
  // Sets only what the steps have in common. Tests that need a UiLevel, a Folder or Parameters set
  // them on the returned record before they call installed().
  static Record MakeRecord(const std::wstring& path, tformat::FileKind kind, std::string title = {},
                           uint32_t flags = 0) {
    Record r;
    r.path = path;
    r.decoded.stored.Kind = uint32_t(kind);
    r.decoded.stored.Title = std::move(title);
    r.decoded.stored.Flags = flags;
    return r;
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::wstring ReadText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0) {
  wchar_t data[1024] = {};
  // One character is held back from the size, so the zeroed array ends in a null whatever is
  // copied into it.
  DWORD size = sizeof data - sizeof(wchar_t);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | (view == KEY_WOW64_64KEY ? RRF_SUBKEY_WOW6464KEY : 0),
                   nullptr, data, &size) != ERROR_SUCCESS)
    return L"<none>";
  return data;
}

// --- self-registering libraries -----------------------------------------

TEST_F(ComponentTest, RegisteredServerIsCreatedThroughCom) {
  const std::wstring server = Copy(L"test_server.dll");
  RegisterServer(server);
  EXPECT_TRUE(Contains(Log(), "Registering COM File \"" + qx::WideToUtf8(server) + "\"...OK\r\n")) << Log();
  qx::ComPtr<IPersist> object;
  ASSERT_EQ(CoCreateInstance(tess::testing::kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                             object.put_void()),
            S_OK);
  // Asking the object for its class ID shows that the registered library itself answered, not
  // merely that some object was created.
  CLSID id{};
  EXPECT_EQ(object->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualCLSID(id, tess::testing::kTestServerClass));
  // The object has to go first: CoFreeUnusedLibraries unloads only libraries that report no live
  // objects. The pointer is then free to be used again for the second creation below.
  object.reset();
  CoFreeUnusedLibraries();

  // And back, as the uninstaller does it: the class is gone.
  EXPECT_TRUE(qx::RunSelfRegistration(server, qx::RegistrationDirection::kUnregister, kRegistrationTimeoutMs).succeeded());
  // REGDB_E_CLASSNOTREG is the answer for a class without registry entries. Any other failure
  // would mean that the keys are still there and only the creation went wrong.
  EXPECT_EQ(CoCreateInstance(tess::testing::kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                             object.put_void()),
            REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
}

struct BadServerCase {
  const char* what;
  const wchar_t* component;  // copied under `name`; null: no such file
  const wchar_t* name;
  // Matched with starts_with directly after the quoted path, so a row may stop early: "...FAILED,
  // code " accepts any code, and the first row leaves the system's text open. The rows that end in
  // a line break also fix where the line ends.
  const char* log;        // what the line ends with
  const char* error_log;  // empty: nothing for the error log
};

// Each is logged with its reason, the next library follows and the run goes
// on. (A library that crashed stays loaded, so each case has a file of its own.)
TEST_F(ComponentTest, BadServersAreLoggedAndTheNextOneFollows) {
  const std::vector<BadServerCase> cases = {
      {"missing library", nullptr, L"missing.dll", "...FAILED, code 3; the library could not be loaded: ", ""},
      {"registration crashes", L"crash_server.dll", L"crash.dll", "...CRASHED!\r\n",
       "Crashed while registering COM file crash.dll\r\n"},
      {"no registration function", L"test_applet.cpl", L"applet.dll", "...FAILED, code ", ""},
      // The program fails; the library's own function, called once more, counts whatever it returns.
      {"registration reports failure", L"failing_server.dll", L"failing.dll", "...OK\r\n", ""},
  };
  for (const BadServerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, because the error log is compared as a whole below and a crash entry
    // would otherwise carry over into the next case.
    ErrorLog().clear();
    const std::wstring path = In(c.name);
    if (c.component) Copy(c.component, c.name);
    // The running log only grows during the loop. Its size before the call marks where the line of
    // this case starts.
    const size_t before = Log().size();
    RegisterServer(path);
    const std::string line = Log().substr(before);
    EXPECT_TRUE(line.starts_with("Registering COM File \"" + qx::WideToUtf8(path) + "\"" + c.log)) << line;
    EXPECT_EQ(ErrorLog(), c.error_log);
  }
  // The run goes on: a good library after them registers.
  const std::wstring server = Copy(L"test_server.dll");
  RegisterServer(server);
  // The bad cases above have left lines of their own, so only the end of the log speaks for the
  // good library.
  EXPECT_TRUE(Log().ends_with("...OK\r\n")) << Log();
  // The registration is machine state that outlasts the scratch folder. Without this the class
  // would go on naming a library in that folder.
  qx::RunSelfRegistration(server, qx::RegistrationDirection::kUnregister, kRegistrationTimeoutMs);
}

// --- type libraries ------------------------------------------------------

TEST_F(ComponentTest, RegisteredTypeLibraryLoadsFromTheRegistry) {
  const std::wstring library = Copy(L"test_library.tlb");
  RegisterTypeLibrary(library);
  EXPECT_TRUE(Contains(Log(), "Registering Type Library \"" + qx::WideToUtf8(library) + "\"...OK\r\n")) << Log();
  qx::ComPtr<ITypeLib> loaded;
  // Found by its ID and version 1.0 with the neutral language, not by its path, so this succeeds
  // only if the registration wrote usable entries.
  ASSERT_EQ(LoadRegTypeLib(tess::testing::kTestLibrary, 1, 0, 0, loaded.put()), S_OK);
  // The library is released before it is unregistered, and the empty pointer can then take the
  // result of the second load.
  loaded.reset();
  EXPECT_TRUE(qx::RegistryKey::UnregisterTypeLibrary(library)) << GetLastError();
  // Any failure will do here, as only the absence of the library matters and not the code that
  // reports it.
  EXPECT_NE(LoadRegTypeLib(tess::testing::kTestLibrary, 1, 0, 0, loaded.put()), S_OK);

  // Not a type library: logged with the system's text.
  const std::wstring bad = MakeFile(L"bad.tlb", "not a type library");
  const size_t before = Log().size();
  RegisterTypeLibrary(bad);
  const std::string line = Log().substr(before);
  EXPECT_TRUE(line.starts_with("Registering Type Library \"" + qx::WideToUtf8(bad) + "\"...FAILED\r\n")) << line;
  // The sum is the length of the line with the path but with nothing between its last two line
  // breaks. Only a line that also carries the system's text is longer.
  EXPECT_GT(line.size(), std::string("Registering Type Library \"\"...FAILED\r\n\r\n").size() + bad.size()) << line;
  EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
}

// --- fonts -----------------------------------------------------------------

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  // The enumeration passes its last argument through unchanged, here the address of the counter in
  // FamilyEnumerated. Returning nonzero keeps it going; 0 would stop it.
  ++*reinterpret_cast<int*>(found);
  return 1;
}

bool FamilyEnumerated(const wchar_t* family) {
  LOGFONTW wanted{};
  // DEFAULT_CHARSET together with a face name asks for that family in every character set, so the
  // test font is found whichever sets it declares.
  wanted.lfCharSet = DEFAULT_CHARSET;
  // Cuts the name to the 31 characters and the null that lfFaceName can hold.
  lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
  int found = 0;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, CountFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found > 0;
}

class FontTest : public ComponentTest {
 protected:
  void TearDown() override {
    // Fonts values are machine-wide and outlive the process, so every title handed out is deleted.
    // Deleting one that was never written, as for the bad font, just fails and is ignored.
    for (const std::wstring& title : titles_) RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), title.c_str());
    // The fonts are unloaded before the base class tears down the scratch folder, since a loaded
    // font can keep its file in use.
    for (const std::wstring& path : added_) RemoveFontResourceW(path.c_str());
    ComponentTest::TearDown();
  }
  std::wstring Title(const char* base) {
    // The process ID keeps the title apart from real fonts and from another run at the same time:
    // process 1234 gets "Tess Test Font 1234". Storing it here is what makes TearDown delete its
    // value.
    titles_.push_back(qx::Utf8ToWide(base) + std::to_wstring(GetCurrentProcessId()));
    return titles_.back();
  }
  std::vector<std::wstring> titles_, added_;
};

TEST_F(FontTest, WrittenFontIsRegisteredEnumeratedAndListedWithItsPath) {
  const std::wstring font = Copy(L"test_font.ttf");
  // Noted before the registration, so the font is unloaded even when the ASSERT below ends the
  // test.
  added_.push_back(font);
  const std::wstring title = Title("Tess Test Font ");
  const Record record = MakeRecord(font, tformat::FileKind::kFont, qx::WideToUtf8(title));
  ASSERT_TRUE(RegisterFont(record.installed()));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), title.c_str()), font);
  // The registry value alone would not make the font usable in this session. The enumeration shows
  // that it was also loaded.
  EXPECT_TRUE(FamilyEnumerated(tess::testing::kTestFontFamily));
  // Lists().fonts starts empty in SetUp, so the single entry for this title and path must be its
  // whole content.
  EXPECT_EQ(Lists().fonts, FontListEntry(qx::WideToUtf8(title), qx::ToNarrowPath(font)));
  qx::BroadcastFontChange();  // returns: no window holds it
}

TEST_F(FontTest, OnlyWhatThisRunAddedIsListed) {
  const std::wstring font = Copy(L"test_font.ttf");
  added_.push_back(font);
  // A Fonts value that was there before, and a permanent font: registered, not listed.
  const std::wstring existing = Title("Existing Font ");
  // The size is in bytes and includes the null: "x.ttf" is 5 characters, so 6 times 2 gives 12.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), existing.c_str(), REG_SZ, L"x.ttf", 12), 0);
  EXPECT_TRUE(RegisterFont(MakeRecord(font, tformat::FileKind::kFont, qx::WideToUtf8(existing)).installed()));
  const std::wstring permanent = Title("Permanent Font ");
  EXPECT_TRUE(RegisterFont(
      MakeRecord(font, tformat::FileKind::kFont, qx::WideToUtf8(permanent), tformat::kRecordPermanent).installed()));
  // The permanent font has its value all the same. It differs from an ordinary one only in not
  // being listed.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), permanent.c_str()), font);
  EXPECT_EQ(Lists().fonts, "");

  // Not a font: logged with its path, no Fonts value, not listed.
  const std::wstring bad = MakeFile(L"bad.ttf", "this is not a font");
  const std::wstring bad_title = Title("Bad Font ");
  EXPECT_FALSE(RegisterFont(MakeRecord(bad, tformat::FileKind::kFont, qx::WideToUtf8(bad_title)).installed()));
  EXPECT_TRUE(Contains(Log(), qx::WideToUtf8(bad) + ") was not registered")) << Log();
  // A value left behind for a file that is no font would name something Windows cannot load at the
  // next start.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), bad_title.c_str()), L"<none>");
  EXPECT_EQ(Lists().fonts, "");
}

// --- installer packages --------------------------------------------------

class PackageTest : public ComponentTest {
 protected:
  void TearDown() override {
    // Setting REMOVE=ALL makes the installer service take the product off again, without any
    // interface. The result is ignored, so a package that never got installed does no harm here.
    for (const std::wstring& package : installed_) qx::RunInstallerPackage(package, L"REMOVE=ALL", INSTALLUILEVEL_NONE, nullptr);
    ComponentTest::TearDown();
  }
  std::vector<std::wstring> installed_;
};

TEST_F(PackageTest, PackageIsInstalledAndListedForRemoval) {
  const std::wstring package = Copy(L"test_package.msi");
  // Entered before the installation, so TearDown also removes a package whose checks failed
  // halfway.
  installed_.push_back(package);
  // The settings belong to the whole process. Silent mode is switched off again right after the
  // one call that needs it, with no ASSERT in between that could leave the test early and keep it
  // on.
  Settings().silent_mode = true;
  Record record = MakeRecord(package, tformat::FileKind::kPackage, {}, tformat::kRecordRemovePackage);
  // The record asks for level 5, yet the line for the uninstaller is expected with
  // INSTALLUILEVEL_NONE. That difference shows that silent mode overrides the record's own level.
  record.decoded.stored.UiLevel = 5;
  InstallPackage(record.installed());
  Settings().silent_mode = false;
  EXPECT_TRUE(Contains(Log(), "Installing MSI package \"" + qx::WideToUtf8(package) + "\"...OK\r\n")) << Log();
  // Asks the installer service itself, so the result does not rest on the log line written by the
  // step under test.
  EXPECT_EQ(MsiQueryProductStateW(tess::testing::kTestPackageCode), INSTALLSTATE_DEFAULT);
  // Silent mode: no interface, and the uninstaller removes it the same way.
  EXPECT_EQ(UninstallState().msi_text, PackageLine(qx::ToNarrowPath(package), INSTALLUILEVEL_NONE));
  EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
}

TEST_F(PackageTest, FailuresGoToTheErrorLogWithTheirCodeAndText) {
  const std::wstring restart = Copy(L"restart_package.msi");
  // This package does get installed and only asks for a restart, so it has to be removed
  // afterwards although the step reports it as failed.
  installed_.push_back(restart);
  struct Case {
    std::wstring package;
    // 0 stands for any code: the missing package has to fail, but the number it fails with is left
    // open.
    UINT code;
  };
  for (const Case& c : {Case{restart, ERROR_SUCCESS_REBOOT_REQUIRED}, Case{In(L"missing.msi"), 0}}) {
    ErrorLog().clear();
    Record record = MakeRecord(c.package, tformat::FileKind::kPackage, {}, tformat::kRecordRemovePackage);
    record.decoded.stored.UiLevel = INSTALLUILEVEL_NONE;
    InstallPackage(record.installed());
    const std::string prefix = "Installing MSI package \"" + qx::WideToUtf8(c.package) + "\"...FAILED code ";
    // The error log is kept in the ANSI code page and the running log in UTF-8. The prefix is
    // therefore converted here but compared unchanged with Log() below.
    EXPECT_TRUE(ErrorLog().starts_with(qx::ToAnsi(qx::Utf8ToWide(prefix)))) << ErrorLog();
    if (c.code) {
      EXPECT_TRUE(Contains(ErrorLog(), "code " + std::to_string(c.code) + ": ")) << ErrorLog();
    }
    // Six characters are what a code of four digits takes with its colon and space, as in "3010:
    // ". Anything beyond them is the text.
    EXPECT_GT(ErrorLog().size(), prefix.size() + 6) << "with the system's text";
    EXPECT_TRUE(Contains(Log(), prefix)) << Log();
  }
  EXPECT_EQ(UninstallState().msi_text, "") << "a failed package is not removed later";
}

// --- control-panel applets -------------------------------------------------

constexpr char kAppletClass[] = "{8A3B5C7D-1E2F-4A6B-9C8D-0E1F2A3B4C5D}";

TEST_F(ComponentTest, AppletKeysNameItsClassIconAndCommand) {
  const std::wstring applet = Copy(L"test_applet.cpl");
  Record record = MakeRecord(applet, tformat::FileKind::kControlPanel, "Tess Applet");
  // The class ID travels in the record's Folder field. It names both keys that the step writes.
  record.decoded.stored.Folder = kAppletClass;
  record.decoded.stored.Parameters = "/page 2";
  RegisterApplet(record.installed());
  EXPECT_TRUE(Log().ends_with("Registering control panel applet \"Tess Applet\"...OK\r\n")) << Log();
  const std::wstring clsid = L"Software\\Classes\\CLSID\\" + qx::AnsiToWide(kAppletClass);
  const std::wstring name_space =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\" + qx::AnsiToWide(kAppletClass);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, clsid, nullptr, KEY_WOW64_64KEY), L"Tess Applet");
  // The icon value is the bare path, while the command below puts the path in quotes and the
  // parameters after them, so that a path with spaces stays one argument.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, clsid + L"\\DefaultIcon", nullptr, KEY_WOW64_64KEY), applet);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, clsid + L"\\Shell\\Open\\Command", nullptr, KEY_WOW64_64KEY),
            L"\"" + applet + L"\" /page 2");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, name_space, nullptr, KEY_WOW64_64KEY), L"Tess Applet");
  // Both keys must be in the removal list, each as an entry of its own, or the uninstaller would
  // leave one of them behind.
  EXPECT_TRUE(Contains(UninstallState().removal_list, "*\\HKLM\\Software\\Classes\\CLSID\\" + std::string(kAppletClass)));
  EXPECT_TRUE(Contains(UninstallState().removal_list, "*\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                                      "ControlPanel\\NameSpace\\" + std::string(kAppletClass)));
  // The file the keys name is an applet the shell can load.
  const qx::UniqueLibrary loaded(LoadLibraryW(applet.c_str()));
  ASSERT_TRUE(loaded);
  // The detour through void* keeps compilers from warning about a cast between unrelated function
  // types.
  const auto entry = reinterpret_cast<APPLET_PROC>(reinterpret_cast<void*>(GetProcAddress(loaded.get(), "CPlApplet")));
  ASSERT_NE(entry, nullptr);
  // An applet answers CPL_INIT with a nonzero value when it is ready, and with 0 when it must not
  // be loaded.
  EXPECT_EQ(entry(nullptr, CPL_INIT, 0, 0), 1);
  for (const std::wstring& key : {clsid, name_space}) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
}

TEST(ComponentDeathTest, AppletWithoutItsClassIdStopsTheRunWithCorruption79) {
  // The block runs in a child process, so neither the silent mode set there nor the exit reaches
  // the other tests. Folder stays empty, which is the missing class ID. The message is looked for
  // in what the child writes to its error stream.
  EXPECT_EXIT(
      {
        Settings().silent_mode = true;
        DecodedRecord decoded;
        decoded.stored.Title = "No Class";
        const std::wstring path = L"C:\\nowhere\\x.cpl";
        RegisterApplet({decoded, path});
      },
      ::testing::ExitedWithCode(3), "Error code: 79");
}

// --- drivers ----------------------------------------------------------------

TEST_F(ComponentTest, DriverPackageLandsInTheSystemsInfFolderAndIsListed) {
  // The package is copied into a folder shared by the whole system, so the process ID keeps its
  // name from meeting another one there.
  const std::wstring name = L"tesstest" + std::to_wstring(GetCurrentProcessId()) + L".inf";
  const std::wstring inf = Copy(L"test_driver.inf", name);
  InstallDriver(inf);
  const std::string log = Log();
  // Fatal on failure, because the lines below cut the stored path out of a text that exists only
  // after a successful installation.
  ASSERT_TRUE(Contains(log, "Installing driver \"" + qx::WideToUtf8(inf) + "\"...OK\r\nFinal driver location: "))
      << log;
  std::string text = UninstallState().inf_text;
  ASSERT_TRUE(text.ends_with("\r\n")) << text;
  // With one driver installed the text is a single path and its line break. Taking off those 2
  // characters leaves the path the system chose.
  const std::wstring stored = qx::FromNarrowPath(text.substr(0, text.size() - 2));
  std::string copied, original;
  EXPECT_EQ(qx::ReadWholeFile(stored, copied), 0) << qx::WideToUtf8(stored);
  qx::ReadWholeFile(inf, original);
  EXPECT_EQ(copied, original);
  // The system's copy lies outside the scratch folder, so nothing else in the test would remove
  // it.
  DeleteFileW(stored.c_str());

  // Not a driver package: logged with its code.
  const std::wstring bad = MakeFile(L"bad.inf", "no sections at all");
  InstallDriver(bad);
  // The check stops after "0x", so the failure must be logged with a hexadecimal code, but its
  // value is left open.
  EXPECT_TRUE(Contains(Log(), "Installing driver \"" + qx::WideToUtf8(bad) + "\"...FAILED!  Code 0x")) << Log();
}

// --- shared-file counts ----------------------------------------------------

DWORD Count(const std::wstring& name, REGSAM view, DWORD* type = nullptr) {
  HKEY key = nullptr;
  DWORD value = 0, size = sizeof value, t = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                    KEY_READ | view, &key) != ERROR_SUCCESS)
    return 0xFFFFFFFF;
  const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &t, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (type) *type = t;
  // 0xFFFFFFFF means that there is no count, which keeps a missing value apart from a stored 0. A
  // value larger than a DWORD gives the same result, since the query then fails.
  return status == ERROR_SUCCESS ? value : 0xFFFFFFFF;
}

// Takes the type and the raw bytes, so a test can also plant a value that is not a number. It
// returns void because ASSERT_EQ can only leave such a function; the calling test goes on after a
// failure.
void SetCount(const std::wstring& name, REGSAM view, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                            nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

// A missing key or value is fine here, since the test also calls this before anything was written.
void DeleteCount(const std::wstring& name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                    KEY_WRITE | view, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

TEST_F(ComponentTest, SharedFileCountsRiseOncePerFileInTheProductsView) {
  // Only the names are made up here; the test creates none of the three files.
  const std::wstring a = In(L"a.dll"), b = In(L"b.dll"), c = In(L"c.tlb");
  std::wstring upper_a = a;
  CharUpperW(upper_a.data());
  const std::string na = qx::ToNarrowPath(a), nb = qx::ToNarrowPath(b), nc = qx::ToNarrowPath(c);
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    SCOPED_TRACE(view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view");
    const REGSAM other = view == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    // Both views are cleared before each round. Otherwise a count from the round before could pass
    // for one written to the wrong view.
    for (const std::wstring& p : {a, b, c}) DeleteCount(p, KEY_WOW64_32KEY), DeleteCount(p, KEY_WOW64_64KEY);
    const DWORD two = 2;
    SetCount(b, view, REG_DWORD, &two, sizeof two);
    // The 4 bytes are the character 7 and its null. If the text were read as a number, the count
    // below would be 8 instead of 1.
    SetCount(c, view, REG_SZ, L"7", 4);  // not a number: counted from 0
    // a as a shared file and, in capitals, as a never-deleted system file; b as a server.
    const std::string text = CountSharedFiles({na, qx::ToNarrowPath(upper_a) + " ", nb + "^", nc + "\xA9"}, view);
    // The two spellings of a merge into one entry, with the first spelling and the space mark of
    // the second. So a rises by 1 and not by 2, while b goes from 2 to 3.
    EXPECT_EQ(text, "\"" + na + " \";\"" + nb + "^\";\"" + nc + "\xA9\"");
    EXPECT_EQ(Count(a, view), 1u);
    EXPECT_EQ(Count(b, view), 3u);
    DWORD type = 0;
    EXPECT_EQ(Count(c, view, &type), 1u);
    // The text value must have been replaced by a real number, not just read as 0.
    EXPECT_EQ(type, DWORD(REG_DWORD));
    // In the 32-bit prefix both views are one key.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    // True only for a 32-bit process on 64-bit Windows, so the check on the other view is skipped
    // everywhere else.
    if (wow64) {
      EXPECT_EQ(Count(a, other), 0xFFFFFFFFu) << "the other view is left alone";
    }
    for (const std::wstring& p : {a, b, c}) DeleteCount(p, view);
  }
  EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
}

}  // namespace
}  // namespace tess
