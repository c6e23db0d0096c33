/*
 * Resolve lower-cases a name into a cache key, answers literal addresses itself, then checks the
 * list of names without an address before it calls the lookup. A success is stored for later; a
 * failure, even one replayed from that list, first falls back on a stored address and only then
 * becomes a ResolveCode. Each cache helper takes its own lock and releases it before returning, so
 * the two locks are never held together.
 */
#include "net/name_resolution.h"

#include "corelib/code_page.h"
#include "corelib/win.h"
#include "net/networking_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tess::net {
namespace {

// Gives "Example.COM" and "example.com" one cache key. The cast to unsigned char is needed because
// tolower is undefined for negative values, which bytes above 127 become where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

// Used after a failed lookup to tell a bad name from an unknown one. Limits are 253 characters in
// all and 63 per label; "a..b" fails because the second dot finds a label of length 0, while one
// trailing dot passes.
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
  return true;
}

// The system's answer; the error is a Winsock code (-1: none given).
int SystemLookup(const std::string& name, IpAddress& address) {
  // The system resolver needs Winsock started first; a failed start is reported as a lookup error,
  // so Resolve can still use a remembered address.
  if (!StartNetworking()) return WSASYSNOTREADY;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (error != 0) return error;
  // Stands when the list holds no IPv4 entry; the first usable entry replaces it and ends the
  // loop.
  int result = WSAEAFNOSUPPORT;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    memcpy(address.bytes, &in->sin_addr, 4);
    result = address.IsNone() ? -1 : 0;
    break;
  }
  // The list belongs to this function once getaddrinfo succeeds, so the loop leaves by break, not
  // return, to reach this call.
  freeaddrinfo(found);
  return result;
}

// An internationalised name in its ASCII form, through the system's IdnToAscii
// (normaliz.dll from the system folder; when it cannot be loaded it is not
// tried again); the name unchanged when it is ASCII or cannot be converted.
std::string AsciiName(std::string_view name) {
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
    return std::string(name);
  using IdnToAsciiFn = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);
  // The initialiser runs once, even with several threads arriving together, and a null result is
  // kept as well.
  static const IdnToAsciiFn idn_to_ascii = []() -> IdnToAsciiFn {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    // Kept loaded for the process.
    const HMODULE module = LoadLibraryW((std::wstring(folder, length) + L"\\normaliz.dll").c_str());
    return module ? reinterpret_cast<IdnToAsciiFn>(reinterpret_cast<void*>(GetProcAddress(module, "IdnToAscii")))
                  : nullptr;
  }();
  const std::wstring wide = qx::AnsiToWide(name);
  if (!idn_to_ascii || wide.empty()) return std::string(name);
  wchar_t ascii[4094];
  // The input length is passed explicitly, so the output has no terminating null and the returned
  // count alone marks its end.
  const int units = idn_to_ascii(0, wide.c_str(), int(wide.size()), ascii, int(std::size(ascii)));
  if (units <= 0) return std::string(name);
  return std::string(ascii, ascii + units);  // ASCII only: each unit fits a byte
}

}  // namespace

std::string IpAddress::Text() const {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

bool ParseDottedAddress(std::string_view text, IpAddress& address) {
  // Parsed into a local so that the caller's address is unchanged when the text is refused.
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
      // Checked after each digit, so a long run cannot overflow: "256" goes 2, 25, 256 and stops.
      // Leading zeros are read as decimal, "010" being 10.
      if (value > 255) return false;
      text.remove_prefix(1);
    }
    parsed.bytes[part] = uint8_t(value);
  }
  if (!text.empty()) return false;
  address = parsed;
  return true;
}

bool NameResolver::RecentlyWithoutAddress(const std::string& key) {
  qx::ScopedLock guard(no_address_lock_);
  const auto found = std::find_if(no_address_.begin(), no_address_.end(),
                                  [&](const CachedName& entry) { return entry.name == key; });
  if (found == no_address_.end()) return false;
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 1000 is 1296
  // ms.
  if (clock_() - found->tick < kNoAddressMemoryMs) return true;
  no_address_.erase(found);
  return false;
}

void NameResolver::RememberWithoutAddress(const std::string& key) {
  qx::ScopedLock guard(no_address_lock_);
  const unsigned now = clock_();
  while (!no_address_.empty() && now - no_address_.front().tick >= kNoAddressMemoryMs) no_address_.pop_front();
  // Dropping the old entry before appending keeps one entry per name and the list in tick order,
  // which the pruning from the front relies on.
  std::erase_if(no_address_, [&](const CachedName& entry) { return entry.name == key; });
  no_address_.push_back({key, {}, now});
}

void NameResolver::RememberResolved(const std::string& key, const IpAddress& address) {
  if (key.empty() || key.size() > kMaxCachedNameLength) return;
  qx::ScopedLock guard(resolved_lock_);
  // A name resolved again moves to the back with its new address, so the size limit evicts the
  // name refreshed longest ago.
  std::erase_if(resolved_, [&](const CachedName& entry) { return entry.name == key; });
  resolved_.push_back({key, address, clock_()});
  while (resolved_.size() > kMaxCachedNames) resolved_.pop_front();
}

bool NameResolver::RememberedAddress(const std::string& key, IpAddress& address) {
  if (key.empty() || key.size() > kMaxCachedNameLength) return false;
  qx::ScopedLock guard(resolved_lock_);
  for (const CachedName& entry : resolved_) {
    if (entry.name == key) {
      address = entry.address;
      return true;
    }
  }
  return false;
}

int NameResolver::Resolve(std::string_view name, IpAddress& address) {
  const std::string key = Lower(name);
  if (key == "localhost") {
    address = IpAddress{{127, 0, 0, 1}};
    return kResolved;
  }
  if (ParseDottedAddress(name, address)) return kResolved;
  int error = 0;
  if (name.empty()) {
    error = WSAEINVAL;
  } else if (RecentlyWithoutAddress(key)) {
    // Replays the code a real lookup gave within the last 60 s, without asking the system again.
    error = WSANO_DATA;
  } else {
    // Outside the locks: a slow lookup holds up no other thread's.
    error = lookup_(AsciiName(name), address);
    if (error == 0 && address.IsNone()) error = -1;
    if (error == WSANO_DATA) RememberWithoutAddress(key);
  }
  if (error == 0) {
    RememberResolved(key, address);
    return kResolved;
  }
  // Reached for every failure, so an old address wins over any error code. An empty name is never
  // stored and ends as kResolveOtherFailure.
  if (RememberedAddress(key, address)) return kResolved;
  switch (error) {
    case -1:
      return kResolveNoErrorCode;
    case WSAETIMEDOUT:
      return kResolveTimedOut;
    case WSAHOST_NOT_FOUND:
      // "bad_name" gives kResolveMalformedName because of the underscore; "nosuch.example" gives
      // kResolveNoSuchName.
      return WellFormedDomainName(name) ? kResolveNoSuchName : kResolveMalformedName;
    default:
      return kResolveOtherFailure;
  }
}

int ResolveHostName(std::string_view name, IpAddress& address) {
  // Built in place and never destroyed: the notification worker may still be
  // resolving while the process runs its exit.
  alignas(NameResolver) static unsigned char storage[sizeof(NameResolver)];
  // Initialising the static pointer runs the constructor exactly once, even when two threads make
  // the first call together.
  static NameResolver* const resolver = std::construct_at(
      reinterpret_cast<NameResolver*>(storage), SystemLookup, [] { return unsigned(GetTickCount()); });
  return resolver->Resolve(name, address);
}

}  // namespace tess::net
