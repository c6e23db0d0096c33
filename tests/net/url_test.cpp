/*
 * Checks how ParseUrl splits a URL into its parts and how ResolveLocation turns a redirect's
 * location into a full URL. Both tests are tables of input and expected result, with the input
 * printed on failure. The second parses its base URL first, so it depends on what the first one
 * covers.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace tess::net {
namespace {

TEST(UrlTest, ParsesWhatTheClientSends) {
  struct Case {
    const char* text;
    bool secure;
    const char* host;
    int port;
    const char* target;
    const char* authority;
  };
  const Case cases[] = {
      {"http://example.com", false, "example.com", 80, "/", "example.com"},
      {"  HTTPS://Example.com/a b", true, "Example.com", 443, "/a", "Example.com"},
      {"example.com:8080/p?q=1#frag", false, "example.com", 8080, "/p?q=1", "example.com:8080"},
      {"http://h?x=1", false, "h", 80, "/?x=1", "h"},
      {"http://h#top", false, "h", 80, "/", "h"},
      {"https://h:443/x", true, "h", 443, "/x", "h"},
      {"http://h/caf\xE9", false, "h", 80, "/caf%E9", "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Url url;
    ASSERT_TRUE(ParseUrl(c.text, url));
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
    EXPECT_EQ(url.Authority(), c.authority);
  }
  // Ports must lie in 1 to 65535, so 0, 65536, an empty port and one too large for an int are all
  // refused.
  for (const char* bad : {"", "   ", "ftp://h/", "mailto:x", "http://user@h/", "http://h\x01/", "http://", "http://:81/", "http://h:0/", "http://h:65536/",
                          "http://h:/", "http://h:99999999999/"}) {
    Url url;
    EXPECT_FALSE(ParseUrl(bad, url)) << bad;
  }
}

TEST(UrlTest, ResolvesLocationsAsRelativeReferences) {
  Url base;
  ASSERT_TRUE(ParseUrl("http://h:81/dir/page?q=1", base));
  // Relative names replace the last part of "/dir/page", a bare query keeps it, and ".." stops at
  // the root. Unlike in ParseUrl, a space is encoded and does not end the target.
  const std::pair<const char*, const char*> cases[] = {
      {"https://other/x", "https://other/x"},
      {"//other:82/x", "http://other:82/x"},
      {"/root", "http://h:81/root"},
      {"name", "http://h:81/dir/name"},
      {"name?z=2", "http://h:81/dir/name?z=2"},
      {"?z=2", "http://h:81/dir/page?z=2"},
      {"../up", "http://h:81/up"},
      {"./same/", "http://h:81/dir/same/"},
      {"../../../too-far", "http://h:81/too-far"},
      {"a b", "http://h:81/dir/a%20b"},
      {"#frag", "http://h:81/dir/page?q=1"},
  };
  for (const auto& [location, expected] : cases) EXPECT_EQ(ResolveLocation(base, location), expected) << location;
}

}  // namespace
}  // namespace tess::net
