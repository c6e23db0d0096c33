// The installation's batches and system adjustments as Wine shows them after
// a silent installation: the batches' effects on disk and their output in
// Install.log, the PATH entry in the machine's environment, the firewall
// exceptions listed in Uninstall.DAT, the restore point Wine refuses while
// the installation goes on, and the folder rights.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"
#include "uninstall/uninstall_data_format.h"

namespace install_e2e {
namespace {

constexpr int kInstalled = 1;
constexpr char kEnvironment[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

class SystemStepsTest : public ProductInstallTest {};

TEST_F(SystemStepsTest, BatchesPathFirewallRestorePointAndRights) {
  TestFolder folder(prefix_, TestName());
  const auto saved_path = prefix_.QueryValue(kEnvironment, "Path", tharness::RegView::k32);
  ASSERT_TRUE(saved_path.has_value());
  tharness::Cleanup restore_path([&] {
    prefix_.Run({"reg", "add", kEnvironment, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", saved_path->data, "/f"}, 60s);
  });

  Product product(TestName());
  product.Add("f/bin/tool.txt", "a tool");
  product.Add("f/app.exe", "MZ");
  const std::string p = product.dir().string();
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"3.1\"\ninstall_dir = '" + folder.win() +
                  "'\nadd_to_path_folder = 'bin'\n\n"
                  "[options]\nalways_keep_log = true\nbatch_titles = true\nrestore_point = true\n"
                  "full_rights_on_install_folder = true\n\n"
                  "[batches]\n"
                  "pre_install = '''mkdir \"%InstallDir%\"\necho pre %Version%> \"%InstallDir%\\pre.txt\"\n'''\n"
                  "post_install = '''echo post says hello\necho post> post.txt\n'''\n"
                  "exit = '''echo exit> exit.txt\n'''\n\n"
                  "[firewall]\nrules = [\"8080;;3;1\", '%InstallDir%\\app.exe;Demo App;0;']\n\n"
                  "[[files]]\nsource = '" + p + "/f'\ninclude = '**/*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;

  // Each batch ran where it should: the pre-installation one before the
  // files (it made the folder), the others in the installation folder.
  EXPECT_EQ(ReadHostFile(folder.Host("pre.txt")), "pre 3.1\r\n");
  EXPECT_EQ(ReadHostFile(folder.Host("post.txt")), "post\r\n");
  EXPECT_EQ(ReadHostFile(folder.Host("exit.txt")), "exit\r\n");
  EXPECT_FALSE(fs::exists(folder.Host("SETUPBAT.BAT")));
  EXPECT_FALSE(fs::exists(folder.Host("cs_batch.log")));

  const std::string log = ReadHostFile(folder.Host("Install.log"));
  EXPECT_NE(log.find("Running Pre-Installation Batch...\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Running Post-Installation Batch...\r\npost says hello\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Creating restore point...FAILED\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed to commit restore point"), std::string::npos) << log;
  EXPECT_NE(log.find("Granting rights to directory \"" + folder.win() + "\"...OK\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Added firewall exception: TCP port 8080\r\nAdded firewall exception: UDP port 8080\r\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("Added firewall exception: " + folder.Win("app.exe") + "\r\n"), std::string::npos) << log;

  const auto path = prefix_.QueryValue(kEnvironment, "Path", tharness::RegView::k32);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->type, "REG_EXPAND_SZ");
  EXPECT_TRUE(path->data.ends_with(";" + folder.Win("bin"))) << path->data;

  tess::UninstallData data;
  tess::ParseUninstallData(ReadHostFile(folder.Host("Uninstall.DAT")), data);
  // The port asked not to be removed again; the program is listed as configured.
  EXPECT_EQ(data.firewall_text, "%InstallDir%\\app.exe;Demo App;0;\r\n");

  // A second installation leaves the PATH as it is.
  const auto again = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_EQ(again.exit_code, kInstalled) << again.err;
  EXPECT_EQ(prefix_.QueryValue(kEnvironment, "Path", tharness::RegView::k32)->data, path->data);
}

}  // namespace
}  // namespace install_e2e
