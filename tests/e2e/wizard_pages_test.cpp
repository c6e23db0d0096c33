// The wizard's pages as a user meets them: a driver program inside the
// prefix starts the setup on a private X display and works its pages by the
// controls' dialog ids, printing what it saw. Each test reads that account.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "uninstall/uninstall_data_format.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"
#include "tests/harness/xvfb_display.h"

namespace install_e2e {
namespace {

// Builds small setups from TOML text, runs each under the driver with a script of commands, and
// compares the printed lines with the windows and texts expected. Build makes the setup and Drive
// turns one run's output into an Account. A script is strictly ordered: "wait" moves on to the
// next window and prints its title, and a window's texts must be asked for before the click that
// leaves it. Message boxes are worked by the standard button ids (1 OK, 2 Cancel, 4 Retry, 6 Yes,
// 7 No), with 65535 for their text. The later fixtures add an install folder, a running program or
// a changed DPI.
constexpr int kCancelled = 2;

// Distinct texts for every string id the tests look for.
constexpr const char* kStrings = R"(
[[languages]]
name = "English"
[languages.strings]
1 = "Hello there"
14 = "T14"
16 = "T16 %c"
17 = "T17"
18 = "T18 %s"
19 = "T19 %s %c %s"
25 = "T25"
30 = "T30"
42 = "T42"
43 = "T43"
65 = "T65"
98 = "T98"
102 = "T102"
44 = "T44"
47 = "T47"
50 = "T50"
51 = "T51"
24 = "T24"
11 = "T11"
89 = "T89"
88 = "T88"
94 = "T94"
82 = "T82"
103 = "T103"
4 = "T4"
5 = "T5"
6 = "T6"
7 = "T7"
2 = "T2"
106 = "T106 %s"
9 = "T9"
75 = "T75"
76 = "T76"
21 = "T21"
111 = "T111"
99 = "T99 %s"
)";

// A second language: the language page comes first.
constexpr const char* kSecondLanguage = R"(
[[languages]]
name = "Deutsch"
strings = { 94 = "D94", 82 = "D82", 48 = "&Weiter >", 49 = "Abbrechen" }
)";

// A program of the cross build's GUI test folder.
std::string GuiProgramPath(const std::string& name) {
  // The stub's path is cut at its last "/app/" and the test folder is put in its place:
  // "/b/app/stub.exe" with "page_driver.exe" gives "/b/tests/gui/page_driver.exe". A path without
  // that folder gives an empty string.
  const std::string stub = tharness::StubPath();
  const size_t slash = stub.rfind("/app/");
  return slash == std::string::npos ? "" : stub.substr(0, slash) + "/tests/gui/" + name;
}

std::string DriverPath() { return GuiProgramPath("page_driver.exe"); }

// What the driver printed, one entry a line.
struct Account {
  // The lines have no carriage returns and no blank entries, so tests can compare them whole. The
  // raw text is kept for failure messages.
  std::vector<std::string> lines;
  std::string raw;
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // The lines after the n-th "window" line, up to the next one.
  std::vector<std::string> Window(size_t n) const {
    // Counts from zero, and the "window" line itself is the first entry. For "window A", "text
    // 1=x", "window B", "exit 2", Window(0) is "window A" and "text 1=x", and Window(1) is "window
    // B" alone, because an exit line also closes a window's block. An index past the end gives an
    // empty list.
    std::vector<std::string> out;
    size_t seen = 0;
    for (const std::string& line : lines) {
      if (line.rfind("window ", 0) == 0 || line.rfind("exit ", 0) == 0) ++seen;
      if (seen == n + 1) out.push_back(line);
    }
    return out;
  }
  // The code stays text, so a run that printed no exit line gives "none", which cannot equal any
  // number a test expects.
  std::string Exit() const {
    for (const std::string& line : lines)
      if (line.rfind("exit ", 0) == 0) return line.substr(5);
    return "none";
  }
};

