// Host names to IPv4 addresses: "localhost" and dotted addresses answered
// here, others by the system's resolver (the name read in the ANSI code page,
// an internationalised one in its ASCII form),
// with two caches for the process: names that resolved (used only when the
// system cannot answer, at any age) and names with no address (60 s).
#pragma once

#include "corelib/qx_thread.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tess::net {

struct IpAddress {
  uint8_t bytes[4] = {};  // network order: the first number of the dotted form first
  bool IsNone() const { return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0; }
  std::string Text() const;
};

// Four decimal numbers 0-255 separated by "."; nothing may follow.
bool ParseDottedAddress(std::string_view text, IpAddress& address);

enum ResolveCode : int {
  kResolved = 0,
  kResolveOtherFailure = 4,
  kResolveMalformedName = 8,    // no such name, and not a well-formed domain name
  kResolveNoSuchName = 16,
  kResolveTimedOut = 21,
  kResolveNoErrorCode = 31,
};

inline constexpr std::size_t kMaxCachedNameLength = 98;
inline constexpr std::size_t kMaxCachedNames = 2500;
inline constexpr unsigned kNoAddressMemoryMs = 60000;

// The system's lookup: a Winsock error code (0 on success, -1 when none was
// given); the clock: milliseconds, as GetTickCount.
using HostLookup = int (*)(const std::string& name, IpAddress& address);
using TickClock = unsigned (*)();

// The caches and the rules around one lookup; the process has one (below),
// tests make their own with a lookup and a clock of their choosing.
class NameResolver {
 public:
  NameResolver(HostLookup lookup, TickClock clock) : lookup_(lookup), clock_(clock) {}
  int Resolve(std::string_view name, IpAddress& address);

 private:
  struct CachedName {
    std::string name;
    IpAddress address;
    unsigned tick = 0;
  };
  bool RecentlyWithoutAddress(const std::string& key);
  void RememberWithoutAddress(const std::string& key);
  void RememberResolved(const std::string& key, const IpAddress& address);
  bool RememberedAddress(const std::string& key, IpAddress& address);

  HostLookup lookup_;
  TickClock clock_;
  // Each cache has its own lock: the worker and the crash thread may resolve at once.
  qx::CriticalSection resolved_lock_;
  std::deque<CachedName> resolved_;  // oldest first
  qx::CriticalSection no_address_lock_;
  std::deque<CachedName> no_address_;
};

// Through the process's resolver and the system's lookup.
int ResolveHostName(std::string_view name, IpAddress& address);

}  // namespace tess::net
