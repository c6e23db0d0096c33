// Out-of-memory policy: failed allocations ask the registered low-memory
// callbacks to release memory and retry; what still fails stops the program
// through the fatal-error path. Allocations never return failure to callers.
#pragma once

#include <cstddef>

namespace qx {

// Returns true when it released memory (then the allocation is retried).
using LowMemoryCallback = bool (*)();

inline constexpr int kMaxRetriesPerAllocation = 100;
inline constexpr long kMaxCallbackRoundsPerRun = 50000;
inline constexpr const char kDefaultOutOfMemoryAdvice[] = "Make sure the hard drive is not full.";

void AddLowMemoryCallback(LowMemoryCallback callback);
void RemoveLowMemoryCallback(LowMemoryCallback callback);

// The advice line of the stop text; the pointer must stay valid.
void SetOutOfMemoryAdvice(const char* advice);
const char* OutOfMemoryAdvice();

// Library start-up: default advice and the operator-new handler.
void InitOutOfMemoryPolicy();

// realloc with the retry policy; null only when it still fails.
void* TryReallocate(void* block, size_t size);
// realloc with the retry policy that stops the program when it fails.
void* Reallocate(void* block, size_t size);
inline void* Allocate(size_t size) { return Reallocate(nullptr, size); }
void Free(void* block) noexcept;

// What the policy does when operator new cannot have `size` bytes: true when
// a callback released memory (try again), else the stop, which names the
// size. False when the policy is not the program's new handler.
bool OnOperatorNewFailed(size_t size);

// True once an allocation has failed in this process (the crash report
// mentions it).
bool OutOfMemoryOccurred();

// Asks every callback once; true when one of them released memory. Counts
// against the per-run limit (false once that is used up).
bool AskLowMemoryCallbacks();

// "Out Of Memory" with advice, the size and 80 words of the current stack.
[[noreturn]] void OutOfMemoryStop(size_t requested);

// The stop text without stopping (for the stop itself and for tests).
void FormatOutOfMemoryText(char* out, size_t out_size, size_t requested, const unsigned* stack_words,
                           int word_count);

}  // namespace qx
