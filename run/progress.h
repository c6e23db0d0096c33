// Progress and status of the installation steps: a position 0..100 and a
// one-line status text. Silent and automatic runs have no window; the
// progress page plugs its own sink in when it exists.
#pragma once

#include "format/string_ids.h"

#include <string>
#include <string_view>

namespace tess {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetPosition(int percent) = 0;
  virtual void SetStatus(std::wstring_view text) = 0;
  // Lets the windows handle their pending messages between files.
  virtual void KeepResponsive() = 0;
};

// The sink in use; the default one only remembers the last values.
ProgressSink& Progress();
// Replaces the sink (null: back to the default); the caller keeps ownership.
void SetProgressSink(ProgressSink* sink);

void SetProgress(int percent);
// The status text of string `id`.
void ShowStatusString(tformat::StringId id);
void ShowStatus(std::wstring_view text);
void KeepResponsive();

// Waits until the current status text has been shown for StatusDelay
// milliseconds, serving window messages; no wait in automatic mode.
void WaitStatusDelay();

// The last values given, for tests and for the default sink.
int LastProgress();
const std::wstring& LastStatus();

}  // namespace tess
