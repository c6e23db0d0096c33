// Fuzz target for the URL parser and the Location resolver (portable, builds
// natively): a URL that parses has a host and a port in 1-65535, a target
// starting with "/" without a fragment or unsafe bytes, and its own text
// parses back to the same URL; any Location resolves against it to text that
// either parses or is refused, without a crash.
#include "net/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  const std::string_view location = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  tess::net::Url url;
  if (!tess::net::ParseUrl(text, url)) return 0;
  if (url.host.empty() || url.port < 1 || url.port > 65535 || url.target.empty() || url.target[0] != '/' ||
      url.target.find('#') != std::string::npos)
    std::abort();
  for (const char c : url.target)
    if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127) std::abort();
  tess::net::Url again;
  if (!tess::net::ParseUrl(url.Text(), again) || again.host != url.host || again.port != url.port ||
      again.target != url.target || again.secure != url.secure)
    std::abort();
  tess::net::Url next;
  tess::net::ParseUrl(tess::net::ResolveLocation(url, location), next);
  return 0;
}