// The base of all the wizard fixtures: one X display for a suite, and a Wine server ended before
// and after each test so that no desktop outlives its display.
class WizardPagesTest : public ::testing::Test {
 protected:
  // Derived fixtures inherit this pair, so each suite starts a display of its own and drops it
  // before the next suite fills the same static pointer.
  static void SetUpTestSuite() { display_ = std::make_unique<tharness::XvfbDisplay>(); }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    // A skip or fatal failure inside RequirePrefix returns only from that function, so SetUp has
    // to look for it before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    if (display_->name().empty()) {
      // On CI a missing display is a failure, since a skip would let the whole suite pass without
      // having opened a window. Elsewhere the machine may simply have no Xvfb.
      if (tharness::OnCi()) FAIL() << "Xvfb did not start";
      GTEST_SKIP() << "no Xvfb";
    }
    // TearDown covers only the tests of this fixture. A server already running at this point would
    // keep its desktop on another display, and the driver would wait for windows that never appear
    // on this one.
    EndPrefixServer();
  }

  // Wine's desktop process draws on the display of the program that started
  // it: the one of an earlier test is gone with that test's display.
  void TearDown() override { EndPrefixServer(); }

  void EndPrefixServer() {
    // WINEPREFIX selects which server is meant, leaving those of other prefixes alone. The first
    // call kills the server and the second returns once it is gone; without that wait the next
    // program could still reach the dying one.
    const std::map<std::string, std::string> env = {{"WINEPREFIX", prefix_.dir()}};
    tharness::RunHost({"wineserver", "-k"}, std::chrono::seconds(30), env);
    tharness::RunHost({"wineserver", "-w"}, std::chrono::seconds(30), env);
  }

  // A product named after the test with one file and `toml` after its [product] lines.
  std::string Build(Product& product, const std::string& product_lines, const std::string& toml,
                    bool two_languages = false) {
    product.Add("files/a.txt", "a");
    // The order matters in TOML, where a bare key belongs to the last table opened. So
    // product_lines may hold only bare keys, which land in [product], while toml has to open a
    // table such as [options] itself. The paths stand in single quotes, where TOML reads
    // backslashes literally.
    product.SetToml("[product]\nname = \"Probe\"\nversion = \"1.0\"\nuninstall_key = \"" + TestName() + "\"\n" +
                    product_lines + "\n" + toml + "\n" + kStrings + (two_languages ? kSecondLanguage : "") +
                    "\n[[files]]\nsource = '" +
                    product.dir().string() + "/files'\ninclude = '*'\n");
    return product.Build();
  }

  Account Drive(const std::string& setup, std::vector<std::string> commands) {
    // Each command is an argument of its own, so a text with spaces, such as a folder to type,
    // reaches the driver in one piece.
    std::vector<std::string> argv = {DriverPath(), setup};
    argv.insert(argv.end(), commands.begin(), commands.end());
    const auto r = prefix_.Run(argv, std::chrono::seconds(120), {{"DISPLAY", display_->name()}});
    Account account;
    account.raw = r.out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      // The driver is a Windows program and its lines end in CR LF. getline removes only the LF,
      // and a CR left behind would make every comparison fail.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) account.lines.push_back(line);
    }
    return account;
  }

  tharness::WinePrefix prefix_{"gui"};
  std::vector<std::unique_ptr<Product>> products_;
  static std::unique_ptr<tharness::XvfbDisplay> display_;
};

std::unique_ptr<tharness::XvfbDisplay> WizardPagesTest::display_;

// Every page of the wizard in one layout style: its template's own controls,
// its texts, its buttons.
struct LayoutCase {
  // The layout number as written to the setup's TOML; the flags beside it say which of the
  // controls 1021 (side_picture), 1042 (white_panel) and 1032 (banner) have to be visible in that
  // style.
  int style;
  bool side_picture, white_panel, banner;
};

class WizardLayoutTest : public WizardPagesTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WizardLayoutTest, EveryPageShowsItsTextsAndButtons) {
  const LayoutCase c = GetParam();
  Product product(TestName());
  // The word "terms" is bold here, so the plain "Licence terms." looked for below can come only
  // from a control that has interpreted the RTF.
  product.Add("licence.rtf", "{\\rtf1\\ansi Licence {\\b terms}.\\par}");
  // Starts with a UTF-8 byte-order mark and holds a placeholder; the page has to drop the first
  // and replace the second with "Probe".
  product.Add("readme.txt", "\xEF\xBB\xBFRead me, <product>.");
  const std::string setup = Build(product, "", "[wizard]\nlicense = 'licence.rtf'\nreadme = 'readme.txt'\nlayout = " +
                                                   std::to_string(c.style) + "\n", true);
  ASSERT_FALSE(setup.empty());
  // Asked of every page, whether or not its style has the control. A control that is absent or
  // hidden does not print "visible N=1", so the checks below can treat both cases alike.
  std::vector<std::string> per_page = {"text=1009", "text=1001", "text=1003", "visible=1021", "visible=1042",
                                       "visible=1032", "text=1034", "text=1035"};
  std::vector<std::string> commands = {"wait", "items=1017"};
  // One page's share of the script: the common questions, the page's own, then Next and the wait
  // for the window after it. The questions have to come first, because the click takes the page
  // away.
  auto page = [&](std::vector<std::string> extra) {
    commands.insert(commands.end(), per_page.begin(), per_page.end());
    commands.insert(commands.end(), extra.begin(), extra.end());
    commands.push_back("click=1001");
    commands.push_back("wait");
  };
  page({});                      // language
  if (c.style == 0) {            // the greeting is a message box
    commands.insert(commands.end(), {"text=65535", "click=1", "wait"});
  } else {
    page({});
  }
  page({"text=1005"});           // licence
  page({"text=1005"});           // read-me
  page({"text=1015", "text=1013", "text=1036"});  // folder
  commands.insert(commands.end(), per_page.begin(), per_page.end());  // start menu
  // The last page is left by Cancel, so nothing is installed. The cancel box that follows is read
  // and closed with OK.
  commands.insert(commands.end(), {"text=1015", "click=1003", "wait", "text=65535", "click=1", "exit"});
  const Account a = Drive(setup, commands);
  SCOPED_TRACE(a.raw);

