/*
 * Checks how notification URLs are completed and chosen. FillUrlPlaceholders puts the version and
 * the system facts into a URL, PercentEncodeValue shows how such values are escaped, and
 * InstallationEndUrl picks one of four configured URLs. Fixed facts are passed in, so the results
 * do not depend on the machine.
 */
#include "notify/url_placeholders.h"
#include "notify/product_notifications.h"
#include "run/previous_installation.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

TEST(UrlPlaceholdersTest, FillsEachPlaceholderInAnyCase) {
  const SystemFacts system{61, 6, 1, "7 Ultimate"};
  // Only inserted values are encoded: "1.0 \xE9" becomes "1.0%20%E9", while a "%20" already in the
  // URL stays. An unclosed "%os" is left as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"  http://h/n?v=%version%&os=%OS%  ", "http://h/n?v=1.0%20%E9&os=61"},
      {"http://h/?%VERSION%%Version%", "http://h/?1.0%20%E91.0%20%E9"},
      {"http://h/?m=%osmajor%.%OSMinor%&n=%OSName%", "http://h/?m=6.1&n=7%20Ultimate"},
      {"http://h/?left=%os", "http://h/?left=%os"},
      {"http://h/%20kept", "http://h/%20kept"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(FillUrlPlaceholders(url, "1.0 \xE9", system), expected) << url;
}

TEST(UrlPlaceholdersTest, EncodesEveryByteThatMeansSomethingInAUrl) {
  EXPECT_EQ(PercentEncodeValue("a-Z_0.9,$"), "a-Z_0.9,$");
  EXPECT_EQ(PercentEncodeValue("/%?&\"#<>()[];:@=+\\|~^'*!"),
            "%2F%25%3F%26%22%23%3C%3E%28%29%5B%5D%3B%3A%40%3D%2B%5C%7C%7E%5E%27%2A%21");
  // Control bytes, the space and bytes from 7F up are encoded one by one, without regard to any
  // character set.
  EXPECT_EQ(PercentEncodeValue(std::string("\x01 \x7F\x80\xFF", 5)), "%01%20%7F%80%FF");
}

TEST(InstallationEndUrlTest, PicksTheUrlForTheKindOfInstallation) {
  tformat::InstallerConfig config;
  config.NewInstallURL = "new";
  config.UpgradeURL = "up";
  config.DowngradeURL = "down";
  config.ReinstallURL = "again";
  struct Case {
    int version_result;
    bool folder_exists;
    const char* url;
  };
  // The version result decides first: an older version means the upgrade URL even without a
  // folder. The folder matters when nothing was compared, where it separates "again" from "new".
  const Case cases[] = {
      {kVersionOlderInstalled, true, "up"},   {kVersionNewerInstalled, true, "down"},
      {kVersionSame, true, "again"},          {kVersionNotCompared, true, "again"},
      {kVersionNotCompared, false, "new"},    {kVersionOlderInstalled, false, "up"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstallationEndUrl(config, c.version_result, c.folder_exists), c.url)
        << c.version_result << " " << c.folder_exists;
  // An empty URL is no request: never another kind's URL instead.
  config.UpgradeURL.clear();
  EXPECT_EQ(InstallationEndUrl(config, kVersionOlderInstalled, false), "");
}

}  // namespace
}  // namespace tess
