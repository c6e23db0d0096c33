/*
 * Builds the position prefix from the outside in: a column needs a line, a line needs a file.
 */
#include "builder/build_error.h"

namespace tbuild {

std::string BuildError::Format() const {
  std::string out;
  if (!file.empty()) {
    out += file;
    if (line > 0) {
      out += ':' + std::to_string(line);
      if (column > 0) out += ':' + std::to_string(column);
    }
    out += ": ";
  }
  return out + message;
}

}  // namespace tbuild