  // In the banner styles the window title stays "T65" on every page and the page's own title moves
  // to control 1035. In the others the page's title is the window's title and this string is not
  // used.
  const std::string caption = c.banner ? "T65" : "";
  struct Expected {
    std::string title, text, next, cancel;
  };
  // One entry a page in the order they appear. Button texts such as "&Next >" are the built-in
  // ones, since kStrings does not replace them. The doubled backslashes match the driver's
  // account, where a line break is printed as the visible characters \r\n.
  std::vector<Expected> pages = {{"T94", "T82", "&Next >", "Cancel"},
                                 {c.banner ? "T103" : "T65", c.banner ? "\\r\\nHello there" : "Hello there", "&Next >", "Cancel"},
                                 {"T44", "T47", "I &Agree", "&Decline"},
                                 {"T50", "T51", "&Next >", "Cancel"},
                                 {"T24", "T11", "&Next >", "Cancel"},
                                 {"T89", "T88", "&Install", "Cancel"}};
  // In style 0 the greeting is a message box with none of the page controls, so it leaves this
  // list. It still takes a place in the account, which is why the loop keeps its own window
  // counter.
  if (c.style == 0) pages.erase(pages.begin() + 1);
  size_t window = 0;
  for (const Expected& e : pages) {
    SCOPED_TRACE("page " + e.title);
    // Style 0 reaches this on the licence page, the second entry left in the list. Window 1 is the
    // greeting box: it is checked and stepped over, and the licence page is then read from window
    // 2.
    if (window == 1 && c.style == 0) {
      EXPECT_EQ(a.Window(window), (std::vector<std::string>{"window T65", "text 65535=Hello there"}));
      ++window;
    }
    const std::vector<std::string> lines = a.Window(window++);
    // An assertion and not an expectation: a run that stopped early has no such window, and
    // lines[0] would read past the end of an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "window " + (c.banner ? caption : e.title));
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("text 1009=" + e.text));
    EXPECT_TRUE(has("text 1001=" + e.next));
    EXPECT_TRUE(has("text 1003=" + e.cancel));
    // Compared both ways: a picture that shows in a style without one fails just as a missing one
    // does.
    EXPECT_EQ(has("visible 1021=1"), c.side_picture);
    EXPECT_EQ(has("visible 1042=1"), c.white_panel);
    EXPECT_EQ(has("visible 1032=1"), c.banner);
    if (c.banner) {
      EXPECT_TRUE(has("text 1035=" + e.title));
    }
  }
  EXPECT_TRUE(a.Has("items 1017=English|Deutsch"));
  // The control may or may not report the paragraph end that closes the RTF, so both forms are
  // accepted.
  EXPECT_TRUE(a.Has("text 1005=Licence terms.\\r") || a.Has("text 1005=Licence terms.")) << "RTF shown as text";
  EXPECT_TRUE(a.Has("text 1005=Read me, Probe.")) << "placeholders replaced, byte-order mark not shown";
  EXPECT_TRUE(a.Has("text 1013=&Browse..."));
  // Control 1015 is the edit field of the folder page and of the start-menu page alike. This value
  // is the start-menu folder, which begins as the product's name.
  EXPECT_TRUE(a.Has("text 1015=Probe"));
  EXPECT_TRUE(a.Has("text 65535=T98"));
  EXPECT_EQ(a.Exit(), std::to_string(kCancelled));
}

INSTANTIATE_TEST_SUITE_P(Styles, WizardLayoutTest,
                         ::testing::Values(LayoutCase{0, false, false, false}, LayoutCase{1, true, false, false},
                                           LayoutCase{2, false, false, true}, LayoutCase{3, true, true, false},
                                           LayoutCase{7, false, false, true}),
                         [](const auto& info) { return "Style" + std::to_string(info.param.style); });

TEST_F(WizardPagesTest, ChoosingAnotherLanguageChangesThePageAtOnce) {
  Product product(TestName());
  const std::string setup = Build(product, "", "", true);
  ASSERT_FALSE(setup.empty());
  // The list is picked by index from zero, so 1 is Deutsch and 0 is English again. The texts are
  // read again with no "wait" between, so they have to change in the window already open. Cancel
  // on this page ends the run with no box.
  const Account a = Drive(setup, {"wait", "text=1009", "select=1017:1", "text=1009", "text=1001", "text=1003",
                                  "select=1017:0", "text=1009", "click=1003", "exit"});
  SCOPED_TRACE(a.raw);
  EXPECT_EQ(a.lines, (std::vector<std::string>{"window T94", "text 1009=T82", "text 1009=D82", "text 1001=&Weiter >",
                                               "text 1003=Abbrechen", "text 1009=T82", "exit 2"}));
}

