// File associations of a silent installation, seen through the shell's own
// lookup (cmd's assoc and ftype) and the registry: the extension pointed at
// the class, the value it replaced kept under the backup name, the
// [Associations] lines of Uninstall.DAT, and a second installation that
// finds its own values and keeps no backup of them.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

class AssociationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
  }

  // What `cmd /c <tool> <name>` prints, without its line break.
  std::string Shell(const std::string& tool, const std::string& name) {
    auto r = prefix_.Run({"cmd", "/c", tool, name}, 60s);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  std::optional<std::string> Value(const std::string& key, const std::string& name) {
    auto v = prefix_.QueryValue(key, name);
    return v ? std::optional<std::string>(v->data) : std::nullopt;
  }

  tharness::WinePrefix prefix_{"p32"};
};

// The [Associations] lines of an Uninstall.DAT text.
std::vector<std::string> AssociationLines(const std::string& dat) {
  std::vector<std::string> lines;
  std::istringstream in(dat);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inside = line == "[Associations]";
      continue;
    }
    if (inside && !line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST_F(AssociationsTest, ExtensionsPointAtTheClassAndKeepTheValuesTheyReplace) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  const std::string backup = name + " Backup";
  const std::string old_ext = ".tessasold", new_ext = ".tessasnew", no_point = "tessasnopoint";
  const std::string cls = "TessAssoc.Document";
  tharness::Cleanup remove_keys([&] {
    for (const std::string& key : {old_ext, new_ext, no_point, "." + no_point, cls})
      prefix_.Run({"reg", "delete", "HKCR\\" + key, "/f"}, 60s);
  });
  prefix_.Run({"reg", "add", "HKCR\\" + old_ext, "/ve", "/d", "Old.Class", "/f"}, 60s);
  ASSERT_EQ(Value("HKCR\\" + old_ext, ""), "Old.Class");

  Product product(name);
  product.Add("bin/app.exe", "the program the verb starts");
  const std::string dir = folder.win();
  std::string toml = "[product]\nname = \"" + name + "\"\nversion = \"1.0\"\ninstall_dir = '" + dir +
                     "'\n\n[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '*'\n\n";
  for (const std::string& ext : {old_ext, new_ext, no_point}) {
    toml += "[[associations]]\nextension = '" + ext + "'\nclass = '" + cls +
            "'\ndescription = 'Tess document'\nverb_label = '&Open'\n"
            "command = '\"%InstallDir%\\app.exe\" \"%1\"'\nicon = '%InstallDir%\\app.exe,0'\n\n";
  }
  product.SetToml(toml + "[options]\nalways_keep_log = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  const std::string command = "\"" + dir + "\\app.exe\" \"%1\"";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(testing::Message() << "installation " << run);
    auto r = prefix_.Run({setup, "/silent"}, 180s);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;

    EXPECT_EQ(Shell("assoc", old_ext), old_ext + "=" + cls);
    EXPECT_EQ(Shell("assoc", new_ext), new_ext + "=" + cls);
    EXPECT_EQ(Shell("ftype", cls), cls + "=" + command);
    EXPECT_EQ(Value("HKCR\\" + cls, ""), "Tess document");
    EXPECT_EQ(Value("HKCR\\" + cls + "\\DefaultIcon", ""), dir + "\\app.exe,0");
    EXPECT_EQ(Value("HKCR\\" + cls + "\\shell\\open", ""), "&Open");
    EXPECT_TRUE(Value("HKCR\\" + old_ext + "\\OpenWithProgids", cls));
    // The class the extension had is kept; the second run replaces nothing of its own.
    EXPECT_EQ(Value("HKCR\\" + old_ext, backup), "Old.Class");
    EXPECT_EQ(Value("HKCR\\" + new_ext, backup), std::nullopt);
    EXPECT_EQ(Value("HKCR\\" + cls, backup), std::nullopt);
    EXPECT_EQ(Value("HKCR\\" + cls + "\\shell\\open\\command", backup), std::nullopt);

    // An extension without its point is logged and skipped: no key, no line.
    EXPECT_FALSE(prefix_.KeyExists("HKCR\\" + no_point));
    EXPECT_FALSE(prefix_.KeyExists("HKCR\\." + no_point));
    const std::string log = ReadHostFile(folder.Host("Install.log"));
    EXPECT_NE(log.find("Association skipped, extension without a point:  \"" + no_point + "\""), std::string::npos)
        << log;
    const std::string icon = dir + "\\app.exe,0";
    EXPECT_EQ(AssociationLines(ReadHostFile(folder.Host("Uninstall.DAT"))),
              (std::vector<std::string>{old_ext + "~!~" + cls + "~!~open~!~" + icon,
                                        new_ext + "~!~" + cls + "~!~open~!~" + icon}));
  }
}

