#include "corelib/crash_guard.h"

namespace qx {

#if defined(__i386__)
namespace {

// One frame of the thread's exception-handler chain, with the jump back into
// CallGuarded after it.
struct GuardRegistration {
  GuardRegistration* next;
  void* handler;
  void* jump[5];  // __builtin_setjmp buffer
  DWORD code;
};

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
  // Unwinding passes through on its way to an outer frame; nothing to do.
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  auto* self = static_cast<GuardRegistration*>(frame);
  self->code = record->ExceptionCode;
  __builtin_longjmp(self->jump, 1);
}

// The head of the chain: the first field of the thread's information block.
GuardRegistration* ChainHead() {
  GuardRegistration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void SetChainHead(GuardRegistration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

}  // namespace

bool CallGuarded(void (*call)(void* context), void* context, DWORD* exception_code) {
  // volatile: read again after the jump back.
  volatile GuardRegistration registration{};
  auto* r = const_cast<GuardRegistration*>(&registration);
  r->next = ChainHead();
  r->handler = reinterpret_cast<void*>(&GuardHandler);
  if (__builtin_setjmp(r->jump) == 0) {
    SetChainHead(r);
    call(context);
    SetChainHead(r->next);
    return true;
  }
  // Back from the handler: the frames the library and the dispatcher put on
  // the chain lie on abandoned stack; the chain is as it was before the call.
  SetChainHead(r->next);
  if (exception_code) *exception_code = r->code;
  return false;
}

#else

// Other targets unwind by tables; the engine is a 32-bit program.
bool CallGuarded(void (*call)(void* context), void* context, DWORD*) {
  call(context);
  return true;
}

#endif

}  // namespace qx
