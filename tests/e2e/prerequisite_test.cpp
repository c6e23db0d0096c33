// A product that needs another one installed first: a silent run stops before
// anything is written when the other product is missing or too old, and
// installs when it is there (into its folder when the product asks so).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

constexpr int kInstalled = 1;
constexpr int kRefused = 4;
const std::string kUninstallRoot = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class PrerequisiteTest : public ProductInstallTest {
 protected:
  // Registers (or, with nothing given, removes) the prerequisite's Uninstall key.
  void RegisterPrerequisite(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
    prefix_.Run({"reg", "delete", kUninstallRoot + key, "/reg:32", "/f"}, 60s);
    for (const auto& [name, data] : values) {
      auto r = prefix_.Run({"reg", "add", kUninstallRoot + key, "/v", name, "/t", "REG_SZ", "/d", data, "/reg:32", "/f"}, 60s);
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
  }
};

TEST_F(PrerequisiteTest, MissingOrOlderPrerequisiteRefusesAndAFittingOneInstalls) {
  TestFolder folder(prefix_, TestName());
  TestFolder master(prefix_, TestName() + "-Master");
  const std::string key = TestName() + "-Base";
  tharness::Cleanup remove_base([&] { prefix_.Run({"reg", "delete", kUninstallRoot + key, "/reg:32", "/f"}, 60s); });

  struct Case {
    const char* what;
    bool registered;
    std::string installed_version;
    std::string location;  // InstallLocation of the prerequisite
    bool into_its_folder;  // install_dir = "<master>"
    int exit_code;
    const char* message;   // on the standard error of a refused run
  };
  const std::vector<Case> cases = {
      {"not installed", false, "", "", false, kRefused, "requires Base Product, which is not installed"},
      {"older version", true, "2.3", folder.win(), false, kRefused, "requires version 2.10 or later of Base Product"},
      {"same version", true, "2.10", folder.win(), false, kInstalled, nullptr},
      {"newer version", true, "3.0", folder.win(), false, kInstalled, nullptr},
      {"its folder wanted but not recorded", true, "2.10", "", true, kRefused, "which is not installed"},
      {"installed into its folder", true, "2.10", master.win(), true, kInstalled, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> values;
    if (c.registered) values = {{"DisplayVersion", c.installed_version}, {"InstallLocation", c.location}};
    RegisterPrerequisite(key, values);
    // Each case is a first installation of the product.
    UninstallKeyRemoval(prefix_, TestName())();
    const std::string target = c.into_its_folder ? master.win() : folder.win();
    fs::remove_all(prefix_.HostPath(target));

    Product product(TestName());
    product.Add("bin/app.txt", "the product's file");
    product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" +
                    (c.into_its_folder ? std::string("<master>") : folder.win()) +
                    "'\n\n[product.prerequisite]\nkey = '" + key + "'\nname = 'Base Product'\nversion = '2.10'\n" +
                    "\n[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '*'\n");
    const std::string setup = product.Build();
    ASSERT_FALSE(setup.empty());
    if (c.into_its_folder && !c.location.empty()) fs::create_directories(prefix_.HostPath(target));

    const auto r = prefix_.Run({setup, "/silent"}, 180s);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err.substr(0, 2000);
    EXPECT_EQ(prefix_.FileExists(target + "\\app.txt"), c.exit_code == kInstalled);
    if (c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
    }
    if (c.exit_code == kRefused) {
      EXPECT_FALSE(prefix_.KeyExists(kUninstallRoot + TestName(), tharness::RegView::k32));
    }
  }
}

}  // namespace
}  // namespace install_e2e
