// Work the exit procedure runs before the process ends, registered by layers
// above run/ (the notification worker) that run/ cannot call itself.
#pragma once

namespace tess {

// One function; a later call replaces it. It must return within its own bound.
void SetBeforeExit(void (*before_exit)());
void RunBeforeExit();

// Worker threads of a step (the archive's readers), ended first of all when
// the run ends while they work, so that none is cut off in the middle of its
// work. One function and its context; null removes it.
void SetStopWorkers(void (*stop)(void* context), void* context);
void RunStopWorkers();

}  // namespace tess
