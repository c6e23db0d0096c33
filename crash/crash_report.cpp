/*
 * Builds the crash report as one string, section by section: the exception, the process and
 * system, the registers, the modules and the call stack. WriteCrashReport appends in that fixed
 * order to the caller's text, so anything already there is kept. Some helpers return a whole line
 * or nothing, which lets a missing system function or registry value drop its line without a check
 * at the call. The text functions outside the unnamed namespace depend on their arguments alone.
 */
#include "crash/crash_report.h"

#include "corelib/handles.h"
#include "corelib/number_text.h"
#include "corelib/out_of_memory.h"
#include "corelib/system_info.h"
#include "crash/call_stack.h"
#include "crash/exception_text.h"
#include "crash/process_modules.h"
#include "crash/report_secrets.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tess {
namespace {

constexpr uint32_t kAccessViolation = 0xC0000005;

// Gives an empty string for a missing key, another value type or data over 1023 bytes. A null
// `name` reads the key's default value.
std::string ReadAnsiValue(HKEY root, const char* subkey, const char* name) {
  qx::UniqueRegKey key;
  if (RegOpenKeyExA(root, subkey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
  char buffer[1024];
  DWORD type = 0;
  // Registry strings need not end in a zero, so one byte is kept back for the one added below.
  DWORD size = sizeof buffer - 1;
  if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
  return buffer;
}

std::string BrowserVersion() {
  constexpr char kKey[] = "SOFTWARE\\Microsoft\\Internet Explorer";
  // From version 10 on, Internet Explorer keeps a 9.x number in "Version" and its real one in
  // "svcVersion", so the latter is tried first.
  std::string version = ReadAnsiValue(HKEY_LOCAL_MACHINE, kKey, "svcVersion");
  if (version.empty()) version = ReadAnsiValue(HKEY_LOCAL_MACHINE, kKey, "Version");
  return version;
}

uint64_t FileTimeValue(const FILETIME& time) {
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::string ProcessTimesLine() {
  using GetTimes = BOOL(WINAPI*)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
  const auto get_times = qx::LookupFunction<GetTimes>(L"kernel32.dll", "GetProcessTimes");
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (!get_times || !get_times(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  GetSystemTimeAsFileTime(&now);
  const uint64_t start = FileTimeValue(created), end = FileTimeValue(now);
  // File times count 100-nanosecond steps: 900,000,000 of them are 90 seconds, and 10,000 make a
  // millisecond. A clock set back since the start gives 0 rather than a huge unsigned difference.
  const int64_t wall_seconds = end > start ? int64_t((end - start) / 10000000u) : 0;
  return "Process/kernel/user time: " + qx::ElapsedTimeText(wall_seconds) + " / " +
         qx::MillisecondsText(int64_t(FileTimeValue(kernel) / 10000u)) + " / " +
         qx::MillisecondsText(int64_t(FileTimeValue(user) / 10000u)) + "\r\n";
}

// Ends without a line break; the section that follows begins with its own.
void WriteRegisters(const CONTEXT& c, std::string& text) {
  text += "\r\nCPU Registers:\r\nFlags: " + Hex8(c.EFlags);
  const struct {
    const char* label;
    DWORD value;
  } registers[] = {
      {"\r\n  EAX: ", c.Eax}, {"\r\n  EBX: ", c.Ebx}, {"\r\n  ECX: ", c.Ecx},   {"\r\n  EDX: ", c.Edx},
      {"\r\n  EDI: ", c.Edi}, {"\r\n  ESI: ", c.Esi}, {"\r\n  EIP: ", c.Eip},   {"\r\n  EBP: ", c.Ebp},
      {"\r\n  ESP: ", c.Esp}, {"\r\n   CS: ", c.SegCs}, {"\r\n   DS: ", c.SegDs}, {"\r\n   ES: ", c.SegEs},
      {"\r\n   FS: ", c.SegFs}, {"\r\n   GS: ", c.SegGs}, {"\r\n   SS: ", c.SegSs},
  };
  for (const auto& r : registers) text += r.label + Hex8(r.value);
}

}  // namespace

std::string Hex8(uint32_t value) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08X", unsigned(value));
  return buffer;
}

std::string OfficeLine(std::string_view current_version) {
  // "Word.Application.16" leaves "16" and gives "Office: 16 (2016)". Without a dot the whole text
  // is the version; one missing from the table, such as "13", gives "Office: 13 ()".
  const size_t dot = current_version.rfind('.');
  const std::string_view version = dot == std::string_view::npos ? current_version : current_version.substr(dot + 1);
  if (version.empty()) return {};
  static constexpr struct {
    std::string_view version;
    const char* release;
  } kReleases[] = {{"7", "97"},   {"8", "98"},   {"9", "2000"}, {"10", "XP"},   {"11", "2003"},
                   {"12", "2007"}, {"14", "2010"}, {"15", "2013"}, {"16", "2016"}};
  const char* release = "";
  for (const auto& r : kReleases)
    if (r.version == version) release = r.release;
  return "Office: " + std::string(version) + " (" + release + ")\r\n";
}

std::string LocaleLine(uint32_t locale, uint32_t code_page) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Locale: 0x%X  Codepage: %u\r\n", unsigned(locale), unsigned(code_page));
  return buffer;
}

std::string_view CommandLineArguments(std::string_view line) {
  size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    const size_t close = line.find('"', 1);
    // An unclosed quote takes the whole line as the path and leaves no arguments. Otherwise "C:\My
    // Files\setup.exe" /s gives /s, the blank inside the quotes being part of the path.
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

void WriteCrashReport(const CrashRecord& record, std::string& text) {
  std::vector<ProcessModule> modules;
  EnumerateProcessModules(modules);
  std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.base < b.base; });

  text += "Exception: ";
  text += ExceptionCodeText(record.code);
  text += "\r\n\r\nProduct: ";
  text += kCrashProductName;
  text += "\r\nException code: " + Hex8(record.code) + "\r\nAddress: " + Hex8(record.address) + "\r\n";
  // No line when the address lies in no module, as after a jump through a bad pointer.
  for (const ProcessModule& module : modules)
    if (module.Contains(record.address)) text += "Module: " + module.name + "\r\n";
  if (record.code == kAccessViolation) {
    text += std::string("Read/write: ") + (record.write ? "write" : "read") + "\r\nMemory address: " +
            Hex8(record.memory_address) + "\r\n";
  }
  text += "Thread ID: " + std::to_string(record.thread_id) + "  Main Thread: " + std::to_string(qx::MainThreadId()) +
          "\r\n";
  text += ProcessTimesLine();
  text += "OS: " + qx::OsName(0) + "\r\n";
  text += "IE: " + BrowserVersion() + "\r\n";
  text += OfficeLine(ReadAnsiValue(HKEY_CLASSES_ROOT, "Word.Application\\CurVer", nullptr));
  text += "Language: " + qx::LanguageName() + "\r\n";
  text += LocaleLine(GetUserDefaultLCID(), GetACP());
  if (qx::OutOfMemoryOccurred()) text += "A previous out-of-memory condition occurred.\r\n";
  const char* command_line = GetCommandLineA();
  // A string_view must not be built from a null pointer.
  const std::string_view arguments = CommandLineArguments(command_line ? command_line : "");
  if (!arguments.empty()) text += "Command line: " + RedactedSecrets(arguments) + "\r\n";
  WriteRegisters(record.context, text);
  if (!modules.empty()) {
    text += "\r\n\r\nModules:\r\n";
    // The end address is inclusive: base 00400000 with size 1000 (hex) is listed as 00400000
    // 00400FFF.
    for (const ProcessModule& module : modules)
      text += Hex8(module.base) + " " + Hex8(module.base + module.size - 1) + " " + module.path + "\r\n";
  }
  text += "\r\nCall Stack:\r\n";
  WriteCallStack(record.context, record.thread_id, text);
}

}  // namespace tess
