// A private X display for GUI tests: an Xvfb server on a free display number
// (chosen by the server itself), ended when the owner goes.
#pragma once

#include <string>
#include <sys/types.h>

namespace tharness {

class XvfbDisplay {
 public:
  // Starts the server at the given screen resolution; name() is empty when
  // it could not start (no Xvfb on the machine).
  explicit XvfbDisplay(int dpi = 96);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace tharness
