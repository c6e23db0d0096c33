// The uninstaller's own windows as a user meets them: the page driver starts
// the installed uninstaller on a private X display and works its windows by
// their controls' dialog ids, printing what it saw; each test reads that
// account and then looks at what was removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"
#include "tests/harness/xvfb_display.h"

namespace install_e2e {
namespace {

constexpr int kUninstalled = 0, kCancelled = 2;
const std::string kUninstallRoot = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kLinkHandler = "HKCR\\http\\shell\\open\\command";
const std::string kSupportLink = "http://support.example.com/help";

// The texts the uninstaller shows, each of its own.
constexpr const char* kStrings = R"(
[[languages]]
name = "English"
[languages.strings]
49 = "U49"
53 = "U53"
55 = "U55"
71 = "U71"
104 = "U104"
109 = "U109"
110 = "U110"
)";

std::string DriverPath() {
  const std::string stub = tharness::StubPath();
  const size_t slash = stub.rfind("/app/");
  return slash == std::string::npos ? "" : stub.substr(0, slash) + "/tests/gui/page_driver.exe";
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A 24-bit bottom-up BMP as the driver writes it: the colours of one row.
std::set<uint32_t> RowColours(const std::string& bmp, int row_from_top) {
  std::set<uint32_t> colours;
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return colours;
  auto number = [&](size_t at) {
    return int32_t(uint8_t(bmp[at]) | uint8_t(bmp[at + 1]) << 8 | uint8_t(bmp[at + 2]) << 16 |
                   uint32_t(uint8_t(bmp[at + 3])) << 24);
  };
  const int32_t offset = number(10), width = number(18), height = number(22);
  const size_t stride = size_t(width * 3 + 3) & ~size_t(3);
  if (row_from_top < 0 || row_from_top >= height) return colours;
  const size_t start = size_t(offset) + stride * size_t(height - 1 - row_from_top);
  for (int x = 0; x < width && start + size_t(x) * 3 + 2 < bmp.size(); ++x) {
    const size_t p = start + size_t(x) * 3;
    colours.insert(uint32_t(uint8_t(bmp[p])) | uint32_t(uint8_t(bmp[p + 1])) << 8 |
                   uint32_t(uint8_t(bmp[p + 2])) << 16);
  }
  return colours;
}

class UninstallWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<tharness::XvfbDisplay>(); }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    if (display_->name().empty()) {
      if (tharness::OnCi()) FAIL() << "Xvfb did not start";
      GTEST_SKIP() << "no Xvfb";
    }
    EndPrefixServer();
    folder_.emplace(prefix_, TestName());
    remove_key_.emplace(UninstallKeyRemoval(prefix_, TestName()));
  }
  // Wine's desktop process draws on the display of the program that started
  // it: the one of an earlier test is gone with that test's display.
  void TearDown() override { EndPrefixServer(); }

  void EndPrefixServer() {
    const std::map<std::string, std::string> env = {{"WINEPREFIX", prefix_.dir()}};
    tharness::RunHost({"wineserver", "-k"}, std::chrono::seconds(30), env);
    tharness::RunHost({"wineserver", "-w"}, std::chrono::seconds(30), env);
  }

  std::string Key() const { return kUninstallRoot + TestName(); }

  // A product of one file, installed silently; `toml` follows its [product] lines.
  void Install(const std::string& toml) {
    product_ = std::make_unique<Product>(TestName());
    product_->Add("files/a.txt", "a");
    product_->SetToml("[product]\nname = \"Probe\"\nversion = \"1.0\"\nuninstall_key = \"" + TestName() +
                      "\"\ninstall_dir = '" + folder_->Win("App") + "'\n" + toml + "\n" + kStrings +
                      "\n[[files]]\nsource = '" + product_->dir().string() + "/files'\ninclude = '*'\n");
    const std::string setup = product_->Build();
    ASSERT_FALSE(setup.empty());
    // Automatic, not silent: a silent installation registers its uninstaller
    // without the progress window.
    const auto r = prefix_.Run({setup, "/a"}, std::chrono::seconds(120), {{"DISPLAY", display_->name()}});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    ASSERT_TRUE(prefix_.FileExists(folder_->Win("App\\a.txt")));
  }

  // Sets bits of the stored flags (the low word is flag word 1).
  void AddStoredFlags(uint64_t bits) {
    const auto flags = prefix_.QueryValue(Key(), "ProductFlags", tharness::RegView::k32);
    ASSERT_TRUE(flags);
    const uint64_t value = std::strtoull(flags->data.c_str(), nullptr, 10) | bits;
    prefix_.Run({"reg", "add", Key(), "/v", "ProductFlags", "/d", std::to_string(value), "/reg:32", "/f"},
                std::chrono::seconds(60));
  }

  // The uninstaller the Uninstall key registers, worked by the driver.
  std::vector<std::string> Drive(const std::vector<std::string>& commands) {
    const auto command = prefix_.QueryValue(Key(), "UninstallString", tharness::RegView::k32);
    EXPECT_TRUE(command);
    if (!command) return {};
    const std::string& line = command->data;  // "C:\...\uninstall.exe" /u:"name"
    const size_t close = line.find('"', 1);
    std::vector<std::string> argv = {DriverPath(), line.substr(1, close - 1), "args=" + line.substr(close + 2)};
    argv.insert(argv.end(), commands.begin(), commands.end());
    const auto r = prefix_.Run(argv, std::chrono::seconds(120), {{"DISPLAY", display_->name()}});
    EXPECT_FALSE(r.timed_out);
    return Lines(r.out);
  }

  tharness::WinePrefix prefix_{"gui"};
  std::optional<TestFolder> folder_;
  std::optional<tharness::Cleanup> remove_key_;
  std::unique_ptr<Product> product_;
  static std::unique_ptr<tharness::XvfbDisplay> display_;
};

