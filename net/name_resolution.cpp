#include "net/name_resolution.h"

#include "corelib/win.h"
#include "net/networking_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>

namespace tess::net {
namespace {

struct CachedName {
  std::string name;
  IpAddress address;
  unsigned tick = 0;
};

// Each cache has its own lock: the worker and the crash thread may resolve at once.
struct Cache {
  std::mutex lock;
  std::deque<CachedName> entries;  // oldest first
};
Cache& Resolved() {
  static Cache cache;
  return cache;
}
Cache& NoAddress() {
  static Cache cache;
  return cache;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

bool WellFormedDomainName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  return label > 0 || name.back() == '.';
}

bool RecentlyWithoutAddress(const std::string& key) {
  Cache& cache = NoAddress();
  std::lock_guard guard(cache.lock);
  const auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                                  [&](const CachedName& entry) { return entry.name == key; });
  if (found == cache.entries.end()) return false;
  if (GetTickCount() - found->tick < kNoAddressMemoryMs) return true;
  cache.entries.erase(found);
  return false;
}

void RememberWithoutAddress(const std::string& key) {
  Cache& cache = NoAddress();
  std::lock_guard guard(cache.lock);
  const unsigned now = GetTickCount();
  while (!cache.entries.empty() && now - cache.entries.front().tick >= kNoAddressMemoryMs)
    cache.entries.pop_front();
  std::erase_if(cache.entries, [&](const CachedName& entry) { return entry.name == key; });
  cache.entries.push_back({key, {}, now});
}

void RememberResolved(const std::string& key, const IpAddress& address) {
  if (key.empty() || key.size() > kMaxCachedNameLength) return;
  Cache& cache = Resolved();
  std::lock_guard guard(cache.lock);
  std::erase_if(cache.entries, [&](const CachedName& entry) { return entry.name == key; });
  cache.entries.push_back({key, address, GetTickCount()});
  while (cache.entries.size() > kMaxCachedNames) cache.entries.pop_front();
}

bool RememberedAddress(const std::string& key, IpAddress& address) {
  if (key.empty() || key.size() > kMaxCachedNameLength) return false;
  Cache& cache = Resolved();
  std::lock_guard guard(cache.lock);
  for (const CachedName& entry : cache.entries) {
    if (entry.name == key) {
      address = entry.address;
      return true;
    }
  }
  return false;
}

// The system's answer; the error is a Winsock code (-1: none given).
int SystemLookup(const std::string& name, IpAddress& address) {
  if (name.empty()) return WSAEINVAL;
  if (!StartNetworking()) return WSASYSNOTREADY;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (error != 0) return error;
  int result = WSAEAFNOSUPPORT;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    memcpy(address.bytes, &in->sin_addr, 4);
    result = address.IsNone() ? -1 : 0;
    break;
  }
  freeaddrinfo(found);
  return result;
}

}  // namespace

std::string IpAddress::Text() const {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

bool ParseDottedAddress(std::string_view text, IpAddress& address) {
  IpAddress parsed;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return false;
      text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    int value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
      value = value * 10 + (text.front() - '0');
      if (value > 255) return false;
      text.remove_prefix(1);
    }
    parsed.bytes[part] = uint8_t(value);
  }
  if (!text.empty()) return false;
  address = parsed;
  return true;
}

int ResolveHostName(std::string_view name, IpAddress& address) {
  const std::string key = Lower(name);
  if (key == "localhost") {
    address = IpAddress{{127, 0, 0, 1}};
    return kResolved;
  }
  if (ParseDottedAddress(name, address)) return kResolved;
  int error = 0;
  if (RecentlyWithoutAddress(key)) {
    error = WSANO_DATA;
  } else {
    error = SystemLookup(std::string(name), address);
    if (error == WSANO_DATA) RememberWithoutAddress(key);
  }
  if (error == 0) {
    RememberResolved(key, address);
    return kResolved;
  }
  if (RememberedAddress(key, address)) return kResolved;
  switch (error) {
    case -1:
      return kResolveNoErrorCode;
    case WSAETIMEDOUT:
      return kResolveTimedOut;
    case WSAHOST_NOT_FOUND:
      return WellFormedDomainName(name) ? kResolveNoSuchName : kResolveMalformedName;
    default:
      return kResolveOtherFailure;
  }
}

}  // namespace tess::net
