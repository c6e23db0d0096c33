/*
 * Writes the call stack of a 32-bit x86 thread as text, one line per frame, from a saved CONTEXT.
 * WriteCallStack loads the debug help library from the system folder, looks up its functions,
 * starts the symbol handler and then walks the stack, with FrameLabel naming each address. Without
 * the library or one of the functions the walk depends on, it returns and leaves the text as it
 * was. Symbol cleanup has to come before the library is unloaded, which happens when the function
 * returns.
 */
#include "crash/call_stack.h"

#include "corelib/handles.h"
#include "crash/process_modules.h"

#include <dbghelp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tess {
namespace {

using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, DWORD64*, SYMBOL_INFO*);
using SymInitializeFn = BOOL(WINAPI*)(HANDLE, const char*, BOOL);
using SymCleanupFn = BOOL(WINAPI*)(HANDLE);
using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
using StackWalk64Fn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, STACKFRAME64*, void*, PREAD_PROCESS_MEMORY_ROUTINE64,
                                    PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                    PTRANSLATE_ADDRESS_ROUTINE64);

constexpr DWORD kMachineI386 = 0x14C;
// The symbol's name runs on past the end of SYMBOL_INFO, so the buffer must hold the structure and
// kMaxSymbolName characters; raise both constants together.
constexpr size_t kSymbolBufferSize = 2104;
constexpr ULONG kMaxSymbolName = 2000;

qx::UniqueLibrary LoadDebugHelp() {
  wchar_t path[MAX_PATH];
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // The appended name takes 12 characters and a NUL. The test also rejects the larger size
  // returned when the buffer was too small.
  if (n == 0 || n + 14 > MAX_PATH) return {};
  wcscpy(path + n, L"\\DBGHELP.DLL");
  return qx::UniqueLibrary(LoadLibraryW(path));
}

template <class Fn>
Fn Find(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// Gives "MODULE.DLL Function" when both are known. Without a symbol only the module name is left;
// outside the listed modules the label has no module name.
std::string FrameLabel(uint32_t pc, const std::vector<ProcessModule>& modules, HANDLE process,
                       SymFromAddrFn from_address) {
  std::string label;
  for (const ProcessModule& module : modules) {
    if (module.Contains(pc)) {
      label = UpperAscii(module.name);
      break;
    }
  }
  alignas(SYMBOL_INFO) char buffer[kSymbolBufferSize] = {};
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = kMaxSymbolName;
  DWORD64 displacement = 0;
  if (from_address(process, pc, &displacement, symbol)) {
    const size_t room = std::min<size_t>(kMaxSymbolName, buffer + sizeof buffer - symbol->Name);
    // The shortest of the reported length, the space left in the buffer and the distance to the
    // first NUL wins, so the append never reads past the buffer.
    const size_t length = std::min<size_t>({symbol->NameLen, room, strnlen(symbol->Name, room)});
    label += ' ';
    label.append(symbol->Name, length);
  }
  return label;
}

}  // namespace

// Going through ReadProcessMemory makes a bad address return false instead of raising an access
// violation, which matters when the stack pointer itself may be damaged. A partial read counts as
// failure.
bool ReadOwnMemory(uint32_t address, void* out, size_t size) {
  SIZE_T read = 0;
  return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(uintptr_t(address)), out, size,
                           &read) &&
         read == size;
}

void WriteCallStack(const CONTEXT& original, uint32_t thread_id, std::string& text) {
  qx::UniqueLibrary library = LoadDebugHelp();
  if (!library) return;
  const auto from_address = Find<SymFromAddrFn>(library.get(), "SymFromAddr");
  const auto initialize = Find<SymInitializeFn>(library.get(), "SymInitialize");
  const auto walk = Find<StackWalk64Fn>(library.get(), "StackWalk64");
  const auto table_access = Find<PFUNCTION_TABLE_ACCESS_ROUTINE64>(library.get(), "SymFunctionTableAccess64");
  const auto module_base = Find<PGET_MODULE_BASE_ROUTINE64>(library.get(), "SymGetModuleBase64");
  const auto cleanup = Find<SymCleanupFn>(library.get(), "SymCleanup");
  if (!from_address || !initialize || !walk || !table_access || !module_base) return;

  const HANDLE process = GetCurrentProcess();
  // Every module is listed, but symbols are read only for those on the
  // stack: reading them all takes seconds where system modules carry full
  // debug information.
  if (const auto set_options = Find<SymSetOptionsFn>(library.get(), "SymSetOptions"))
    set_options(SYMOPT_DEFERRED_LOADS | SYMOPT_UNDNAME);
  // A failed start does not stop the walk; it only means that there is nothing to clean up at the
  // end.
  const bool initialized = initialize(process, nullptr, TRUE) != FALSE;
  // The walk changes the context it is given.
  CONTEXT context = original;
  if (context.Eip == 0) {
    // A call through a null pointer: the return address the call pushed is
    // the caller's place, so the walk starts there.
    DWORD return_address = 0;
    // With Esp at 0012FF00, Eip takes the value stored there and Esp becomes 0012FF04, as if the
    // call had just returned. If the read fails, the walk starts from the unchanged registers.
    if (ReadOwnMemory(context.Esp, &return_address, sizeof return_address)) {
      context.Eip = return_address;
      context.Esp += sizeof return_address;
    }
  }
  STACKFRAME64 frame{};
  frame.AddrPC.Offset = context.Eip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Ebp;
  frame.AddrFrame.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Esp;
  frame.AddrStack.Mode = AddrModeFlat;
  std::vector<ProcessModule> modules;
  EnumerateProcessModules(modules);

  qx::UniqueHandle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, thread_id));
  // The fallback is a pseudo-handle, which needs no closing; a handle that was really opened is
  // closed by its owner.
  const HANDLE thread_handle = thread ? thread.get() : GetCurrentThread();
  // Each call to walk updates frame and context for the next, so both must outlive the loop body.
  // The fixed bound also ends the walk on a damaged stack whose frames form a loop.
  for (int i = 0; i < kMaxCallStackFrames; ++i) {
    if (!walk(kMachineI386, process, thread_handle, &frame, &context, nullptr, table_access, module_base, nullptr))
      break;
    if (frame.AddrPC.Offset == 0 || frame.AddrFrame.Offset == 0) break;
    const auto pc = uint32_t(frame.AddrPC.Offset);
    // Two eight-digit numbers, two spaces and the NUL take 19 bytes.
    char numbers[24];
    std::snprintf(numbers, sizeof numbers, "%08X %08X ", unsigned(frame.AddrFrame.Offset), unsigned(pc));
    text += numbers;
    text += FrameLabel(pc, modules, process, from_address);
    text += "\r\n";
  }
  if (initialized && cleanup) cleanup(process);
}

}  // namespace tess