// Cancel, Esc and the close box: before the installation is described they
// end the run at once, afterwards through the cancel procedure's box.
TEST_F(WizardPagesTest, CancelEscapeAndCloseEndTheRunAsCancelled) {
  Product product(TestName());
  product.Add("licence.txt", "Terms");
  const std::string setup = Build(product, "", "[wizard]\nlicense = 'licence.txt'\n", true);
  ASSERT_FALSE(setup.empty());
  struct Case {
    std::vector<std::string> commands;
    std::vector<std::string> expected;
  };
  // The second language puts the language page (T94) first, then the greeting (T65), then the
  // licence (T44). The first three cases stop before the licence page and end with exit 2 straight
  // away; the last two stop on it and have to pass the box T111 first.
  const Case cases[] = {
      {{"wait", "click=1001", "wait", "click=1003", "exit"}, {"window T94", "window T65", "exit 2"}},
      {{"wait", "click=1001", "wait", "close", "exit"}, {"window T94", "window T65", "exit 2"}},
      {{"wait", "key=escape", "exit"}, {"window T94", "exit 2"}},
      // Enter is Next; on the licence page Esc asks nothing but tells.
      {{"wait", "key=return", "wait", "key=return", "wait", "key=escape", "wait", "text=65535", "click=1", "exit"},
       {"window T94", "window T65", "window T44", "window T111", "text 65535=T98", "exit 2"}},
      {{"wait", "key=return", "wait", "key=return", "wait", "close", "wait", "text=65535", "click=1", "exit"},
       {"window T94", "window T65", "window T44", "window T111", "text 65535=T98", "exit 2"}},
  };
  // Each case starts the same setup afresh. That works because every one of them is cancelled
  // before anything is installed, so no case sees what another did.
  for (const Case& c : cases) {
    const Account a = Drive(setup, c.commands);
    EXPECT_EQ(a.lines, c.expected) << a.raw;
  }
}

// The keyboard as on any wizard: Tab walks the controls in reading order
// and comes round again; Alt with a caption's marked letter presses it.
TEST_F(WizardPagesTest, TabWalksTheControlsInReadingOrderAndMnemonicsPressTheirButtons) {
  Product product(TestName());
  product.Add("licence.txt", "Terms");
  const std::string setup = Build(product, "", "[wizard]\nlicense = 'licence.txt'\nlayout = 1\n[options]\nno_greeting_page = true\n");
  ASSERT_FALSE(setup.empty());
  // With one language and no greeting, the licence page comes first. It has three stops, 1001,
  // 1003 and 1005, so three Tabs come back to the button that had the focus at the start.
  std::vector<std::string> commands = {"wait", "focus"};
  for (int i = 0; i < 3; ++i) commands.insert(commands.end(), {"key=tab", "focus"});
  // Alt+A presses "I &Agree" and so opens the folder page. That page has four stops, the Browse
  // button 1013 among them, hence four Tabs to come round.
  commands.insert(commands.end(), {"alt=a", "wait", "focus"});
  for (int i = 0; i < 4; ++i) commands.insert(commands.end(), {"key=tab", "focus"});
  // Alt+B presses "&Browse...". Escape closes the shell's folder dialog, and "back" returns the
  // driver to the page beneath, which is no new window and so prints no line of its own.
  commands.insert(commands.end(), {"alt=b", "wait", "key=escape", "back", "click=1003", "wait", "click=1", "exit"});
  const Account a = Drive(setup, commands);
  EXPECT_EQ(a.lines, (std::vector<std::string>{"window T44", "focus 1001", "focus 1003", "focus 1005", "focus 1001",
                                               "window T24", "focus 1001", "focus 1003", "focus 1015", "focus 1013",
                                               "focus 1001", "window Browse for Folder", "window T111", "exit 2"}))
      << a.raw;
}

// RTF whose groups close (the builder refuses any other) but whose content
// is damaged is the rich-edit control's to show as best it can: the page
// opens and works, whatever the text holds.
TEST_F(WizardPagesTest, DamagedRtfLicenceStillShowsAWorkingPage) {
  Product product(TestName());
  // The braces balance, four opened and four closed, which gets the text past the builder. Inside
  // them are an unknown control word with an oversized number, a \bin that announces 999999 bytes
  // where only a few follow, and two raw bytes that are not text.
  product.Add("licence.rtf", "{\\rtf1\\ansi {{{ \\unknownword9999999999 \\bin999999 \x01\xff}}}}");
  const std::string setup = Build(product, "", "[wizard]\nlicense = 'licence.rtf'\n[options]\nno_greeting_page = true\n");
  ASSERT_FALSE(setup.empty());
  const Account a = Drive(setup, {"wait", "text=1001", "click=1003", "wait", "text=65535", "click=1", "exit"});
  EXPECT_EQ(a.lines, (std::vector<std::string>{"window T44", "text 1001=I &Agree", "window T111", "text 65535=T98", "exit 2"}))
      << a.raw;
}

