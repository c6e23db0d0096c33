/*
 * Checks how a Windows version record becomes a name, a numeric code and a bit mask, then how
 * error numbers and durations become text. The table tests build their own records, so the rules
 * are checked for systems other than the one running. The last tests ask the live system instead,
 * whose record is gathered once and shared by reference. They need the expected version from the
 * environment and are skipped without it.
 */
#include "corelib/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qx {
namespace {

// Platform and product type numbers as Windows reports them; OsName, OsCode and OsMask choose
// their branch by these first, before major and minor.
constexpr uint32_t kNt = 2, k9x = 1, kWin32s = 0;
constexpr uint32_t kWs = 1, kServer = 3;

// Builds a version record in one expression. The setters return the object itself, so calls can be
// chained inside a table row; fields that no call sets keep the defaults of OsVersionRecord.
struct Os {
  OsVersionRecord r;
  Os(uint32_t platform, uint32_t major, uint32_t minor, uint32_t type = kWs) {
    r.platform = platform;
    r.major = major;
    r.minor = minor;
    r.product_type = type;
  }
  Os& Build(uint32_t b) { r.build = b; return *this; }
  // Adds bits to those already set, unlike the other setters, which replace the value.
  Os& Suite(uint32_t s) { r.suite_mask |= s; return *this; }
  Os& Edition(uint32_t e) { r.edition = e; return *this; }
  Os& X64() { r.is_64bit = true; return *this; }
  Os& Sp(const wchar_t* text) { r.service_pack = text; return *this; }
  Os& R2() { r.server_r2 = true; return *this; }
  Os& Wine(const char* v) { r.emulator_version = v; return *this; }
  Os& Release(const char* id) { r.release_id = id; return *this; }
  Os& MediaCenter() { r.media_center = true; return *this; }
  Os& Starter() { r.starter = true; return *this; }
  Os& Tablet() { r.tablet_pc = true; return *this; }
};

// One record and the names expected from it. The texts are compared by content, and the short name
// has no "Windows" in front.
struct NameCase {
  Os os;
  const char* long_name;   // no options
  const char* brief_name;  // no service pack, brief (the excluded-system message)
  const char* short_name;
};

// Edition and suite must not both name the same thing: Vista with the personal suite is "Home",
// with edition 3 added it is "Home Premium", not "Home Home Premium". The short name drops even
// the minor step, so 6.3 gives "8" although its other names say 8.1.
TEST(OsName, NamingRules) {
  // Neighbouring rows pin the limits: build 17732 is still Server 2016 and 17733 is Server 2019. A
  // release id stays in the brief name of Windows 10 ("Windows 10 2009") while edition and x64 go,
  // but the server row with "1809" shows none. The service pack " A " loses its outer spaces. The
  // WINE prefix stays in the brief name and is absent from the short one.
  const NameCase cases[] = {
      {Os(kWin32s, 3, 11), "Windows 3.11", "Windows 3.11", "3.11"},
      {Os(k9x, 4, 0).Build(950), "Windows 95", "Windows 95", "95"},
      {Os(k9x, 4, 0).Build(1111), "Windows 95 OSR2", "Windows 95", "95"},
      {Os(k9x, 4, 10).Build(1998), "Windows 98", "Windows 98", "98"},
      {Os(k9x, 4, 10).Build(2222).Sp(L" A "), "Windows 98 SE A", "Windows 98", "98"},
      {Os(k9x, 4, 90), "Windows ME", "Windows ME", "ME"},
      {Os(k9x, 5, 1), "Windows 9x 5.1", "Windows 9x 5.1", "9x 5.1"},
      {Os(kNt, 4, 0), "Windows NT 4.0", "Windows NT 4.0", "NT 4.0"},
      {Os(kNt, 5, 0), "Windows 2000 Professional", "Windows 2000", "2000"},
      {Os(kNt, 5, 0, kServer).Suite(kSuiteEnterprise), "Windows 2000 Advanced Server", "Windows 2000", "2000"},
      {Os(kNt, 5, 0, kServer).Suite(kSuiteDatacenter), "Windows 2000 Datacenter Server", "Windows 2000", "2000"},
      {Os(kNt, 5, 0, kServer), "Windows 2000 Server", "Windows 2000", "2000"},
      {Os(kNt, 5, 1).Sp(L"Service Pack 3"), "Windows XP Professional Service Pack 3", "Windows XP", "XP"},
      {Os(kNt, 5, 1).Suite(kSuitePersonal | kSuiteEmbedded), "Windows XP Home Embedded", "Windows XP", "XP"},
      {Os(kNt, 5, 1).MediaCenter().Starter().Tablet(), "Windows XP Professional Media Center Starter Tablet PC",
       "Windows XP", "XP"},
      {Os(kNt, 5, 2, kServer).Suite(kSuiteHomeServer), "Windows Home Server", "Windows Home Server", "XP"},
      {Os(kNt, 5, 2).X64().Sp(L"Service Pack 2"), "Windows XP Professional x64 Service Pack 2", "Windows XP", "XP"},
      {Os(kNt, 5, 2, kServer), "Windows Server 2003", "Windows Server 2003", "2003"},
      {Os(kNt, 5, 2, kServer).R2().Suite(kSuiteEnterprise), "Windows Server 2003 R2 Enterprise",
       "Windows Server 2003 R2", "2003"},
      {Os(kNt, 5, 2, kServer).Suite(kSuiteStorageServer), "Windows Storage Server 2003",
       "Windows Storage Server 2003", "2003"},
      {Os(kNt, 5, 2, kServer).Suite(kSuiteDatacenter | kSuiteWebEdition | kSuiteComputeCluster),
       "Windows Server 2003 Datacenter Web Compute Cluster", "Windows Server 2003", "2003"},
      {Os(kNt, 5, 3), "Windows NT 5.3", "Windows NT 5.3", "NT 5.3"},
      {Os(kNt, 6, 0).Suite(kSuitePersonal), "Windows Vista Home", "Windows Vista", "Vista"},
      {Os(kNt, 6, 0).Suite(kSuitePersonal).Edition(3), "Windows Vista Home Premium", "Windows Vista", "Vista"},
      {Os(kNt, 6, 0, kServer).Suite(kSuiteDatacenter | kSuiteEnterprise), "Windows Server 2008 Datacenter Enterprise",
       "Windows Server 2008", "2008"},
      {Os(kNt, 6, 0, kServer).Suite(kSuiteEnterprise).Edition(10), "Windows Server 2008 Enterprise",
       "Windows Server 2008", "2008"},
      {Os(kNt, 6, 1).Edition(1).Sp(L"Service Pack 1"), "Windows 7 Ultimate Service Pack 1", "Windows 7", "7"},
      {Os(kNt, 6, 1).Edition(48).X64(), "Windows 7 Professional x64", "Windows 7", "7"},
      {Os(kNt, 6, 1, kServer).Suite(kSuiteDatacenter), "Windows Server 2008 R2 Datacenter", "Windows Server 2008 R2",
       "2008"},
      {Os(kNt, 6, 2), "Windows 8", "Windows 8", "8"},
      {Os(kNt, 6, 2, kServer).Edition(7), "Windows Server 2012 Server Standard", "Windows Server 2012", "2012"},
      {Os(kNt, 6, 3), "Windows 8.1", "Windows 8.1", "8"},
      {Os(kNt, 6, 3, kServer), "Windows Server 2012 R2", "Windows Server 2012 R2", "2012"},
      {Os(kNt, 6, 4), "Windows 10 alpha", "Windows 10 alpha", "10"},
      {Os(kNt, 6, 5), "Windows NT 6.5", "Windows NT 6.5", "NT6"},
      {Os(kNt, 10, 0).Edition(48).X64().Release("2009"), "Windows 10 Professional x64 2009", "Windows 10 2009", "10"},
      {Os(kNt, 10, 0).Edition(19), "Windows 10", "Windows 10", "10"},  // 19: no suffix
      {Os(kNt, 10, 0, kServer).Build(17732).Release("1809"), "Windows Server 2016", "Windows Server 2016", "2016"},
      {Os(kNt, 10, 0, kServer).Build(17733), "Windows Server 2019", "Windows Server 2019", "2019"},
      {Os(kNt, 10, 1), "Windows NT 10.1", "Windows NT 10.1", "NT 10.1"},
      {Os(kNt, 11, 0), "Windows NT 11.0", "Windows NT 11.0", "NT 11.0"},
      {Os(kNt, 6, 1).Edition(1).Wine("8.0"), "WINE 8.0 reporting as Windows 7 Ultimate",
       "WINE 8.0 reporting as Windows 7", "7"},
  };
  for (const NameCase& c : cases) {
    // Rows share the same four checks, so the long name tells which one failed.
    SCOPED_TRACE(c.long_name);
    EXPECT_EQ(OsName(c.os.r, 0), c.long_name);
    EXPECT_EQ(OsName(c.os.r, kOsNameNoServicePack | kOsNameBrief), c.brief_name);
    EXPECT_EQ(OsName(c.os.r, kOsNameShort), c.short_name);
    // The short name carries no service pack to begin with, so the extra option must change
    // nothing.
    EXPECT_EQ(OsName(c.os.r, kOsNameShort | kOsNameNoServicePack), c.short_name);
  }
}

// The table sets both options together and could not tell which of them removed what. Here the
// first drops only "Service Pack 1", while the second drops "Ultimate" and "x64" but keeps the
// service pack.
TEST(OsName, OptionsApartFromEachOther) {
  // The record is copied out because the temporary builder is gone after this statement.
  const OsVersionRecord os = Os(kNt, 6, 1).Edition(1).X64().Sp(L"Service Pack 1").r;
  EXPECT_EQ(OsName(os, kOsNameNoServicePack), "Windows 7 Ultimate x64");
  EXPECT_EQ(OsName(os, kOsNameBrief), "Windows 7 Service Pack 1");
}

// The code tells systems apart more finely than the mask in some places and less finely in others,
// so each row fixes both.
struct CodeCase {
  Os os;
  int code;
  uint32_t mask;
};

// Code 0 covers everything before XP and whatever is not recognised; the mask still separates
// those, with 0x1 as the bit for unrecognised systems. Platform 3 with version 10.0 gets 0 and
// 0x1, though the same version on NT gets 48 and 0x8000.
TEST(OsCodeAndMask, Tables) {
  // The 9x rows mark both ends of the minor ranges: 0 to 9 gives 0x4, 10 to 89 gives 0x8, and 90
  // gives 0x10. The home server suite outranks R2 and x64 in the code (28), yet the mask still
  // follows the product type: 0x200 for a server, 0x100 for a workstation. An emulator adds its
  // own bit to the mask and leaves the code as it was.
  const CodeCase cases[] = {
      {Os(kWin32s, 3, 11), 0, 0x2},
      {Os(k9x, 4, 0), 0, 0x4},
      {Os(k9x, 4, 9), 0, 0x4},
      {Os(k9x, 4, 10), 0, 0x8},
      {Os(k9x, 4, 89), 0, 0x8},
      {Os(k9x, 4, 90), 0, 0x10},
      {Os(k9x, 5, 0), 0, 0x1},
      {Os(kNt, 3, 51), 0, 0x20},
      {Os(kNt, 4, 0), 0, 0x40},
      {Os(kNt, 5, 0), 0, 0x80},
      {Os(kNt, 5, 1), 20, 0x100},
      {Os(kNt, 5, 1, kServer), 20, 0x100},
      {Os(kNt, 5, 2), 20, 0x100},
      {Os(kNt, 5, 2).X64(), 24, 0x100},
      {Os(kNt, 5, 2, kServer), 22, 0x200},
      {Os(kNt, 5, 2, kServer).R2(), 26, 0x200},
      {Os(kNt, 5, 2, kServer).R2().Suite(kSuiteHomeServer), 28, 0x200},
      {Os(kNt, 5, 2).X64().Suite(kSuiteHomeServer), 28, 0x100},
      {Os(kNt, 5, 3), 0, 0x1},
      {Os(kNt, 6, 0), 30, 0x400},
      {Os(kNt, 6, 0, kServer), 32, 0x800},
      {Os(kNt, 6, 1), 36, 0x1000},
      {Os(kNt, 6, 1, kServer), 34, 0x800},
      {Os(kNt, 6, 2), 40, 0x2000},
      {Os(kNt, 6, 2, kServer), 42, 0x4000},
      {Os(kNt, 6, 3), 44, 0x2000},
      {Os(kNt, 6, 3, kServer), 46, 0x4000},
      {Os(kNt, 6, 4), 48, 0x8000},
      {Os(kNt, 6, 4, kServer), 48, 0x8000},
      {Os(kNt, 6, 5), 0, 0x1},
      {Os(kNt, 10, 0), 48, 0x8000},
      {Os(kNt, 10, 0, kServer).Build(17732), 50, 0x10000},
      {Os(kNt, 10, 0, kServer).Build(17733), 52, 0x20000},
      {Os(kNt, 10, 1), 0, 0x1},
      {Os(kNt, 11, 0), 0, 0x1},
      {Os(3, 10, 0), 0, 0x1},  // an unknown platform
      {Os(kNt, 6, 1).Wine("8.0"), 36, 0x1000 | kOsMaskEmulator},
      {Os(k9x, 4, 90).Wine("8.0"), 0, 0x10 | kOsMaskEmulator},
  };
  for (const CodeCase& c : cases) {
    // The rows have no label, so one is made from the long name and the build.
    SCOPED_TRACE(OsName(c.os.r, 0) + " build " + std::to_string(c.os.r.build));
    EXPECT_EQ(OsCode(c.os.r), c.code);
    EXPECT_EQ(OsMask(c.os.r), c.mask);
  }
}

TEST(SystemErrorText, FixedAndSystemTexts) {
  EXPECT_EQ(SystemErrorText(86), L"Incorrect password.");
  EXPECT_EQ(SystemErrorTextA(86), "Incorrect password.");
  EXPECT_EQ(SystemErrorText(0), L"");
  // The wording of a system message depends on the language of Windows, so only its form is
  // checked: some text, without the line break or space that such messages usually end with.
  const std::wstring not_found = SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(not_found.empty());
  EXPECT_NE(not_found.back(), L'\n');
  EXPECT_NE(not_found.back(), L' ');
  // A number without a message falls back to its eight hexadecimal digits.
  EXPECT_EQ(SystemErrorText(0x2000FFFF), L"Error 0x2000FFFF");  // no message for it
}

// HRESULT_FROM_WIN32 puts a Win32 error into the low 16 bits under 0x8007, so error 2 becomes
// 0x80070002 and must read like plain error 2. When there is no message, the fallback shows the
// whole value, 0x8007FFF0, and not just the inner 0xFFF0.
TEST(HResultText, WrappedSystemErrors) {
  EXPECT_EQ(HResultText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(HResultText(HRESULT(0x8007FFF0)), L"Error 0x8007FFF0");
  EXPECT_FALSE(HResultText(E_OUTOFMEMORY).empty());
  EXPECT_EQ(HResultText(HRESULT(0xA00FFFFF)), L"Error 0xA00FFFFF");
}

// Below 1000, negatives included, the value stays in milliseconds. Up to 99999 it is seconds with
// one decimal, so 99999 rounds to "100.0 seconds", while 100000 turns into minutes. From there two
// units are shown and the rest is cut: 3723000 is 1 hour, 2 minutes and 3 seconds, and the seconds
// go. The second unit appears even when it is zero.
TEST(MillisecondsText, Units) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {1, "1 millisecond"},
      {0, "0 milliseconds"},
      {-5, "-5 milliseconds"},
      {999, "999 milliseconds"},
      {1500, "1.5 seconds"},
      {99999, "100.0 seconds"},
      {100000, "1 minute, 40 seconds"},
      {150000, "2 minutes, 30 seconds"},
      {(3600 + 2 * 60 + 3) * 1000, "1 hour, 2 minutes"},
      {7200000, "2 hours, 0 minutes"},
      {86400000, "1 day, 0 hours"},
      {int64_t(3) * 86400000 + 5 * 3600000, "3 days, 5 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(MillisecondsText(c.ms), c.text) << c.ms;
}

TEST(SystemFacts, TempFolderLanguageThread) {
  // Held by reference, since the address is compared further down.
  const std::wstring& temp = TempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'\\');
  const DWORD attributes = GetFileAttributesW(temp.c_str());
  // Must stop here on failure: the invalid value has all bits set, so the directory test below
  // would pass for a missing folder.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(&TempFolder(), &temp);  // computed once

  EXPECT_FALSE(LanguageName().empty());
  EXPECT_EQ(MainThreadId(), GetCurrentThreadId());  // gtest runs tests on the main thread
}

// The live system: the expected Windows version comes from the environment
// (TESSARINE_EXPECT_WINVER, else TESSARINE_WINVER that scripts/wine-run sets
// from the prefix), the expected bitness from the prefix name (TESSARINE_PREFIX).
class LiveSystem : public ::testing::Test {
 protected:
  // An empty variable counts as unset. Skipping in SetUp also keeps the test body from running.
  void SetUp() override {
    const char* expected = std::getenv("TESSARINE_EXPECT_WINVER");
    if (!expected || !*expected) expected = std::getenv("TESSARINE_WINVER");
    if (!expected || !*expected) GTEST_SKIP() << "no expected Windows version in the environment";
    winver_ = expected;
    const char* prefix = std::getenv("TESSARINE_PREFIX");
    prefix_ = prefix ? prefix : "";
  }
  // True only if the prefix name starts with "p64"; an unset variable leaves the name empty and
  // gives false.
  bool Expect64() const { return prefix_.rfind("p64", 0) == 0; }

