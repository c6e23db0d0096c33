/*
 * Decides whether a text may be offered as a link, without changing it. IsOfferableLink checks the
 * scheme, cuts out the part before the first slash, question mark or hash, strips user name and
 * port, and passes what is left to IsOfferableHost. That accepts localhost, four-number addresses
 * and dotted names whose last label looks like a top-level domain.
 */
#include "uninstall/support_link.h"

#include <string>
#include <vector>

namespace tess {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Empty labels are kept: a..b gives a, an empty one and b, so the host check can reject doubled or
// trailing dots.
std::vector<std::string_view> Labels(std::string_view host) {
  std::vector<std::string_view> labels;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels;
}

bool IsIpv4(const std::vector<std::string_view>& labels) {
  if (labels.size() != 4) return false;
  for (std::string_view label : labels) {
    // Three digits at most keep value below 1000, so it cannot overflow.
    if (label.empty() || label.size() > 3) return false;
    int value = 0;
    for (char c : label) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
  }
  return true;
}

bool IsLastLabel(std::string_view label) {
  // The prefix counts only in lower case: XN--A falls through to the letters-only test and fails
  // on its hyphens.
  if (label.starts_with("xn--")) {
    if (label.size() < 5 || label.size() > 64) return false;
    for (char c : label.substr(4)) {
      if (!IsAsciiLetter(c) && !IsDigit(c) && c != '-') return false;
    }
    return true;
  }
  if (label.size() < 2 || label.size() > 32) return false;
  for (char c : label) {
    if (!IsAsciiLetter(c)) return false;
  }
  return true;
}

}  // namespace

bool IsOfferableHost(std::string_view host) {
  if (host.size() < 4 || host.size() > 255) return false;
  const std::vector<std::string_view> labels = Labels(host);
  if (labels.size() == 1) return StartsWithIgnoringCase(host, "localhost") && host.size() == 9;
  // Tested before the last-label rule, which would refuse a number.
  if (IsIpv4(labels)) return true;
  for (std::string_view label : labels) {
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
  }
  if (!IsLastLabel(labels.back())) return false;
  for (size_t i = 0; i + 1 < labels.size(); ++i) {
    // Allowed except in the last two labels: my_app.site.org passes, my_site.org does not.
    const bool underscore_allowed = i + 2 < labels.size();
    for (char c : labels[i]) {
      const bool ok = IsAsciiLetter(c) || IsDigit(c) || c == '-' || static_cast<unsigned char>(c) >= 128 ||
                      (underscore_allowed && c == '_');
      if (!ok) return false;
    }
  }
  return true;
}

bool IsOfferableLink(std::string_view text) {
  if (text.empty() || text.find_first_of(" \r\n\t") != std::string_view::npos) return false;
  if (text.starts_with("mailto:") || text.starts_with("cid:") || StartsWithIgnoringCase(text, "file:///")) return false;
  std::string_view scheme;
  for (std::string_view candidate : {"http", "https", "ftp"}) {
    if (text.starts_with(std::string(candidate) + "://")) scheme = candidate;
  }
  if (scheme.empty()) return false;
  // Scheme: up to the first ":", "?", "@" or "/".
  if (text.find_first_of(":?@/") != scheme.size()) return false;
  std::string_view rest = text.substr(scheme.size() + 3);
  const size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  const size_t colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty()) return false;
    for (char c : port) {
      if (!IsDigit(c)) return false;
    }
  }
  return IsOfferableHost(host);
}

}  // namespace tess
