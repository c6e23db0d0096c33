// Finds the ".setup" section in the program's own image, checks its header,
// unpacks and reads the configuration, and makes the image-level checks.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tess {

// Every step stops the run itself (missing section, version message,
// corruption failure); on return Payload() and Config() are filled.
// `own_file` is the program's file, open for reading.
void LoadPayload(HANDLE own_file);

// The inflated configuration stream, shared with the string table that refers
// into it, and its checksum, summed while inflating.
struct ConfigurationStream {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  uint32_t checksum = 0;
};

// The steps, for the entry sequence and for tests.
ConfigurationStream UnpackConfigurationBlock(HANDLE own_file);
void ReadConfigurationRecord(const ConfigurationStream& stream);
void CheckImage(HANDLE own_file);

}  // namespace tess