  std::string winver_;
  std::string prefix_;
};

TEST_F(LiveSystem, VersionNamesAndCodes) {
  const OsVersionRecord& os = OsVersion();
  EXPECT_EQ(&OsVersion(), &os);  // gathered once
  EXPECT_EQ(os.platform, 2u);
  EXPECT_EQ(os.product_type, 1u);
  // Stops the test when there is no value, because the lines below dereference it.
  ASSERT_TRUE(os.emulator_version.has_value()) << "these tests run under Wine";
  EXPECT_FALSE(os.emulator_version->empty());
  // Without a prefix name the bitness is unknown, so it is not checked.
  if (!prefix_.empty()) {
    EXPECT_EQ(os.is_64bit, Expect64());
    EXPECT_STREQ(OsBits(), Expect64() ? "64" : "32");
  }
  const std::string wine = "WINE " + *os.emulator_version + " reporting as Windows ";
  const std::string long_name = OsName(0);
  EXPECT_EQ(long_name.rfind(wine, 0), 0u) << long_name;
  EXPECT_EQ(long_name.find(" x64") != std::string::npos, os.is_64bit) << long_name;
  if (winver_ == "win7") {
    EXPECT_EQ(os.major, 6u);
    EXPECT_EQ(os.minor, 1u);
    EXPECT_EQ(OsCode(), 36);
    EXPECT_EQ(OsMask(), 0x1000u | kOsMaskEmulator);
    EXPECT_EQ(OsName(kOsNameShort), "7");
    EXPECT_EQ(OsName(kOsNameNoServicePack | kOsNameBrief), wine + "7");
    EXPECT_NE(long_name.find("Service Pack 1"), std::string::npos) << long_name;
  } else if (winver_ == "win10") {
    EXPECT_EQ(os.major, 10u);
    EXPECT_EQ(os.minor, 0u);
    EXPECT_EQ(OsCode(), 48);
    EXPECT_EQ(OsMask(), 0x8000u | kOsMaskEmulator);
    EXPECT_EQ(OsName(kOsNameShort), "10");
    // Only the start is compared, since a release id may follow the "10".
    EXPECT_EQ(OsName(kOsNameNoServicePack | kOsNameBrief).rfind(wine + "10", 0), 0u);
  } else {
    // An unexpected version fails instead of passing with nothing checked.
    ADD_FAILURE() << "no expectations for " << winver_;
  }
}

// Redirection exists only for a 32-bit process on 64-bit Windows, where "system32" leads to
// another folder. Elsewhere the call has to fail and say why.
TEST_F(LiveSystem, FsRedirectionOnlyUnderWow64) {
  void* old_value = nullptr;
  if (Expect64()) {
    // A file put into the native system folder (through "sysnative") shows in
    // "system32" only while redirection is off.
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // The process id keeps runs at the same time from sharing a file.
    const std::wstring name = L"\\tessarine-redirect-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring native = std::wstring(windows) + L"\\sysnative" + name;
    const std::wstring system32 = std::wstring(windows) + L"\\system32" + name;
    HANDLE file = CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
    // Shows that redirection is on at first; otherwise finding the file later would prove nothing.
    EXPECT_EQ(GetFileAttributesW(system32.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(DisableFsRedirection(&old_value));
    EXPECT_NE(GetFileAttributesW(system32.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(RevertFsRedirection(old_value));
    EXPECT_EQ(GetFileAttributesW(system32.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(native.c_str());
  } else {
    // Cleared so that a nonzero error afterwards must come from the call itself.
    SetLastError(0);
    EXPECT_FALSE(DisableFsRedirection(&old_value));
    EXPECT_NE(GetLastError(), 0u);
  }
}

}  // namespace
}  // namespace qx
