/*
 * Empties the calling thread's message queue and returns without waiting for more.
 */
#include "corelib/message_pump.h"

#include "corelib/win.h"

namespace qx {

void PumpPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace qx