// Records that use the extension's own class: an "Open With" entry only
// (type 2) leaves the extension's class alone, "!Name" takes Name when the
// extension has none, and an empty class with nothing to use fails with
// the "no label" text.
TEST_F(AssociationsTest, OpenWithOnlyBangClassAndMissingClass) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  const std::string two = ".tessastwo", bang = ".tessasbang", no_label = ".tessasnolabel";
  tharness::Cleanup remove_keys([&] {
    for (const std::string& key : {two, bang, no_label, std::string("TessAssoc.Two"), std::string("TessAssoc.Bang")})
      prefix_.Run({"reg", "delete", "HKCR\\" + key, "/f"}, 60s);
  });
  prefix_.Run({"reg", "add", "HKCR\\" + two, "/ve", "/d", "Keep.Class", "/f"}, 60s);
  prefix_.Run({"reg", "add", "HKCR\\" + no_label, "/f"}, 60s);

  Product product(name);
  product.Add("bin/app.exe", "the program the verb starts");
  const std::string dir = folder.win();
  std::string toml = "[product]\nname = \"" + name + "\"\nversion = \"1.0\"\ninstall_dir = '" + dir +
                     "'\n\n[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '*'\n\n";
  const std::pair<std::string, std::string> records[] = {
      {two, "type = 2\nclass = 'TessAssoc.Two'"}, {bang, "class = '!TessAssoc.Bang'"}, {no_label, "class = ''"}};
  for (const auto& [ext, extra] : records)
    toml += "[[associations]]\nextension = '" + ext + "'\n" + extra + "\ncommand = '\"%InstallDir%\\app.exe\" \"%1\"'\n\n";
  product.SetToml(toml + "[options]\nalways_keep_log = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.err;

  const std::string command = "\"" + dir + "\\app.exe\" \"%1\"";
  EXPECT_EQ(Shell("assoc", two), two + "=Keep.Class");
  EXPECT_TRUE(Value("HKCR\\" + two + "\\OpenWithProgids", "TessAssoc.Two"));
  EXPECT_EQ(Shell("ftype", "TessAssoc.Two"), "TessAssoc.Two=" + command);
  EXPECT_EQ(Value("HKCR\\" + two, name + " Backup"), std::nullopt);
  EXPECT_EQ(Shell("assoc", bang), bang + "=TessAssoc.Bang");
  EXPECT_EQ(Shell("ftype", "TessAssoc.Bang"), "TessAssoc.Bang=" + command);
  const std::string log = ReadHostFile(folder.Host("Install.log"));
  EXPECT_NE(log.find("Association failed/no label:  \"" + no_label + "\""), std::string::npos) << log;
  EXPECT_EQ(AssociationLines(ReadHostFile(folder.Host("Uninstall.DAT"))),
            (std::vector<std::string>{two + "~!~TessAssoc.Two~!~open~!~", bang + "~!~TessAssoc.Bang~!~open~!~"}));
}

}  // namespace
}  // namespace install_e2e
