/*
 * Turns the std::system_error of a refused start into false, leaving `thread` as it was.
 */
#include "format/thread_start.h"

#include <system_error>

namespace tformat {

bool StartThread(std::thread& thread, std::function<void()> body) noexcept {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tformat
