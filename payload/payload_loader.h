// Finds the ".setup" section in the program's own image, checks its header,
// unpacks and reads the configuration, and makes the image-level checks.
#pragma once

#include "corelib/win.h"
#include "format/config_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tess {

// Why the payload cannot be used; the run turns each into its message.
enum class PayloadStop {
  kNone,
  kNoInstallationData,  // no ".setup" section: the program was run without one
  kVersionMismatch,     // the payload was made for another engine version
  kCorrupt,             // a numbered corruption code
};

struct PayloadLoadResult {
  PayloadStop stop = PayloadStop::kNone;
  int corruption = 0;         // kCorrupt: the code
  std::string found_version;  // kVersionMismatch: the payload's version field
  bool ok() const { return stop == PayloadStop::kNone; }
};

// What the command line and the running system contribute to reading the
// configuration.
struct PayloadLoadOptions {
  bool silent_mode = false;
  std::optional<std::wstring> product_name;  // /n:"name"
  tformat::ConfigHooks* hooks = nullptr;
};

// On success Payload() and Config() are filled. `own_file` is the program's
// file, open for reading.
PayloadLoadResult LoadPayload(HANDLE own_file, const PayloadLoadOptions& options);

// The inflated configuration stream, shared with the string table that refers
// into it, and its checksum, summed while inflating.
struct ConfigurationStream {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  uint32_t checksum = 0;
};

// The steps, for the entry sequence and for tests.
PayloadLoadResult UnpackConfigurationBlock(HANDLE own_file, ConfigurationStream& out);
PayloadLoadResult ReadConfigurationRecord(const ConfigurationStream& stream, const PayloadLoadOptions& options);
PayloadLoadResult CheckImage(HANDLE own_file);

}  // namespace tess
