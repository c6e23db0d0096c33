// Work the exit procedure runs before the process ends, registered by layers
// above run/ (the notification worker) that run/ cannot call itself.
#pragma once

namespace tess {

// One function; a later call replaces it. It must return within its own bound.
void SetBeforeExit(void (*before_exit)());
void RunBeforeExit();

}  // namespace tess