// Each check of a typed folder, in its order, with its message; the page
// comes back after each.
TEST_F(WizardPagesTest, TypedFoldersAreCheckedInOrderWithTheirMessages) {
  Product product(TestName());
  TestFolder folder(prefix_, TestName());
  const std::string good = folder.win();
  // More space than any test machine has: every usable folder asks.
  const std::string setup = Build(product, "additional_disk_space = 1000000000000000\n",
                                  "[options]\nrefuse_non_ascii_folder = true\n");
  ASSERT_FALSE(setup.empty());
  struct Typed {
    std::string folder;
    std::string message;  // empty: the page comes back without one
  };
  // Names a folder beneath an existing file. It passes the checks on the typed text and fails only
  // when the folder is to be created.
  const std::string in_a_file = "C:\\windows\\win.ini\\sub";
  // Each entry passes the checks of those before it and stops at the next: not absolute, no such
  // drive, a bare drive root, a system folder, a non-ASCII letter. The system folder is typed in
  // lower case with a trailing backslash, yet the message names it as "C:\Program Files".
  const Typed refused[] = {
      {"", ""},
      {"relative\\x", "T14\\r\\n\\r\\nrelative\\x"},
      {"Q:\\x", "T16 Q"},
      {"C:", "T17"},
      {"C:\\", "T17"},
      {"c:\\program files\\", "T18 C:\\Program Files"},
      {"C:\\T\u00ebst", "T30"},
  };
  // With one language there is no language page: the first click leaves the greeting and the
  // second wait reaches the folder page.
  std::vector<std::string> commands = {"wait", "click=1001", "wait"};
  for (const Typed& t : refused) {
    commands.push_back("set=1015:" + t.folder);
    commands.push_back("click=1001");
    commands.push_back("wait");
    if (!t.message.empty()) commands.insert(commands.end(), {"text=65535", "click=1", "wait"});
  }
  // Not enough space: No keeps the page; Yes goes on to create the folder.
  commands.insert(commands.end(), {"set=1015:" + good, "click=1001", "wait", "text=65535", "click=7", "wait"});
  // The space question comes before the folder is created, so Yes (6) has to be given first. Its
  // text is not asked for here, which keeps it out of the boxes counted below.
  commands.insert(commands.end(), {"set=1015:" + in_a_file, "click=1001", "wait", "click=6", "wait", "text=65535",
                                   "click=1", "wait"});
  // The same good folder with spaces around it, which have to be trimmed for the folder to be
  // found under its plain name afterwards.
  commands.insert(commands.end(), {"set=1015:  " + good + " ", "click=1001", "wait", "click=6", "wait",
                                   "click=1003", "wait", "click=1", "exit"});
  const Account a = Drive(setup, commands);
  SCOPED_TRACE(a.raw);
  std::vector<std::string> boxes;
  for (const std::string& line : a.lines)
    if (line.rfind("text 65535=", 0) == 0) boxes.push_back(line.substr(11));
  // Seven entries were typed and the empty one brings no box, which leaves six messages; the space
  // question and the failed creation make eight. The later boxes were answered without being read.
  ASSERT_EQ(boxes.size(), 8u);
  // Starts at 1 because the first entry has no message, so entry i answers to box i - 1.
  for (size_t i = 1; i < std::size(refused); ++i) EXPECT_EQ(boxes[i - 1], refused[i].message);
  // The two sizes in "T19 %s %c %s" depend on the machine's disk, so only the start and the drive
  // letter between them are compared.
  EXPECT_EQ(boxes[6].rfind("T19 ", 0), 0u) << "the space question";
  EXPECT_NE(boxes[6].find(" C "), std::string::npos) << "with the drive letter";
  // Only the start is compared: the folder and a blank line. What follows them is left open.
  EXPECT_EQ(boxes[7].rfind("T25\\r\\n" + std::string("C:\\windows\\win.ini\\sub") + "\\r\\n\\r\\n", 0), 0u);
  EXPECT_TRUE(a.Has("window T89")) << "the start-menu page follows an accepted folder";
  EXPECT_TRUE(prefix_.FileExists(good)) << "the accepted folder is created";
  EXPECT_EQ(a.Exit(), std::to_string(kCancelled));
}

TEST_F(WizardPagesTest, StartMenuFolderWithForbiddenTextDisablesNext) {
  Product product(TestName());
  const std::string setup = Build(product, "", "[options]\nno_greeting_page = true\nchoose_folder_page = false\n");
  ASSERT_FALSE(setup.empty());
  // Subfolders are allowed, but no part may be empty and no forbidden character may appear. The
  // last entry is valid again, which shows that Next is enabled once more after a run of bad
  // texts.
  const std::pair<std::string, bool> cases[] = {
      {"Probe\\Tools", true}, {"Probe\\\\Tools", false}, {"", false}, {"\\Probe", false},
      {"Pro:be", false},      {"Pro;be", false},         {"Pro*be", false}, {"Probe", true},
  };
  // The button is asked about once before anything is typed, so the answers number one more than
  // the cases and case i is answer i + 1.
  std::vector<std::string> commands = {"wait", "text=1015", "enabled=1001"};
  for (const auto& [text, usable] : cases) commands.insert(commands.end(), {"set=1015:" + text, "enabled=1001"});
  commands.insert(commands.end(), {"click=1003", "wait", "click=1", "exit"});
  const Account a = Drive(setup, commands);
  SCOPED_TRACE(a.raw);
  std::vector<std::string> enabled;
  for (const std::string& line : a.lines)
    if (line.rfind("enabled 1001=", 0) == 0) enabled.push_back(line.substr(13));
  ASSERT_EQ(enabled.size(), std::size(cases) + 1);
  EXPECT_EQ(enabled[0], "1") << "the product's own folder";
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(enabled[i + 1], cases[i].second ? "1" : "0") << cases[i].first;
}

TEST_F(WizardPagesTest, WrongPasswordIsToldAndThePageStays) {
  Product product(TestName());
  const std::string setup = Build(product, "password = \"s\u00e9same\"\n", "[options]\nno_greeting_page = true\n");
  ASSERT_FALSE(setup.empty());
  // The first attempt differs from the password only in its accent, so the letter has to survive
  // from the TOML to the comparison. After the box, "back" finds the same page still open, which
  // is why "window T75" appears only once.
  const Account a = Drive(setup, {"wait", "text=1009", "text=1001", "set=1019:sesame", "click=1001", "wait",
                                  "text=65535", "click=1", "back", "set=1019:s\u00e9same", "click=1001", "wait",
                                  "click=1003", "wait", "click=1", "exit"});
  SCOPED_TRACE(a.raw);
  EXPECT_EQ(a.lines, (std::vector<std::string>{"window T75", "text 1009=T76", "text 1001=OK", "window T21",
                                               "text 65535=T102", "window T24", "window T111", "exit 2"}));
}

