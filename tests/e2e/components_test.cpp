// Components of a silent installation, seen by the system afterwards: the
// COM class created and the type library loaded by another program, the
// installer package in the installer service and its registry value, the
// driver package in the system's INF folder, the applet's class in the
// 64-bit view, the font in another program's font enumeration, and the
// shared-file counts in the registry view of the product's bitness, a file
// listed twice counted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

using tharness::RegView;

// Installs one product with files of many special kinds, then asks Wine through other programs and
// registry queries whether they took effect. SetUp settles whether the prefix, the tools and the
// test components exist; a test then writes a project, builds it, runs the setup silently and
// reads the results back through Check and Value. Cleanups are declared before the setup runs, so
// that a failed assertion still takes the test's registrations out of the prefix. A derived
// fixture repeats the count check in the 64-bit prefix, where the two registry views differ.
constexpr char kCounts[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr char kUninstall[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kFonts[] = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr char kAppletClass[] = "{3F6A1B2C-4D5E-4F70-8192-A3B4C5D6E7F8}";
// Must match the code inside test_package.msi: component_check and the msiexec /x of the cleanup
// both find the package by it.
constexpr char kPackageCode[] = "{4B1F7E2A-6C3D-4E58-9A71-2B3C4D5E6F70}";

std::string ComponentsDir() {
  const char* env = std::getenv("TESSARINE_COMPONENTS");
  // A variable that is set but empty counts as unset.
  return env && *env ? env : TESSARINE_DEFAULT_COMPONENTS;
}

class ComponentsInstallTest : public ::testing::Test {
 protected:
  explicit ComponentsInstallTest(const std::string& prefix = "p32") : prefix_(prefix) {}

  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    // A skip or fatal failure raised inside RequirePrefix returns from that function alone, so
    // SetUp has to look at the outcome and stop itself.
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    if (!fs::exists(ComponentsDir() + "/component_check.exe")) {
      // On CI missing components mean a broken cross build, which a skip would hide.
      if (tharness::OnCi()) FAIL() << "the cross build made no test components in " << ComponentsDir();
      GTEST_SKIP() << "no test components in " << ComponentsDir();
    }
    remove_key_.emplace(UninstallKeyRemoval(prefix_, TestName()));
  }

  // The checker's answer: 0 yes, 1 no.
  int Check(std::initializer_list<std::string> args) {
    // A run past its 60 seconds ends with exit code -1, which reads neither as yes nor as no.
    std::vector<std::string> argv = {ComponentsDir() + "/component_check.exe"};
    argv.insert(argv.end(), args);
    return prefix_.Run(argv, 60s).exit_code;
  }
  std::string Value(const std::string& key, const std::string& name, RegView view = RegView::k32) {
    const auto v = prefix_.QueryValue(key, name, view);
    return v ? v->data : "<none>";
  }
  // The result is ignored, because a test that stopped early may not have made the value. The key
  // itself stays, as it also holds other programs' entries.
  void Delete(const std::string& key, const std::string& name, const char* view = "/reg:32") {
    prefix_.Run({"reg", "delete", key, "/v", name, view, "/f"}, 60s);
  }

  // remove_key_ refers to prefix_ when it is destroyed. Members go in reverse order, so prefix_
  // has to be declared first.
  tharness::WinePrefix prefix_;
  std::optional<tharness::Cleanup> remove_key_;
};

TEST_F(ComponentsInstallTest, EveryKindIsRegisteredWithTheSystem) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  const std::string lib = folder.Win("lib");
  const std::string server = lib + "\\test_server.dll", library = lib + "\\test_library.tlb";
  const std::string common_name = "tesse2e" + std::to_string(getpid()) + ".dll";
  // In the system folder: a shared file named with another letter case, and
  // a system file in its kind's folder, are the same file.
  const std::string common = "C:\\windows\\system32\\" + common_name, font = folder.Win("fonts\\test_font.ttf");
  const std::string inf_name = "tesse2e" + std::to_string(getpid()) + ".inf";
  const std::string font_title = "Tess E2E Font " + std::to_string(getpid());
  // Declared after folder and so run before the folder is deleted: regsvr32 /u must still be able
  // to load the server DLL.
  tharness::Cleanup undo([&] {
    prefix_.Run({"regsvr32", "/s", "/u", server}, 60s);
    Check({"untlb", library});
    prefix_.Run({"msiexec", "/x", kPackageCode, "/qn"}, 120s);
    std::remove(prefix_.HostPath("C:\\windows\\inf\\" + inf_name).c_str());
    Delete(kFonts, font_title);
    for (const std::string& path : {server, library, common}) Delete(kCounts, path);
    std::remove(prefix_.HostPath(common).c_str());
    for (const std::string& key : {std::string("HKLM\\Software\\Classes\\CLSID\\") + kAppletClass,
                                   std::string("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                               "ControlPanel\\NameSpace\\") + kAppletClass})
      prefix_.Run({"reg", "delete", key, "/reg:64", "/f"}, 60s);
  });

  Product product(name);
  product.Add("common/" + common_name, "a library two records share");
  const std::string c = ComponentsDir();
  // Single quotes make TOML literal strings, in which a backslash is an ordinary character;
  // Windows paths need no escaping, and one may end in a backslash just before the closing quote.
  auto entry = [&](const std::string& source, const std::string& file, const std::string& kind,
                   const std::string& rest) {
    return "[[files]]\nsource = '" + source + "'\ninclude = '" + file + "'\nkind = '" + kind + "'\n" + rest + "\n";
  };
  // The order of the entries matters for SharedFiles below: server, library, then the shared file,
  // whose 'C:\Windows\System32\' spelling comes first. A destination ending in a backslash is a
  // folder; the driver's has none and renames the file to inf_name.
  product.SetToml("[product]\nname = \"" + name + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() + "'\n\n" +
                  entry(c, "test_server.dll", "com-server", "destination = '" + lib + "\\'") +
                  entry(c, "test_library.tlb", "type-library", "destination = '" + lib + "\\'") +
                  entry(product.dir().string() + "/common", common_name, "shared", "destination = 'C:\\Windows\\System32\\'") +
                  // The same file once more, as a system file: counted once, never deleted.
                  entry(product.dir().string() + "/common", common_name, "system", "") +
                  entry(c, "test_font.ttf", "font",
                        "destination = '" + folder.win() + "\\fonts\\'\ntitle = '" + font_title + "'") +
                  entry(c, "test_package.msi", "msi", "ui_level = 2\nremove_package_at_uninstall = true") +
                  entry(c, "test_driver.inf", "driver", "destination = '" + inf_name + "'") +
                  entry(c, "test_applet.cpl", "control-panel",
                        std::string("title = 'Tess E2E Applet'\nfolder = '") + kAppletClass + "'") +
                  "[options]\nalways_keep_log = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto r = prefix_.Run({setup, "/silent"}, 300s);
  EXPECT_FALSE(r.timed_out);
  // The setup returns 1, not 0, for a completed installation without errors.
  EXPECT_EQ(r.exit_code, 1) << r.err << ReadHostFile(folder.Host("Install.log"));

  EXPECT_EQ(Check({"com"}), 0) << "the class is created through COM";
  EXPECT_EQ(Check({"tlb"}), 0) << "the type library loads from the registry";
  EXPECT_EQ(Check({"msi", kPackageCode}), 0) << "the installer service has the package";
  EXPECT_EQ(Value("HKLM\\Software\\TessTest\\TessTestPackage", "Installed"), "0x1");
  EXPECT_TRUE(prefix_.FileExists("C:\\windows\\inf\\" + inf_name));
  // The empty name asks for the default value of the class key, where the applet's title belongs.
  // This prefix has a single view, so k64 reads the same key as k32 would.
  EXPECT_EQ(Value(std::string("HKLM\\Software\\Classes\\CLSID\\") + kAppletClass, "", RegView::k64),
            "Tess E2E Applet");
  EXPECT_EQ(Value(kFonts, font_title), font);
  EXPECT_EQ(Check({"font", "TessTestFnt"}), 0) << "another program enumerates the family";
  // common is spelled in lower case here and was installed with capitals; value names ignore case,
  // so both entries must have led to this one count.
  for (const std::string& path : {server, library, common}) EXPECT_EQ(Value(kCounts, path), "0x1") << path;

  const std::string key = kUninstall + name;
  // One entry per file, the first spelling kept, the never-delete mark
  // winning. (reg.exe shows the type library's mark, byte 0xA9, in its own way.)
  const std::string shared_files = Value(key, "SharedFiles");
  // Entries are quoted, parted by semicolons, and carry a mark after the path: '^' for the server.
  // The comparison stops right after the library's path, before its mark.
  EXPECT_TRUE(shared_files.starts_with("\"" + server + "^\";\"" + library)) << shared_files;
  // The mark of the file listed twice is a space, that of a file which must not be deleted.
  EXPECT_TRUE(shared_files.ends_with("\";\"C:\\Windows\\System32\\" + common_name + " \"")) << shared_files;
  // Two separators mean three entries, so the repeated file has no second one.
  EXPECT_EQ(std::count(shared_files.begin(), shared_files.end(), ';'), 2) << shared_files;
  EXPECT_EQ(Value(key, "ProductFonts"), "\"" + font_title + "\" \"" + font + "\" ");
  const std::string dat = ReadHostFile(folder.Host("Uninstall.DAT"));
  // The 2 after the path is the ui_level of the project entry.
  EXPECT_NE(dat.find("[MSI]\r\n\"" + folder.Win("test_package.msi") + "\",2\r\n"), std::string::npos) << dat;
  EXPECT_NE(dat.find("[INF]\r\nC:\\windows\\inf\\" + inf_name + "\r\n"), std::string::npos) << dat;
  const std::string log = ReadHostFile(folder.Host("Install.log"));
  EXPECT_NE(log.find("Registering COM File \"" + server + "\"...OK"), std::string::npos) << log;
}

// A 64-bit product counts in the 64-bit view, and only there.
class ComponentsInstall64Test : public ComponentsInstallTest {
 protected:
  ComponentsInstall64Test() : ComponentsInstallTest("p64") {}
};

TEST_F(ComponentsInstall64Test, CountsLiveInTheViewOfTheProductsBitness) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  const std::string shared = folder.Win("lib\\shared.dll");
  // Both views are cleared, so that a count written to the wrong one cannot disturb a later run.
  tharness::Cleanup undo([&] {
    Delete(kCounts, shared, "/reg:64");
    Delete(kCounts, shared, "/reg:32");
  });
  Product product(name);
  product.Add("lib/shared.dll", "a shared library");
  product.SetToml("[product]\nname = \"" + name + "\"\nversion = \"1.0\"\nbitness = \"64-bit\"\ninstall_dir = '" +
                  folder.win() + "'\n\n[[files]]\nsource = '" + product.dir().string() +
                  "/lib'\ninclude = '*'\nkind = 'shared'\ndestination = '" + folder.Win("lib") + "\\'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto r = prefix_.Run({setup, "/silent"}, 300s);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(Value(kCounts, shared, RegView::k64), "0x1");
  // Without this check a setup that counted in both views would pass.
  EXPECT_EQ(Value(kCounts, shared, RegView::k32), "<none>");
  // The fixture's cleanup deletes the key in the 32-bit view, but a 64-bit product registers in
  // the other. The one ASSERT comes before the installation, so this line is reached whenever a
  // setup has run.
  prefix_.Run({"reg", "delete", std::string(kUninstall) + name, "/reg:64", "/f"}, 60s);
}

}  // namespace
}  // namespace install_e2e
