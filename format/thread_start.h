// Starting a thread without letting the library's exception out: the engine
// is built without exceptions, so a refused thread would end the process.
#pragma once

#include <functional>
#include <thread>

namespace tformat {

// Starts `body` on `thread`; false when the system refuses a new thread.
bool StartThread(std::thread& thread, std::function<void()> body) noexcept;

}  // namespace tformat
