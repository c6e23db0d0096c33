// URLs as the HTTP client reads them: portable (no Windows headers), so the
// parser is fuzzed natively. Text is 8-bit; bytes are never interpreted.
#pragma once

#include <string>
#include <string_view>

namespace tess::net {

struct Url {
  bool secure = false;  // https
  std::string host;     // without the port
  int port = 80;
  std::string target = "/";  // path and query, percent-encoded; never a fragment

  int DefaultPort() const { return secure ? 443 : 80; }
  // The host, with ":port" when the port is not the scheme's default: the Host
  // line's value.
  std::string Authority() const;
  // "http://" or "https://" + Authority() + target.
  std::string Text() const;
};

// Leading white space is skipped and the text ends at the first space, CR, LF
// or tab; without a scheme ("host:port/path") it is http. The host ends at "/", "?" or "#"; a
// fragment is dropped. False for an empty host or one with a user part or
// control bytes, another scheme, or a port that is not a number in 1-65535.
bool ParseUrl(std::string_view text, Url& url);

// Where `location` leads from `base`, by the relative-reference rules:
// absolute only with a scheme or "//"; a bare name replaces the last path
// segment (the query removed first); "." and ".." segments are resolved.
// Bytes outside 33-126 in the location are percent-encoded first.
std::string ResolveLocation(const Url& base, std::string_view location);

// Bytes outside 33-126 as "%XX" (upper-case hex); others unchanged.
std::string EncodeUnsafeBytes(std::string_view text);

}  // namespace tess::net
