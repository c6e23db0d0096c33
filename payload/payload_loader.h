// Finds the ".setup" section in the program's own image, checks its header,
// unpacks and reads the configuration, and makes the image-level checks.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <vector>

namespace tess {

// Every step stops the run itself (missing section, version message,
// corruption failure); on return Payload() and Config() are filled.
// `own_file` is the program's file, open for reading.
void LoadPayload(HANDLE own_file);

// The steps, for the entry sequence and for tests.
std::vector<uint8_t> UnpackConfigurationBlock(HANDLE own_file);
void ReadConfigurationRecord(const std::vector<uint8_t>& stream);
void CheckImage(HANDLE own_file);

}  // namespace tess
