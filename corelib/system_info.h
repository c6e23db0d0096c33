// Facts about the running system: its version record and the code, mask and
// names derived from it, bitness, error texts, the temporary folder, file-system
// redirection, the user's language and the main thread.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx {

// Gathered once per process (OsVersion()); the naming rules below are pure
// functions of it so any system can be described.
struct OsVersionRecord {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platform = 0;  // 0 Win32s, 1 9x family, 2 NT family
  std::wstring service_pack;
  uint32_t suite_mask = 0;
  uint32_t product_type = 0;  // 1 workstation, others server kinds
  uint32_t edition = 0;       // GetProductInfo, 0 when unavailable
  bool is_64bit = false;      // native processor x64 or Itanium
  std::optional<std::string> emulator_version;  // "wine_get_version"
  // System metrics the names use.
  bool server_r2 = false;
  bool media_center = false;
  bool starter = false;
  bool tablet_pc = false;
  // "ReleaseId" of the version key, read only for 10.0 workstations.
  std::string release_id;
};

inline constexpr uint32_t kSuiteEnterprise = 0x0002;
inline constexpr uint32_t kSuiteEmbedded = 0x0040;
inline constexpr uint32_t kSuiteDatacenter = 0x0080;
inline constexpr uint32_t kSuitePersonal = 0x0200;
inline constexpr uint32_t kSuiteWebEdition = 0x0400;
inline constexpr uint32_t kSuiteStorageServer = 0x2000;
inline constexpr uint32_t kSuiteComputeCluster = 0x4000;
inline constexpr uint32_t kSuiteHomeServer = 0x8000;

inline constexpr uint32_t kOsMaskEmulator = 0x40000;

// OsName options.
inline constexpr unsigned kOsNameNoServicePack = 1;
inline constexpr unsigned kOsNameBrief = 2;  // no edition words
inline constexpr unsigned kOsNameShort = 4;  // brief, no "Windows ", no service pack

const OsVersionRecord& OsVersion();

int OsCode(const OsVersionRecord& os);
uint32_t OsMask(const OsVersionRecord& os);
std::string OsName(const OsVersionRecord& os, unsigned options);
inline int OsCode() { return OsCode(OsVersion()); }
inline uint32_t OsMask() { return OsMask(OsVersion()); }
inline std::string OsName(unsigned options) { return OsName(OsVersion(), options); }
const char* OsBits();  // "64" or "32"

// The running program's own file; empty when the system cannot say.
std::wstring OwnProgramPath();

// Wine rather than Windows: some shell features (taskbar pinning, button
// pictures) behave differently there.
bool RunsUnderWine();

// The system's message for an error code; "Error 0x%08X" when it has none.
std::wstring SystemErrorText(DWORD code);
std::string SystemErrorTextA(DWORD code);  // ANSI, "?" for what does not convert
std::wstring HResultText(HRESULT code);

std::string MillisecondsText(int64_t milliseconds);

// Always ends in "\".
const std::wstring& TempFolder();

// Switch file-system redirection of this 32-bit process off and back on;
// false where the system has no redirection.
bool DisableFsRedirection(void** old_value);
bool RevertFsRedirection(void* old_value);

std::string LanguageName();
DWORD MainThreadId();

}  // namespace qx
