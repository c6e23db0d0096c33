// Keeps the windows responsive during long work on the main thread.
#pragma once

namespace qx {

// Dispatches every window message waiting in this thread's queue.
void PumpPendingMessages();

}  // namespace qx
