// The thread that requests notification URLs, one after another in the order
// they were queued, so that no request ever holds up the run. Started by the
// first URL; stopped by the exit procedure within a bound.
#pragma once

#include <string>
#include <string_view>

namespace tess {

inline constexpr unsigned kNotificationDeadlineMs = 30000;   // one request
inline constexpr unsigned kNotificationStopBoundMs = 10000;  // the exit's wait, all queued URLs together

// Queues `url` (nothing when it is empty, or once the worker is stopping),
// its placeholders filled with `display_version` and the system's facts.
void RequestNotification(std::string_view url, std::string_view display_version);

// Takes no new URLs, lets the queued ones be sent in order and returns when
// they are, or after `bound_ms` whatever the worker is doing. Registered with
// the exit procedure by the first request.
void StopNotifications(unsigned bound_ms = kNotificationStopBoundMs);

}  // namespace tess
