// Loading the payload at the start of an installation run: the command line
// and the running system take part in reading the configuration, and a
// payload that cannot be used ends the run with its message.
#pragma once

#include "corelib/win.h"

namespace tess {

// On return Payload() and Config() are filled; every failure ends the process
// through the fatal message.
void LoadPayloadOrStop(HANDLE own_file);

}  // namespace tess
