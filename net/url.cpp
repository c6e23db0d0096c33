/*
 * Splits URL text into a Url and works out where a redirect leads, keeping no state between calls.
 * ParseUrl peels off the scheme, host and port in turn and leaves the rest as the target;
 * ResolveLocation joins a location to a base and returns text, which needs ParseUrl again to
 * become a Url. Both pass what they take through EncodeUnsafeBytes, so no space or line break
 * reaches a target.
 */
#include "net/url.h"

#include <algorithm>
#include <cctype>

namespace tess::net {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The scheme's length when `text` starts with one (letters, digits, "+-."
// after a first letter, then ":" before any "/", "?" or "#"); 0 otherwise.
size_t SchemeLength(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // At least 1 here, so 0 can mean "none". "localhost:8080" also returns 9, and ParseUrl has to
    // tell such a host from a scheme.
    if (c == ':') return i;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Removes "." and ".." segments from an absolute path.
std::string RemoveDotSegments(std::string_view path) {
  // Copies segment by segment, with ".." cutting the last one copied: "/a/b/../c" becomes "/a/c".
  // A final "." or ".." leaves a slash, so "/a/b/.." becomes "/a/".
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i + 1);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(i, end - i);  // with its leading "/"
    const bool last = end == path.size();
    if (segment == "/.") {
      if (last) out += '/';
    } else if (segment == "/..") {
      const size_t cut = out.rfind('/');
      // A ".." above the root finds nothing to cut and is dropped: "/../x" becomes "/x".
      out.resize(cut == std::string::npos ? 0 : cut);
      if (last) out += '/';
    } else {
      out += segment;
    }
    i = end;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::string EncodeUnsafeBytes(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" lies inside this range, so text already encoded, such as "%20", is not encoded twice.
    if (byte > 32 && byte < 127) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string Url::Authority() const {
  return port == DefaultPort() ? host : host + ":" + std::to_string(port);
}

std::string Url::Text() const { return (secure ? "https://" : "http://") + Authority() + target; }

bool ParseUrl(std::string_view text, Url& url) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  const size_t space = std::find_if(text.begin(), text.end(), IsSpace) - text.begin();
  text = text.substr(0, space);

  // Filled in apart from `url`, which is assigned only once every check has passed.
  Url parsed;
  if (const size_t scheme = SchemeLength(text)) {
    const std::string_view name = text.substr(0, scheme);
    if (EqualsNoCase(name, "https")) {
      parsed.secure = true;
      text.remove_prefix(scheme + 1);
    } else if (EqualsNoCase(name, "http")) {
      text.remove_prefix(scheme + 1);
    } else if (text.substr(scheme + 1).starts_with("//")) {
      return false;  // another scheme
    }
    // Otherwise "host:port" without a scheme.
  }
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);

  const size_t host_end = std::min(text.find_first_of("/?#"), text.size());
  std::string_view host = text.substr(0, host_end);
  std::string_view rest = text.substr(host_end);
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));

  // Must follow the scheme test, since the default depends on `secure`.
  parsed.port = parsed.DefaultPort();
  const size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view digits = host.substr(colon + 1);
    // Five digits at most keep the value within 99999, well inside an int, before the range check.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    parsed.port = 0;
    for (const char c : digits) parsed.port = parsed.port * 10 + (c - '0');
    if (parsed.port < 1 || parsed.port > 65535) return false;
    host = host.substr(0, colon);
  }
  // No user part, no second colon, nothing a Host line could not carry.
  if (host.empty() || std::any_of(host.begin(), host.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 32 || byte == 127 || c == ':' || c == '@' || c == '\\' || c == '[' || c == ']';
      }))
    return false;
  parsed.host.assign(host);
  parsed.target = EncodeUnsafeBytes(rest);
  // A query directly after the host needs a path: "host?q=1" gives "/?q=1".
  if (parsed.target.empty() || parsed.target[0] != '/') parsed.target.insert(0, "/");
  url = std::move(parsed);
  return true;
}

std::string ResolveLocation(const Url& base, std::string_view raw_location) {
  // `location` is a view into this string, which must outlive it. Encoding first turns a CR LF in
  // the header into "%0D%0A".
  std::string encoded = EncodeUnsafeBytes(raw_location);
  std::string_view location = encoded;
  if (SchemeLength(location) != 0) return std::string(location);
  const std::string scheme = base.secure ? "https:" : "http:";
  if (location.starts_with("//")) return scheme + std::string(location);
  const std::string origin = scheme + "//" + base.Authority();

  const std::string_view base_target = base.target;
  // Without the query, whose slashes would mislead the search for the last segment: "/a/b?x=/c"
  // gives "/a/b".
  const std::string_view base_path = base_target.substr(0, std::min(base_target.find('?'), base_target.size()));
  if (location.empty()) return origin + std::string(base_target);
  // The fragment is never sent.
  location = location.substr(0, std::min(location.find('#'), location.size()));
  if (location.empty()) return origin + std::string(base_target);
  // The base path stays whole: "?p=2" on "/a/b?p=1" gives "/a/b?p=2".
  if (location[0] == '?') return origin + std::string(base_path) + std::string(location);

  // The query is set aside so that dots and slashes in it are not resolved as path segments.
  const size_t query = std::min(location.find('?'), location.size());
  const std::string_view path = location.substr(0, query);
  const std::string_view tail = location.substr(query);
  std::string merged;
  if (path.starts_with("/")) {
    merged.assign(path);
  } else {
    // Keeps the base up to its last slash: "c" on "/a/b" gives "/a/" and then "/a/c".
    merged.assign(base_path.substr(0, base_path.rfind('/') + 1));
    merged += path;
  }
  return origin + RemoveDotSegments(merged) + std::string(tail);
}

}  // namespace tess::net
