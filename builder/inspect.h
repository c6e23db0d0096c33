// `tessarine-build inspect`: decodes a setup executable and prints its payload
// header, every configuration field and the file list.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace tbuild {

struct InspectOptions {
  bool fullValues = false;  // long values are shortened unless set
  bool showPassword = false;  // otherwise only whether one is set
};

// Returns 0, or the corruption code (or 1 for an unreadable file) after
// printing what could be decoded and why it stopped.
int InspectSetup(std::span<const uint8_t> file, const std::string& name, std::ostream& out,
                 const InspectOptions& options = {});

}  // namespace tbuild