// Runs that install: they change the prefix, so they run one at a time.
class WizardInstallTest : public WizardPagesTest {
 protected:
  void SetUp() override {
    WizardPagesTest::SetUp();
    // A skip in the base SetUp returns only from there. Without this check the folder and the key
    // removal would be set up on a prefix that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    folder_.emplace(prefix_, TestName());
    remove_key_.emplace(UninstallKeyRemoval(prefix_, TestName()));
  }
  // Optional because both need the prefix that the base SetUp has checked. As members of the
  // derived class they are destroyed before the base's prefix_, which they were made from.
  std::optional<TestFolder> folder_;
  std::optional<tharness::Cleanup> remove_key_;
};

TEST_F(WizardInstallTest, FinishPageShowsOnlyTheChoicesThatExist) {
  // Both products install into the same folder, which is also where a.txt is looked for at the
  // end.
  const std::string quiet = "install_dir = '" + folder_->win() + "'\n";
  const std::string no_pages =
      "[options]\nno_greeting_page = true\nchoose_folder_page = false\nstart_menu_page = false\n"
      "progress_window = false\nuninstall_registration = false\n";
  Product plain(TestName());
  const std::string without_choices = Build(plain, quiet, no_pages);
  Product launching(TestName() + "-launch");
  const std::string with_launch =
      Build(launching, quiet, "[wizard]\nlaunch_program = '%InstallDir%\\\\a.txt'\n" + no_pages);
  ASSERT_FALSE(without_choices.empty());
  ASSERT_FALSE(with_launch.empty());

  // With nothing to choose, the end of the installation is a plain message box and not a page.
  // Exit code 1 is that of a completed installation.
  const Account box = Drive(without_choices, {"wait", "text=65535", "click=1", "exit"});
  EXPECT_EQ(box.lines, (std::vector<std::string>{"window T43", "text 65535=T42", "exit 1"})) << box.raw;

  // Closing the page chooses nothing (and so launches nothing).
  const Account page = Drive(with_launch, {"wait", "text=1009", "text=1001", "visible=1003", "visible=1025",
                                           "text=1025", "checked=1025", "visible=1023", "visible=1029",
                                           "visible=1027", "close", "exit"});
  EXPECT_EQ(page.lines, (std::vector<std::string>{"window T43", "text 1009=T42", "text 1001=&Finish", "missing 1003",
                                                  "visible 1025=1", "text 1025=Launch Probe", "checked 1025=0",
                                                  "visible 1023=0", "visible 1029=0", "visible 1027=0", "exit 1"}))
      << page.raw;
  EXPECT_TRUE(prefix_.FileExists(folder_->Win("a.txt")));
}

