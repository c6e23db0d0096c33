/*
 * Checks how a configured list of firewall rules turns into log lines, removal entries and return
 * codes. The fixture fills process-wide state (configuration, folders, uninstall data, error log)
 * that the tested functions read or write, so it sets that state up before a test and resets it
 * afterwards. AddFirewallExceptions leaves its entries in firewall_text; RemoveFirewallEntries
 * takes text of the same form and returns what still has to be removed.
 */
#include "engine/firewall_exceptions.h"

#include "corelib/code_page.h"
#include "corelib/firewall.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"
#include "uninstall/remove_firewall.h"
#include "uninstall/uninstall_data.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

// Wine's firewall interfaces are stubs that accept everything and keep
// nothing: what can be checked is what the step makes of their answers (the
// log lines, the entries listed for removal), not a stored exception.
class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The firewall interfaces are COM objects, so COM is initialized on this thread first;
    // TearDown makes the matching CoUninitialize call last.
    CoInitialize(nullptr);
    folder_ = qx::TempFolder() + L"tess-firewall-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(qx::CreateFolderChain(folder_));
    // A program rule whose file is missing is logged as a failure, so app.exe has to be on disk
    // before the rules are applied.
    ASSERT_EQ(qx::WriteWholeFile(qx::JoinPath(folder_, L"app.exe"), std::string_view("MZ")), 0);
    Folders().install_dir = folder_;
    MutableConfig().DisplayName = u"Firewall Demo";
    UninstallState() = UninstallData();
    ErrorLog().clear();
    ASSERT_TRUE(OpenRunningLog());
  }
  void TearDown() override {
    CloseRunningLog();
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    MutableConfig() = tformat::InstallerConfig();
    Folders() = InstallFolders();
    UninstallState() = UninstallData();
    ErrorLog().clear();
    CoUninitialize();
  }
  std::string Utf8(const std::wstring& text) const { return qx::WideToUtf8(text); }
  std::wstring folder_;
};

TEST_F(FirewallTest, PortsAndProgramsAreAddedLoggedAndListedForRemoval) {
  // Rules are separated by the byte 0x80. The literal is broken after it because a hex escape
  // takes in all hex digits that follow, so 9090 would become part of the escape. In the third
  // field, 3 yields a TCP and a UDP line and 2 yields UDP alone.
  MutableConfig().FirewallRules =
      "8080;;3;1\x80" "%InstallDir%\\app.exe;Demo App;0;\x80" "missing.exe;Gone;0;\x80" "9090;Port;2;";
  AddFirewallExceptions();
  const std::wstring app = qx::JoinPath(folder_, L"app.exe"), missing = qx::JoinPath(folder_, L"missing.exe");
  EXPECT_EQ(RunningLogContent(),
            "Added firewall exception: TCP port 8080\r\n"
            "Added firewall exception: UDP port 8080\r\n"
            "Added firewall exception: " + Utf8(app) + "\r\n"
            "Failed to add firewall exception for \"" + Utf8(missing) + "\": file does not exist\r\n"
            "Added firewall exception: UDP port 9090\r\n");
  // Option 1 keeps the port off the list; the missing program was not added.
  EXPECT_EQ(UninstallState().firewall_text, "%InstallDir%\\app.exe;Demo App;0;\r\n9090;Port;2;\r\n");
}

TEST_F(FirewallTest, OnRemovableMediaTheProductMayAskForNone) {
  MutableConfig().FirewallRules = "8080;Port;1;";
  Folders().removable_media = true;
  Payload().product_flags2 = tformat::kFlags2NoFirewallOnRemovableMedia;
  AddFirewallExceptions();
  // TearDown does not restore Payload, so the flag is cleared here before it can reach a later
  // test.
  Payload() = PayloadInfo();
  EXPECT_EQ(RunningLogContent(), "");
  EXPECT_EQ(UninstallState().firewall_text, "");
}

TEST_F(FirewallTest, OperationsAnswerWithTheirCodes) {
  ASSERT_EQ(qx::ConnectFirewall(), qx::kFirewallOk);
  EXPECT_EQ(qx::OpenPort(0, qx::kProtocolTcp, L"x"), qx::kFirewallMissingArgument);
  EXPECT_EQ(qx::OpenPort(8080, qx::kProtocolTcp, L""), qx::kFirewallMissingArgument);
  EXPECT_EQ(qx::OpenPort(8080, 99, L"x"), qx::kFirewallProtocolRejected);
  EXPECT_EQ(qx::AddProgramException(L"", L"x"), qx::kFirewallMissingArgument);
  EXPECT_EQ(qx::RemoveProgramException(L"C:\\a.exe"), qx::kFirewallOk);
  // From here on the same arguments that name a valid port and protocol must fail, because the
  // connection is gone.
  qx::ReleaseFirewall();
  EXPECT_EQ(qx::OpenPort(8080, qx::kProtocolTcp, L"x"), qx::kFirewallNotConnected);
}

TEST_F(FirewallTest, RemovalKeepsWhatFailedForTheNextAttempt) {
  // Wine's program list removes (and answers S_OK); its open-port list finds
  // every port but refuses to remove one.
  const std::string left =
      RemoveFirewallEntries("8080;P;3;\r\n%InstallDir%\\app.exe;A;0;\r\nnot an entry\r\n\r\n", folder_);
  // Of the four lines passed in, only the port that could not be removed comes back. The removed
  // program, the malformed line and the blank line are dropped, and the last two log no error.
  EXPECT_EQ(left, "8080;P;3;\r\n");
  EXPECT_EQ(ErrorLog(), "Failed to remove firewall exception \"8080;P;3;\", code 14\r\n");
  ErrorLog().clear();
  EXPECT_EQ(RemoveFirewallEntries("%InstallDir%\\app.exe;A;0;\r\n", folder_), "");
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace tess
