#include "corelib/out_of_memory.h"

#include "corelib/fatal.h"
#include "corelib/qx_thread.h"
#include "corelib/win.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace qx {
namespace {

constexpr int kMaxCallbacks = 16;
constexpr int kStackWords = 80;

// Fixed storage: registering must not allocate when memory is short.
CriticalSection& CallbackLock() {
  static CriticalSection lock;
  return lock;
}
LowMemoryCallback g_callbacks[kMaxCallbacks];
int g_callback_count = 0;
std::atomic<long> g_rounds{0};
std::atomic<const char*> g_advice{kDefaultOutOfMemoryAdvice};
std::atomic<bool> g_failed{false};

// For the allocations that do not go through operator_new.cpp (its aligned
// forms), which the runtime does not tell the size.
void NewHandler() {
  // operator new retries when the handler returns.
  if (AskLowMemoryCallbacks()) return;
  OutOfMemoryStop(0);
}

// How many 32-bit words lie between `from` and the top of this thread's stack.
int ReadableStackWords(const unsigned* from) {
  // The committed part of a stack is one region that ends at its top.
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(from, &info, sizeof info) != sizeof info) return 0;
  auto top = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  auto here = reinterpret_cast<uintptr_t>(from);
  if (here >= top) return 0;
  uintptr_t words = (top - here) / sizeof(unsigned);
  return words < kStackWords ? static_cast<int>(words) : kStackWords;
}

}  // namespace

void AddLowMemoryCallback(LowMemoryCallback callback) {
  ScopedLock lock(CallbackLock());
  if (g_callback_count < kMaxCallbacks) g_callbacks[g_callback_count++] = callback;
}

void RemoveLowMemoryCallback(LowMemoryCallback callback) {
  ScopedLock lock(CallbackLock());
  for (int i = 0; i < g_callback_count; ++i) {
    if (g_callbacks[i] == callback) {
      g_callbacks[i] = g_callbacks[--g_callback_count];
      return;
    }
  }
}

void SetOutOfMemoryAdvice(const char* advice) { g_advice.store(advice ? advice : ""); }
const char* OutOfMemoryAdvice() { return g_advice.load(); }

void InitOutOfMemoryPolicy() {
  SetOutOfMemoryAdvice(kDefaultOutOfMemoryAdvice);
  // malloc never calls the new handler with this runtime; only operator new does.
  std::set_new_handler(NewHandler);
}

bool OutOfMemoryOccurred() { return g_failed.load(); }

bool AskLowMemoryCallbacks() {
  // Only a failed allocation asks.
  g_failed.store(true);
  if (g_rounds.fetch_add(1) >= kMaxCallbackRoundsPerRun) return false;
  ScopedLock lock(CallbackLock());
  bool released = false;
  for (int i = 0; i < g_callback_count; ++i) released |= g_callbacks[i]();
  return released;
}

void* TryReallocate(void* block, size_t size) {
  if (size == 0) size = 1;  // realloc(p, 0) would free p
  for (int attempt = 0;; ++attempt) {
    if (void* p = std::realloc(block, size)) return p;
    if (attempt >= kMaxRetriesPerAllocation || !AskLowMemoryCallbacks()) return nullptr;
  }
}

void* Reallocate(void* block, size_t size) {
  for (;;) {
    if (void* p = TryReallocate(block, size)) return p;
    // As the new handler would: one more round, else the stop.
    if (!AskLowMemoryCallbacks()) OutOfMemoryStop(size);
  }
}

void Free(void* block) noexcept { std::free(block); }

bool OnOperatorNewFailed(size_t size) {
  if (std::get_new_handler() != NewHandler) return false;
  if (!AskLowMemoryCallbacks()) OutOfMemoryStop(size);
  return true;
}

void FormatOutOfMemoryText(char* out, size_t out_size, size_t requested, const unsigned* stack_words,
                           int word_count) {
  int used = std::snprintf(out, out_size,
                           "%s.\r\nAdvice: %s\r\nRequested size = %zu (0x%08zX)\r\n\r\nStack contents:",
                           "Out Of Memory", OutOfMemoryAdvice(), requested, requested);
  for (int i = 0; i < word_count && used >= 0 && size_t(used) < out_size; ++i) {
    used += std::snprintf(out + used, out_size - used, "%c%08X", i % 8 == 0 ? '\r' : ' ', stack_words[i]);
  }
}

void OutOfMemoryStop(size_t requested) {
  volatile unsigned marker = 0;
  const auto* stack = const_cast<const unsigned*>(&marker);
  char text[4096];
  FormatOutOfMemoryText(text, sizeof text, requested, stack, ReadableStackWords(stack));
  FatalError("%s", text);
}

}  // namespace qx