TEST_F(WizardInstallTest, AnEarlierInstallationIsAskedAboutOrRefusesTheRun) {
  const std::string where = "install_dir = '" + folder_->win() + "'\n";
  const std::string options = "[options]\nno_greeting_page = true\n";
  auto setup_of = [&](const std::string& version, const std::string& extra) {
    // All versions share the uninstall key, which is how a later setup finds the earlier one, but
    // each needs a product name of its own. The "-rule" ending keeps the two setups of version 2.0
    // apart.
    auto product = std::make_unique<Product>(TestName() + "-" + version + (extra.empty() ? "" : "-rule"));
    product->Add("files/a.txt", "a");
    product->SetToml("[product]\nname = \"Probe\"\nversion = \"" + version + "\"\nuninstall_key = \"" + TestName() +
                     "\"\n" + where + extra + "\n" + options + kStrings + "\n[[files]]\nsource = '" +
                     product->dir().string() + "/files'\ninclude = '*'\n");
    std::string setup = product->Build();
    // The fixture keeps the product until the test is over, since the path returned here is run
    // after the lambda has ended.
    products_.push_back(std::move(product));
    return setup;
  };
  // The limit is given only to the version that gets installed. The 0.5 setup has no such line,
  // yet it is refused with "T106 0.8", so the limit comes from the installation and not from the
  // new setup.
  const std::string installed = setup_of("1.0", "no_downgrade_below = \"0.8\"\n");
  ASSERT_FALSE(installed.empty());
  const auto first = prefix_.Run({installed, "/silent"}, std::chrono::seconds(120));
  ASSERT_EQ(first.exit_code, 1) << first.err;

  const std::string question_tail = "\\r\\n" + folder_->win() + "\\r\\n\\r\\nT7";
  struct Case {
    std::string version, extra;
    std::vector<std::string> commands, expected;
  };
  const std::vector<std::string> answer_no = {"wait", "text=65535", "click=7", "wait", "text=65535", "click=1", "exit"};
  // Version 1.0 is installed throughout, as no case goes through with its run. The same version
  // asks T4, a newer one T5 and an older one T6, while 0.9 is still above the 0.8 limit and so is
  // only asked about. 0.5 is below it and ends with exit 4. With must_uninstall_below at 5.0 the
  // question becomes a page, whose Cancel ends the run with no box.
  const Case cases[] = {
      {"1.0", "", answer_no, {"window T2", "text 65535=T4" + question_tail, "window T111", "text 65535=T98", "exit 2"}},
      {"2.0", "", answer_no, {"window T2", "text 65535=T5" + question_tail, "window T111", "text 65535=T98", "exit 2"}},
      {"0.9", "", answer_no, {"window T2", "text 65535=T6" + question_tail, "window T111", "text 65535=T98", "exit 2"}},
      {"2.0", "must_uninstall_below = \"5.0\"\n", {"wait", "text=1009", "text=1001", "click=1003", "exit"},
       {"window T21", "text 1009=T9", "text 1001=&Uninstall", "exit 2"}},
      {"0.5", "", {"wait", "text=65535", "click=1", "exit"}, {"window T21", "text 65535=T106 0.8", "exit 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + " " + c.extra);
    const std::string setup = setup_of(c.version, c.extra);
    ASSERT_FALSE(setup.empty());
    const Account a = Drive(setup, c.commands);
    EXPECT_EQ(a.lines, c.expected) << a.raw;
  }
}

// The product's programs still running when the installation is about to
// begin: each rule's action, asked about unless the run is silent.
class WizardRunningProgramsTest : public WizardInstallTest {
 protected:
  std::string BuildWithRule(Product& product, const std::string& rule, const std::string& extra_rules = "") {
    product.Add("files/a.txt", "a");
    // The text in rule continues the [[close_programs]] table opened just before it, so it may
    // hold only bare keys. Further tables go into extra_rules, which follows.
    product.SetToml("[product]\nname = \"Probe\"\nversion = \"1.0\"\nuninstall_key = \"" + TestName() +
                    "\"\ninstall_dir = '" + folder_->win() + "'\n" + kStrings +
                    "\n[options]\nno_greeting_page = true\nchoose_folder_page = false\nstart_menu_page = false\n"
                    "progress_window = false\n"
                    "[[close_programs]]\nwindow_class = \"TessarineProbeApp\"\nwindow_title = \"*Probe\"\n"
                    "program = \"Probe App\"\n" + rule + "\n" + extra_rules + "\n[[files]]\nsource = '" +
                    product.dir().string() + "/files'\ninclude = '*'\n");
    return product.Build();
  }
  std::string ProgramPath() const { return GuiProgramPath("running_program.exe"); }
};

// Without boxes: closing, quitting and ending the program happen; the
// question is not asked and the program goes on running. The installation
// goes on in every case.
TEST_F(WizardRunningProgramsTest, SilentRunsCloseQuitOrEndTheProgramAndInstall) {
  struct Case {
    int action;
    std::string program;
  };
  // The program's exit code tells how it was ended: 10 after action 0, 20 after action 1 and 0
  // after action 3. Action 2 is the asking one, and a silent run leaves its program running.
  const Case cases[] = {{0, "program exit 10"}, {1, "program exit 20"}, {3, "program exit 0"}, {2, "program running"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action));
    Product product(TestName() + std::to_string(c.action));
    const std::string setup = BuildWithRule(product, "action = " + std::to_string(c.action) + "\nphases = [\"install\"]");
    ASSERT_FALSE(setup.empty());
    // There is no "wait", since a silent run has no window to wait for. "before" starts the
    // program ahead of the setup, and the closing "program" reports what became of it.
    const Account a = Drive(setup, {"args=/silent", "before=" + ProgramPath(), "exit", "program"});
    EXPECT_EQ(a.lines, (std::vector<std::string>{"program started", "exit 1", c.program})) << a.raw;
    EXPECT_TRUE(prefix_.FileExists(folder_->Win("a.txt")));
    // Removed so that the next case's check proves its own run installed the file and not an
    // earlier one.
    std::filesystem::remove(folder_->Host("a.txt"));
  }
}

// The question comes before the installation folder is used, with the
// program's name, until the program is gone; Cancel is the cancel procedure.
// Only the uninstaller's rules are kept for it.
TEST_F(WizardRunningProgramsTest, AskingRuleWaitsForTheProgramOrCancels) {
  Product product(TestName());
  const std::string setup = BuildWithRule(product, "action = 2\nphases = [\"install\"]",
                                          "[[close_programs]]\nwindow_class = \"LaterApp\"\naction = 0\n"
                                          "phases = [\"uninstall\"]\n");
  ASSERT_FALSE(setup.empty());
  struct Case {
    std::vector<std::string> commands, expected;
    bool installed;
  };
  // The cancelled case has to come first: it expects a.txt to be absent, and the second case
  // installs it.
  const Case cases[] = {
      {{"before=" + ProgramPath(), "wait", "click=2", "wait", "text=65535", "click=1", "exit", "program"},
       {"program started", "window T65", "window T111", "text 65535=T98", "exit 2", "program running"},
       false},
      // Retry while it runs asks again; once the user closed it, the installation goes on.
      {{"args=/a", "before=" + ProgramPath(), "wait", "text=65535", "click=4", "wait", "endprogram", "click=4", "exit"},
       {"program started", "window T65", "text 65535=T99 Probe App", "window T65", "exit 1"},
       true},
  };
  for (const Case& c : cases) {
    const Account a = Drive(setup, c.commands);
    EXPECT_EQ(a.lines, c.expected) << a.raw;
    EXPECT_EQ(prefix_.FileExists(folder_->Win("a.txt")), c.installed);
  }
  // Read after the second case, whose run wrote the file. The setup had two rules, and only the
  // one for the uninstall phase may be in it; the rule for the installation was used up by the
  // setup itself.
  tess::UninstallData data;
  tess::ParseUninstallData(ReadHostFile(folder_->Host("Uninstall.DAT")), data);
  ASSERT_EQ(data.auto_close_rules.size(), 1u);
  EXPECT_EQ(data.auto_close_rules[0].ClassPattern, "LaterApp");
}

// The system's DPI is the prefix's: these runs change it, one at a time.
class WizardDpiTest : public WizardPagesTest {
 protected:
  // Writes the desktop's LogPixels value, where 96 is 100 percent and 144 is 150 percent. The
  // value stays in the prefix until it is written again.
  void SetDpi(int dpi) {
    prefix_.Run({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                 std::to_string(dpi), "/f"},
                std::chrono::seconds(60));
  }
};

struct Box {
  int id;
  long left, top, right, bottom;
};

bool Overlap(const Box& a, const Box& b) {
  // Strict comparisons, so controls that merely touch do not overlap: one ending at 100 and one
  // beginning at 100 give false.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The pictures and the panel lie behind the content by design; the banner's
// texts stand on the banner.
bool IsBackdrop(int id) { return id == 1021 || id == 1032 || id == 1042; }

TEST_F(WizardDpiTest, PagesLayOutWithoutClippedOrOverlappingControls) {
  // Runs however the test ends, a failed assertion included, so later tests find the prefix at 96
  // again.
  tharness::Cleanup restore([&] { SetDpi(96); });
  Product product(TestName());
  product.Add("licence.txt", "Terms");
  const std::pair<int, int> runs[] = {{96, 1}, {96, 2}, {144, 0}, {144, 3}};
  for (const auto& [dpi, style] : runs) {
    SCOPED_TRACE("dpi " + std::to_string(dpi) + ", style " + std::to_string(style));
    Product styled(TestName() + std::to_string(dpi) + "-" + std::to_string(style));
    styled.Add("licence.txt", "Terms");
    const std::string setup =
        Build(styled, "", "[wizard]\nlicense = 'licence.txt'\nreadme = 'licence.txt'\nlayout = " + std::to_string(style) + "\n", true);
    ASSERT_FALSE(setup.empty());
    SetDpi(dpi);
    std::vector<std::string> commands = {"wait"};
    // Five pages are left by Next: language, greeting, licence, read-me and folder. The start-menu
    // page is measured after the loop and left by Cancel.
    for (int page = 0; page < 5; ++page) {
      if (style == 0 && page == 1) {
        commands.insert(commands.end(), {"click=1", "wait"});  // the greeting box
        continue;
      }
      commands.insert(commands.end(), {"layout", "click=1001", "wait"});
    }
    commands.insert(commands.end(), {"layout", "click=1003", "wait", "click=1", "exit"});
    const Account a = Drive(setup, commands);
    SCOPED_TRACE(a.raw);
    ASSERT_EQ(a.Exit(), "2");
    // A "layout" command prints one "control" line for each control and then a "client" line with
    // the page's size. The boxes are therefore gathered first and checked when the client line
    // closes the page.
    std::vector<Box> boxes;
    int pages = 0;
    for (const std::string& line : a.lines) {
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word == "control") {
        Box b{};
        int visible = 0;
        in >> b.id >> b.left >> b.top >> b.right >> b.bottom >> visible;
        // Hidden controls may lie anywhere, on top of visible ones too, so they take no part in
        // the checks.
        if (visible) boxes.push_back(b);
      } else if (word == "client") {
        ++pages;
        long width = 0, height = 0;
        in >> width >> height;
        // The bound scales with the DPI: more than 384 pixels at 96 and more than 576 at 144. A
        // page that kept its 96 DPI size could fail the second.
        EXPECT_GT(width, dpi * 4) << "the page grows with the DPI";
        for (size_t i = 0; i < boxes.size(); ++i) {
          const Box& b = boxes[i];
          EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height)
              << "control " << b.id << " leaves its page " << pages;
          // Starting at i + 1 compares each pair once and never a control with itself.
          for (size_t j = i + 1; j < boxes.size(); ++j) {
            if (IsBackdrop(b.id) || IsBackdrop(boxes[j].id)) continue;
            EXPECT_FALSE(Overlap(b, boxes[j])) << "controls " << b.id << " and " << boxes[j].id << " on page " << pages;
          }
        }
        // The next page starts with an empty list; otherwise its controls would be compared with
        // those of the page before.
        boxes.clear();
      }
    }
    // Guards against a run that measured too little: six pages, or five in style 0, where the
    // greeting is a box and is not measured.
    EXPECT_EQ(pages, style == 0 ? 5 : 6);
  }
}

}  // namespace
}  // namespace install_e2e
