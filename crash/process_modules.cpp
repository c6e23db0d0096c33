/*
 * Fills a list with the path, name, base and size of the modules in a process, from the first of
 * two Windows sources that answers. EnumerateProcessModules asks the tool help snapshot, and turns
 * to the process-status functions when that finds no module. Both helpers look their functions up
 * by name at run time, so a missing one means a false result and the next source gets its turn.
 */
#include "crash/process_modules.h"

#include "corelib/handles.h"

#include <algorithm>
#include <psapi.h>
#include <tlhelp32.h>

namespace tess {
namespace {

// Tool help first; the process-status library where it is missing.
bool FromSnapshot(std::vector<ProcessModule>& list, DWORD process_id) {
  using CreateSnapshot = HANDLE(WINAPI*)(DWORD, DWORD);
  // The 8-bit entry (548 bytes): the report is 8-bit text.
  using ModuleWalk = BOOL(WINAPI*)(HANDLE, tagMODULEENTRY32*);
  // One library must supply all three functions, or the next name is tried. Once a set is complete
  // its answer is final: a failed snapshot returns false without a look at the second library.
  for (const wchar_t* library : {L"kernel32.dll", L"tlhelp32.dll"}) {
    const auto create = qx::LookupFunction<CreateSnapshot>(library, "CreateToolhelp32Snapshot");
    const auto first = qx::LookupFunction<ModuleWalk>(library, "Module32First");
    const auto next = qx::LookupFunction<ModuleWalk>(library, "Module32Next");
    if (!create || !first || !next) continue;
    qx::UniqueHandle snapshot(create(TH32CS_SNAPMODULE, process_id));
    if (!snapshot) return false;
    tagMODULEENTRY32 entry{};
    // Module32First fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = first(snapshot.get(), &entry); more; more = next(snapshot.get(), &entry)) {
      list.push_back({entry.szExePath, entry.szModule, uint32_t(reinterpret_cast<uintptr_t>(entry.modBaseAddr)),
                      uint32_t(entry.modBaseSize)});
    }
    return !list.empty();
  }
  return false;
}

bool FromProcessStatus(std::vector<ProcessModule>& list, DWORD process_id) {
  using EnumModules = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
  using ModuleText = DWORD(WINAPI*)(HANDLE, HMODULE, char*, DWORD);
  using ModuleInfo = BOOL(WINAPI*)(HANDLE, HMODULE, MODULEINFO*, DWORD);
  const auto enumerate = qx::LookupFunction<EnumModules>(L"psapi.dll", "EnumProcessModules");
  const auto file_name = qx::LookupFunction<ModuleText>(L"psapi.dll", "GetModuleFileNameExA");
  const auto base_name = qx::LookupFunction<ModuleText>(L"psapi.dll", "GetModuleBaseNameA");
  const auto information = qx::LookupFunction<ModuleInfo>(L"psapi.dll", "GetModuleInformation");
  if (!enumerate || !file_name || !base_name || !information) return false;

  // Stays empty for the own process, whose pseudo handle needs no closing; only a handle from
  // OpenProcess is owned and closed.
  qx::UniqueHandle opened;
  HANDLE process = GetCurrentProcess();
  if (process_id != GetCurrentProcessId()) {
    opened.reset(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    if (!opened) return false;
    process = opened.get();
  }
  DWORD bytes = 0;
  // This call has no room for handles and only learns how many bytes they take.
  if (!enumerate(process, nullptr, 0, &bytes) || bytes == 0) return false;
  std::vector<HMODULE> modules(bytes / sizeof(HMODULE));
  if (!enumerate(process, modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &bytes)) return false;
  // Modules may come or go between the two calls. With room for 40, a second answer of 38 cuts the
  // two unfilled handles, and one of 42 keeps the 40 that fitted.
  modules.resize(std::min<size_t>(modules.size(), bytes / sizeof(HMODULE)));
  for (HMODULE module : modules) {
    MODULEINFO info{};
    if (!information(process, module, &info, sizeof info)) continue;
    char path[1024] = "";
    char name[1024] = "";
    // The results are not checked: a module whose text cannot be had is still listed, with the
    // empty string set above.
    file_name(process, module, path, 1023);
    base_name(process, module, name, 1023);
    list.push_back({path, name, uint32_t(reinterpret_cast<uintptr_t>(info.lpBaseOfDll)), uint32_t(info.SizeOfImage)});
  }
  return !list.empty();
}

}  // namespace

bool EnumerateProcessModules(std::vector<ProcessModule>& list, uint32_t process_id) {
  list.clear();
  const DWORD id = process_id ? process_id : GetCurrentProcessId();
  if (FromSnapshot(list, id)) return true;
  list.clear();
  return FromProcessStatus(list, id);
}

}  // namespace tess
