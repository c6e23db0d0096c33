// Gathering the system's version once, and the small system facts.
//
// The version comes from RtlGetVersion (ntdll), which is not subject to the
// compatibility shims of GetVersionExW, with GetVersionExW as fallback; the
// edition from GetProductInfo and the bitness from GetNativeSystemInfo, both
// looked up by name so older systems still run.
#include "corelib/system_info.h"

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "corelib/registry.h"

#include <cinttypes>
#include <cstdio>

namespace qx {
namespace {

// Recorded during static initialisation, on the thread that loads the program.
const DWORD g_main_thread_id = GetCurrentThreadId();

constexpr WORD kArchitectureX64 = 9, kArchitectureItanium = 6;

// When neither call succeeds, the record keeps the values it came with.
void ReadVersionNumbers(OsVersionRecord& os) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;  // 284 bytes: the extended structure
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  const auto rtl_get_version = LookupFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  if (!rtl_get_version || rtl_get_version(&info) != 0) {
    // The failed call may have written to the structure, so it is cleared, and its size set again,
    // before the second try.
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return;
  }
  os.major = info.dwMajorVersion;
  os.minor = info.dwMinorVersion;
  os.build = info.dwBuildNumber;
  os.platform = info.dwPlatformId;
  // The bound is the size of the array, so a text that fills it without a terminator is not read
  // past its end.
  os.service_pack.assign(info.szCSDVersion, wcsnlen(info.szCSDVersion, 128));
  os.suite_mask = info.wSuiteMask;
  os.product_type = info.wProductType;
  // GetProductInfo exists from version 6.0 on. If it is missing or fails, the edition is left as
  // it was.
  if (os.major >= 6) {
    using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
    const auto get_product_info = LookupFunction<GetProductInfoFn>(L"kernel32.dll", "GetProductInfo");
    DWORD edition = 0;
    if (get_product_info && get_product_info(os.major, os.minor, info.wServicePackMajor, info.wServicePackMinor, &edition))
      os.edition = edition;
  }
}

OsVersionRecord GatherOsVersion() {
  OsVersionRecord os;
  using WineGetVersionFn = const char*(CDECL*)();
  if (const auto wine_get_version = LookupFunction<WineGetVersionFn>(L"ntdll.dll", "wine_get_version")) {
    if (const char* version = wine_get_version()) os.emulator_version = version;
  }
  // Must come before the tests of major, platform and product_type below.
  ReadVersionNumbers(os);
  if (os.major >= 5) {
    using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
    // GetSystemInfo would describe the emulated 32-bit processor to a 32-bit process on 64-bit
    // Windows; the native call gives the real one.
    if (const auto get_native = LookupFunction<GetNativeSystemInfoFn>(L"kernel32.dll", "GetNativeSystemInfo")) {
      SYSTEM_INFO info{};
      get_native(&info);
      os.is_64bit = info.wProcessorArchitecture == kArchitectureX64 ||
                    info.wProcessorArchitecture == kArchitectureItanium;
    }
  }
  os.server_r2 = GetSystemMetrics(SM_SERVERR2) != 0;
  os.media_center = GetSystemMetrics(SM_MEDIACENTER) != 0;
  os.starter = GetSystemMetrics(SM_STARTER) != 0;
  os.tablet_pc = GetSystemMetrics(SM_TABLETPC) != 0;
  // Windows 11 also reports version 10.0, so it takes this branch too.
  if (os.platform == 2 && os.major == 10 && os.minor == 0 && os.product_type == 1) {
    RegistryKey key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion", kRegOpenOnly, KEY_READ))
      os.release_id = key.ReadString("ReleaseId", "");
  }
  return os;
}

// Empty when the system has no text for the code; SystemErrorText then falls back to the number.
std::wstring FormatSystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own block through this argument, hence
  // the cast, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone,
  // since no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer) text.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && iswspace(text.back())) text.pop_back();
  return text;
}

// HResultText recognises this text by its "Error 0x" prefix, so the two must change together.
std::wstring HexErrorText(DWORD code) {
  wchar_t buffer[32];
  swprintf(buffer, 32, L"Error 0x%08X", unsigned(code));
  return buffer;
}

// INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also report a
// missing path as a folder.
bool FolderPresent(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void EnsureBackslash(std::wstring& path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
}

// Tries the user's temp path, then "temp" in the Windows folder, then c:\temp. Each result ends in
// a backslash, so a file name can be added directly.
std::wstring FindTempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // A path too long for the buffer makes the call return the size needed, which is above MAX_PATH;
  // the buffer is then not used. The path itself need not exist, hence the folder test.
  std::wstring path = length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
  if (!path.empty() && FolderPresent(path)) {
    EnsureBackslash(path);
    return path;
  }
  length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  path = length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
  if (!path.empty()) {
    EnsureBackslash(path);
    path += L"temp";
    if (FolderPresent(path)) {
      EnsureBackslash(path);
      return path;
    }
  }
  path = L"c:\\temp";
  // The result is not looked at: the call also fails when the folder is already there, and the
  // path is returned either way.
  CreateDirectoryW(path.c_str(), nullptr);
  EnsureBackslash(path);
  return path;
}

