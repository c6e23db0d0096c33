// The naming rules for a system version record: OsCode, OsMask and OsName.
#include "corelib/system_info.h"

#include "corelib/code_page.h"

#include <cstdio>
#include <utility>

namespace qx {
namespace {

constexpr uint32_t kWorkstation = 1;
constexpr uint32_t kPlatformWin32s = 0, kPlatform9x = 1, kPlatformNt = 2;
// The first build at which a 10.0 server counts as 2019 instead of 2016. OsCode, OsMask and
// NameNt10 all compare with it, so code, mask and name agree.
constexpr uint32_t kServer2019Build = 17733;

bool IsWorkstation(const OsVersionRecord& os) { return os.product_type == kWorkstation; }
bool Has(const OsVersionRecord& os, uint32_t suite) { return (os.suite_mask & suite) != 0; }
bool Is(const OsVersionRecord& os, uint32_t major, uint32_t minor) { return os.major == major && os.minor == minor; }

// Each suffix starts with its own space, so OsName can append the result directly; a number not in
// the table, such as 19 or 34, adds nothing.
const char* EditionSuffix(uint32_t edition) {
  static constexpr std::pair<uint32_t, const char*> kEditions[] = {
      {1, " Ultimate"},
      {2, " Home Basic"},
      {3, " Home Premium"},
      {4, " Enterprise"},
      {5, " Home Basic N"},
      {6, " Business"},
      {7, " Server Standard"},
      {8, " Datacenter"},
      {9, " Small Business Server"},
      {10, " Enterprise"},
      {11, " Starter"},
      {12, " Datacenter (core)"},
      {13, " Server Standard (core)"},
      {14, " Enterprise (core)"},
      {15, " Enterprise for Itanium"},
      {16, " Business N"},
      {17, " Web Server"},
      {18, " Cluster Server"},
      {20, " Storage Server Express"},
      {21, " Storage Server Standard"},
      {22, " Storage Server Workgroup"},
      {23, " Storage Server Enterprise"},
      {24, " for Windows Essential Server Solutions"},
      {25, " Small Business Server Premium"},
      {26, " Home Premium N"},
      {27, " Enterprise N"},
      {28, " Ultimate N"},
      {29, " Web Server (core)"},
      {30, " Essential Business Server Management Server"},
      {31, " Essential Business Server Security Server"},
      {32, " Essential Business Server Messaging Server"},
      {33, " Server Foundation"},
      {35, " for Windows Essential Server Solutions (without Hyper-V)"},
      {36, " Server Standard (without Hyper-V)"},
      {37, " Server Datacenter (without Hyper-V)"},
      {38, " Server Enterprise (without Hyper-V)"},
      {39, " Server Datacenter (without Hyper-V) (core)"},
      {40, " Server Standard (without Hyper-V) (core)"},
      {41, " Server Enterprise (without Hyper-V) (core)"},
      {42, " Hyper-V Server"},
      {43, " Storage Server Express (core)"},
      {44, " Storage Server Standard (core)"},
      {45, " Storage Server Workgroup (core)"},
      {46, " Storage Server Enterprise (core)"},
      {47, " Starter N"},
      {48, " Professional"},
      {49, " Professional N"},
      {56, " MultiPoint Server"},
      {57, " MultiPoint Server (core)"},
      {63, " Small Business Server Premium (core)"},
      {64, " Cluster Server (without Hyper-V)"},
  };
  for (const auto& [number, suffix] : kEditions) {
    if (number == edition) return suffix;
  }
  return "";
}

std::string Printf(const char* format, auto... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The minor number is matched in bands: up to 9 is 95, 10 to 89 is 98, and 90 or more is ME. The
// second-release names need an exact build number and are left out of brief names.
std::string Name9x(const OsVersionRecord& os, bool brief) {
  if (os.major != 4) return Printf("9x %u.%u", os.major, os.minor);
  if (os.minor <= 9) return !brief && os.build == 1111 ? "95 OSR2" : "95";
  if (os.minor >= 90) return "ME";
  return !brief && os.build == 2222 ? "98 SE" : "98";
}

// Relies on short_form implying brief, as OsName sets them up; the cases for minor 0 and 1 look
// only at brief. An unlisted minor gives a numeric name such as "NT 5.3".
std::string NameNt5(const OsVersionRecord& os, bool brief, bool short_form) {
  std::string name;
  switch (os.minor) {
    case 0:
      name = "2000";
      if (brief) break;
      if (IsWorkstation(os)) name += " Professional";
      else if (Has(os, kSuiteEnterprise)) name += " Advanced Server";
      else if (Has(os, kSuiteDatacenter)) name += " Datacenter Server";
      else name += " Server";
      break;
    case 1:
      name = "XP";
      if (brief) break;
      // From here on the words add up instead of excluding each other: a media center and tablet
      // record without the personal or embedded suite reads "XP Professional Media Center Tablet
      // PC".
      name += Has(os, kSuitePersonal) ? " Home" : " Professional";
      if (Has(os, kSuiteEmbedded)) name += " Embedded";
      if (os.media_center) name += " Media Center";
      if (os.starter) name += " Starter";
      if (os.tablet_pc) name += " Tablet PC";
      break;
    case 2:
      // The two special cases of 5.2 must come before the general server names, or a home server
      // and a 64-bit workstation would both be named 2003.
      if (Has(os, kSuiteHomeServer)) return short_form ? "XP" : "Home Server";
      if (IsWorkstation(os) && os.is_64bit) return brief ? "XP" : "XP Professional";
      if (short_form) return "2003";
      name = Has(os, kSuiteStorageServer) ? "Storage Server 2003" : "Server 2003";
      // R2 is added before the brief check, so a brief name still tells "Server 2003 R2" from
      // "Server 2003"; the suite words after it are for full names only.
      if (os.server_r2) name += " R2";
      if (brief) break;
      if (Has(os, kSuiteEnterprise)) name += " Enterprise";
      if (Has(os, kSuiteDatacenter)) name += " Datacenter";
      if (Has(os, kSuiteWebEdition)) name += " Web";
      if (Has(os, kSuiteComputeCluster)) name += " Compute Cluster";
      break;
    default: name = Printf("NT 5.%u", os.minor); break;
  }
  return name;
}

// 6.0 and 6.1 servers name their suite only when no edition number is known.
std::string ServerSuiteWords(const OsVersionRecord& os, bool brief) {
  std::string words;
  // OsName appends the edition's own words later, so adding the suite here as well could give "
  // Enterprise" twice.
  if (brief || os.edition != 0) return words;
  if (Has(os, kSuiteDatacenter)) words += " Datacenter";
  if (Has(os, kSuiteEnterprise)) words += " Enterprise";
  return words;
}

// The short form merges neighbours: 6.0 and 6.1 servers are both "2008", 6.2 and 6.3 servers both
// "2012", and workstations of 6.2 and 6.3 both "8".
std::string NameNt6(const OsVersionRecord& os, bool brief, bool short_form) {
  const bool workstation = IsWorkstation(os);
  switch (os.minor) {
    case 0:
      // "Home" is taken from the suite only when no edition number is known; otherwise
      // EditionSuffix supplies the wording.
      if (workstation) return !brief && os.edition == 0 && Has(os, kSuitePersonal) ? "Vista Home" : "Vista";
      return (short_form ? "2008" : "Server 2008") + ServerSuiteWords(os, brief);
    case 1:
      if (workstation) return "7";
      return (short_form ? "2008" : "Server 2008 R2") + ServerSuiteWords(os, brief);
    case 2: return workstation ? "8" : (short_form ? "2012" : "Server 2012");
    case 3:
      if (workstation) return short_form ? "8" : "8.1";
      return short_form ? "2012" : "Server 2012 R2";
    case 4: return short_form ? "10" : "10 alpha";
    default: return short_form ? "NT6" : Printf("NT 6.%u", os.minor);
  }
}

// Only servers are told apart by build: 17732 gives "Server 2016" and 17733 gives "Server 2019",
// while a workstation is "10" at any build.
std::string NameNt10(const OsVersionRecord& os, bool short_form) {
  if (IsWorkstation(os)) return "10";
  const bool is_2019 = os.build >= kServer2019Build;
  if (short_form) return is_2019 ? "2019" : "2016";
  return is_2019 ? "Server 2019" : "Server 2016";
}

std::string NameNt(const OsVersionRecord& os, bool brief, bool short_form) {
  if (os.major == 5) return NameNt5(os, brief, short_form);
  if (os.major == 6) return NameNt6(os, brief, short_form);
  if (Is(os, 10, 0)) return NameNt10(os, short_form);
  return Printf("NT %u.%u", os.major, os.minor);
}

}  // namespace

int OsCode(const OsVersionRecord& os) {
  if (os.platform != kPlatformNt) return 0;
  const bool ws = IsWorkstation(os);
  if (Is(os, 5, 1)) return 20;
  if (Is(os, 5, 2)) {
    if (Has(os, kSuiteHomeServer)) return 28;
    if (ws) return os.is_64bit ? 24 : 20;
    return os.server_r2 ? 26 : 22;
  }
  if (Is(os, 6, 0)) return ws ? 30 : 32;
  // Here the server has the lower number, unlike 6.0, 6.2 and 6.3, so the order of the codes does
  // not tell a workstation from a server.
  if (Is(os, 6, 1)) return ws ? 36 : 34;
  if (Is(os, 6, 2)) return ws ? 40 : 42;
  if (Is(os, 6, 3)) return ws ? 44 : 46;
  if (Is(os, 6, 4)) return 48;
  if (Is(os, 10, 0)) return ws ? 48 : (os.build < kServer2019Build ? 50 : 52);
  return 0;
}

// Picks one version bit per record. 0x1 stays when no branch knows the version, for example 5.3 on
// NT or a 9x record whose major is not 4. Related systems share a bit: 6.0 and 6.1 servers are
// both 0x800.
uint32_t OsMask(const OsVersionRecord& os) {
  uint32_t mask = 0x1;
  const bool ws = IsWorkstation(os);
  if (os.platform == kPlatformWin32s) {
    mask = 0x2;
  } else if (os.platform == kPlatform9x) {
    // The bands match those in Name9x, so 4.10 gives 0x8 here and "98" there.
    if (os.major == 4) mask = os.minor <= 9 ? 0x4 : (os.minor < 90 ? 0x8 : 0x10);
  } else if (os.platform == kPlatformNt) {
    if (os.major <= 3) mask = 0x20;
    else if (os.major == 4) mask = 0x40;
    else if (Is(os, 5, 0)) mask = 0x80;
    else if (Is(os, 5, 1)) mask = 0x100;
    else if (Is(os, 5, 2)) mask = ws ? 0x100 : 0x200;
    else if (Is(os, 6, 0)) mask = ws ? 0x400 : 0x800;
    else if (Is(os, 6, 1)) mask = ws ? 0x1000 : 0x800;
    else if (Is(os, 6, 2) || Is(os, 6, 3)) mask = ws ? 0x2000 : 0x4000;
    else if (Is(os, 6, 4)) mask = 0x8000;
    else if (Is(os, 10, 0)) mask = ws ? 0x8000 : (os.build < kServer2019Build ? 0x10000 : 0x20000);
  }
  // Added to the version bit instead of replacing it, so a test for the reported version still
  // matches under an emulator.
  if (os.emulator_version) mask |= kOsMaskEmulator;
  return mask;
}

// Builds the name from left to right: emulator, "Windows ", version, edition, " x64", service
// pack, release. A 64-bit 6.1 workstation with edition 1 and "Service Pack 1" gives "Windows 7
// Ultimate x64 Service Pack 1".
std::string OsName(const OsVersionRecord& os, unsigned options) {
  const bool short_form = (options & kOsNameShort) != 0;
  // Short implies brief, which the naming functions above depend on.
  const bool brief = short_form || (options & kOsNameBrief) != 0;
  std::string name;
  if (!short_form) {
    if (os.emulator_version) name = "WINE " + *os.emulator_version + " reporting as ";
    name += "Windows ";
  }
  if (os.platform == kPlatformWin32s) name += Printf("%u.%u", os.major, os.minor);
  else if (os.platform == kPlatform9x) name += Name9x(os, brief);
  else if (os.platform == kPlatformNt) name += NameNt(os, brief, short_form);

  if (!brief) {
    // Names below 6 already carry their edition words from the suite bits, so the edition number
    // is used only from 6 on.
    if (os.major >= 6) name += EditionSuffix(os.edition);
    if (os.is_64bit) name += " x64";
  }
  // The short form ends here, without "Windows ", service pack or release; a brief name goes on
  // and can still receive the last two.
  if (short_form) return name;

  if (!(options & kOsNameNoServicePack) && !os.service_pack.empty()) {
    // The record's text may bring its own leading space; this avoids a double one.
    if (os.service_pack.front() != L' ') name += ' ';
    std::string service_pack;
    WideToCodePage(os.service_pack, kCodePageAnsi, service_pack);  // "?" for what the code page lacks
    name += service_pack;
  }
  if (os.platform == kPlatformNt && Is(os, 10, 0) && IsWorkstation(os) && !os.release_id.empty())
    name += " " + os.release_id;
  // Removes blanks at the end of the service pack or release text, and the space after "Windows"
  // when the platform is unknown and no version was added.
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
    name.pop_back();
  return name;
}

}  // namespace qx