std::unique_ptr<tharness::XvfbDisplay> UninstallWindowsTest::display_;

// The progress window over the removal: its texts, the Cancel button that
// cannot be used, the banner drawn. The first uninstall batch keeps the
// window up until the driver has looked (it waits for the driver's signal).
TEST_F(UninstallWindowsTest, ProgressWindowShowsItsTextsAndNoUsableCancel) {
  const std::string go = folder_->Win("go");
  // (At most a minute, should the driver never signal.)
  ASSERT_NO_FATAL_FAILURE(Install("[wizard]\nbanner_caption = 'Removing <product>'\n[batches]\nbefore_uninstall = '''\n"
                                  "set tesswait=0\n:wait\nif exist \"" + go + "\" goto done\nset /a tesswait+=1\n"
                                  "if %tesswait% GEQ 60 goto done\nping -n 2 127.0.0.1 >nul\ngoto wait\n:done\n'''\n"));
  // The batch runs hidden (word 1 bit 0x4000000): no console over the window.
  ASSERT_NO_FATAL_FAILURE(AddStoredFlags(0x4000000));
  const std::string shot = folder_->Host("progress.bmp");
  const std::vector<std::string> account =
      Drive({"wait", "text=65535", "click=6", "wait", "text=1035", "text=1034", "text=1009", "text=1003",
             "enabled=1003", "visible=1032", "visible=1007", "key=escape", "close", "shot=" + shot, "touch=" + go,
             "exit"});
  EXPECT_EQ(account, (std::vector<std::string>{"window U55", "text 65535=U53", "window U55", "text 1035=U55",
                                               "text 1034=Removing Probe", "text 1009=U71", "text 1003=U49",
                                               "enabled 1003=0", "visible 1032=1", "visible 1007=1", "shot " + shot,
                                               "touched " + go, "exit " + std::to_string(kUninstalled)}));
  EXPECT_FALSE(prefix_.FileExists(folder_->Win("App\\a.txt")));
  EXPECT_FALSE(prefix_.KeyExists(Key(), tharness::RegView::k32));
  // The banner's picture is drawn behind its captions: its rows are not one
  // flat colour, as an undrawn owner-drawn control would be.
  const std::string bmp = ReadHostFile(shot);
  EXPECT_GT(RowColours(bmp, 40).size(), 3u) << shot;
}

// The support offer before the removal: accepting opens the link through the
// shell (a handler registered for http records what it was given) and
// removes nothing; declining or closing the window lets the removal go on.
TEST_F(UninstallWindowsTest, SupportOfferOpensTheLinkOrLetsTheRemovalGoOn) {
  const auto saved = prefix_.QueryValue(kLinkHandler, "");
  tharness::Cleanup restore([&] {
    if (saved) {
      prefix_.Run({"reg", "add", kLinkHandler, "/ve", "/d", saved->data, "/f"}, std::chrono::seconds(60));
    } else {
      prefix_.Run({"reg", "delete", kLinkHandler, "/f"}, std::chrono::seconds(60));
    }
  });
  const std::string opened = folder_->Win("opened.txt");
  prefix_.Run({"reg", "add", kLinkHandler, "/ve", "/d", "cmd.exe /c echo %1> \"" + opened + "\"", "/f"},
              std::chrono::seconds(60));
  struct Case {
    const char* name;
    std::string answer;
    int exit_code;
    bool removed;
  };
  const Case cases[] = {{"accept", "click=1001", kCancelled, false},
                        {"decline", "click=1003", kUninstalled, true},
                        {"close", "close", kUninstalled, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted offer leaves the product for the next case.
    if (!prefix_.FileExists(folder_->Win("App\\a.txt"))) {
      ASSERT_NO_FATAL_FAILURE(Install("support_offer = '  " + kSupportLink + " '\n[options]\nprogress_window = false\n"));
    }
    const std::vector<std::string> account =
        Drive({"wait", "click=6", "wait", "text=1009", "text=1001", "text=1003", c.answer, "exit"});
    EXPECT_EQ(account, (std::vector<std::string>{"window U55", "window U110", "text 1009=U109", "text 1001=U110",
                                                 "text 1003=U104", "exit " + std::to_string(c.exit_code)}));
    EXPECT_EQ(prefix_.FileExists(folder_->Win("App\\a.txt")), !c.removed);
    EXPECT_EQ(prefix_.KeyExists(Key(), tharness::RegView::k32), !c.removed);
    if (!c.removed) {
      std::string link;
      for (int i = 0; i < 300 && link.empty(); ++i) {
        link = ReadHostFile(prefix_.HostPath(opened));
        if (link.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_EQ(link.substr(0, link.find_first_of(" \r\n")), kSupportLink);
      prefix_.Run({"cmd", "/c", "del", opened}, std::chrono::seconds(60));
    } else {
      EXPECT_FALSE(prefix_.FileExists(opened)) << "the link was opened although the offer was declined";
    }
  }
}

}  // namespace
}  // namespace install_e2e