// Text beyond 95 characters is cut.
std::string Printf(const char* format, auto... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

// Gathered on the first call, once even if several threads arrive together; later calls return the
// same record.
const OsVersionRecord& OsVersion() {
  static const OsVersionRecord os = GatherOsVersion();
  return os;
}

const char* OsBits() { return OsVersion().is_64bit ? "64" : "32"; }

std::wstring SystemErrorText(DWORD code) {
  if (code == 0) return {};
  if (code == ERROR_INVALID_PASSWORD) return L"Incorrect password.";
  std::wstring text = FormatSystemMessage(code);
  return text.empty() ? HexErrorText(code) : text;
}

std::string SystemErrorTextA(DWORD code) {
  std::string text;
  WideToCodePage(SystemErrorText(code), kCodePageAnsi, text);
  return text;
}

std::wstring HResultText(HRESULT code) {
  const DWORD value = DWORD(code);
  // HRESULTs of the form 0x8007xxxx carry a Win32 error in the low 16 bits: 0x80070005 is looked
  // up as error 5. 0x80070000 carries 0 and gives an empty text.
  if ((value & 0xFFFF0000u) == 0x80070000u) {
    std::wstring text = SystemErrorText(value & 0xFFFFu);
    // Without a system text the fallback shows only the low half, such as 0x0000FFFF; it is
    // replaced to show the full 0x8007FFFF.
    if (text.starts_with(L"Error 0x")) text = HexErrorText(value);
    return text;
  }
  return SystemErrorText(value);
}

// Negative values take the first branch and are printed as milliseconds.
std::string MillisecondsText(int64_t ms) {
  auto plural = [](int64_t n) { return n == 1 ? "" : "s"; };
  if (ms < 1000) return Printf("%" PRId64 " millisecond%s", ms, plural(ms));
  if (ms < 100000) return Printf("%.1f seconds", double(ms) * 0.001);
  // Divisions drop the remainder, so nothing rounds up from here on: 100000 ms is 100 s and gives
  // "1 minute, 40 seconds"; 93600000 ms is 26 h and gives "1 day, 2 hours".
  const int64_t s = ms / 1000, m = s / 60;
  if (s < 3600) return Printf("%" PRId64 " minute%s, %" PRId64 " seconds", m, plural(m), s % 60);
  const int64_t h = m / 60;
  if (m < 1440) return Printf("%" PRId64 " hour%s, %" PRId64 " minutes", h, plural(h), m % 60);
  const int64_t d = h / 24;
  return Printf("%" PRId64 " day%s, %" PRId64 " hours", d, plural(d), h % 24);
}

// Chosen once; a later change of the environment or removal of the folder is not noticed.
const std::wstring& TempFolder() {
  static const std::wstring folder = FindTempFolder();
  return folder;
}

// Redirection is switched for the calling thread only, so RevertFsRedirection must be called on
// the same thread with the value stored here.
bool DisableFsRedirection(void** old_value) {
  using Fn = BOOL(WINAPI*)(void**);
  const auto disable = LookupFunction<Fn>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  if (!disable) {
    // Lets callers use GetLastError whether the function is missing or fails.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  return disable(old_value) != FALSE;
}

bool RevertFsRedirection(void* old_value) {
  using Fn = BOOL(WINAPI*)(void*);
  const auto revert = LookupFunction<Fn>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  if (!revert) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  return revert(old_value) != FALSE;
}

std::string LanguageName() {
  char buffer[1024];
  const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, buffer, sizeof buffer);
  // The length returned counts the terminator, and is 0 on failure.
  return length > 0 ? std::string(buffer, length - 1) : std::string();
}

DWORD MainThreadId() { return g_main_thread_id; }

// Only the address is tested and the function is never called, so its real signature does not
// matter here.
bool RunsUnderWine() {
  return LookupFunction<void (*)()>(L"ntdll.dll", "wine_get_version") != nullptr;
}

std::wstring OwnProgramPath() {
  // The longest path there is: the call cuts a longer one rather than failing.
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  // A cut path returns the full buffer size and a failure returns 0; both give an empty path
  // rather than a wrong one.
  path.resize(n < path.size() ? n : 0);
  return path;
}

}  // namespace qx
