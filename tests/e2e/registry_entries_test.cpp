// The product's registry entries as the system sees them afterwards: every
// action and type, the product key, every user's hive, the registry view a
// product's bitness chooses, bad records reported while the installation goes
// on, the merge file imported by the registry editor and deleted at the next
// restart, and the records kept in Uninstall.DAT for the uninstaller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"
#include "uninstall/uninstall_data_format.h"

namespace install_e2e {
namespace {

using tharness::RegView;

constexpr int kInstalled = 1;
constexpr int kCompletedWithErrors = 5;

class RegistryEntriesTest : public ::testing::Test {
 protected:
  explicit RegistryEntriesTest(const std::string& prefix = "p32") : prefix_(prefix) {}

  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    if (HasFatalFailure() || IsSkipped()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    remove_key_.emplace(UninstallKeyRemoval(prefix_, TestName()));
  }

  // Removes a key with everything below it, in both views, however the test ends.
  std::function<void()> KeyRemoval(const std::string& key) {
    return [this, key] {
      for (const char* view : {"/reg:32", "/reg:64"}) prefix_.Run({"reg", "delete", key, view, "/f"}, 60s);
    };
  }

  std::optional<tharness::WinePrefix::RegValue> Value(const std::string& key, const std::string& name,
                                                      RegView view = RegView::k32) const {
    return prefix_.QueryValue(key, name, view);
  }

  tharness::WinePrefix prefix_;
  std::optional<tharness::Cleanup> remove_key_;
};

// TOML literal text of the raw entry records, one per line.
std::string RecordsText(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r + "\n";
  return text;
}

struct ExpectedValue {
  std::string name;
  std::string type;  // empty: the value must not exist
  std::string data;
};

TEST_F(RegistryEntriesTest, EveryActionAndTypeWithBadRecordsReportedOnTheWay) {
  TestFolder folder(prefix_, TestName());
  const std::string base = "HKLM\\Software\\TessTest\\" + TestName();
  const std::string user = "HKCU\\Software\\TessTest\\" + TestName();
  const std::string product_key = "TessTest\\" + TestName() + "-product";
  tharness::Cleanup remove_base(KeyRemoval(base));
  tharness::Cleanup remove_user(KeyRemoval(user));
  tharness::Cleanup remove_product(KeyRemoval("HKLM\\Software\\" + product_key));
  tharness::Cleanup remove_user_product(KeyRemoval("HKCU\\Software\\" + product_key));
  // What an earlier installation left: kept by write-if-missing, deleted by the delete actions.
  for (const char* name : {"Kept", "Gone", "GoneToo"})
    ASSERT_EQ(prefix_.Run({"reg", "add", base, "/v", name, "/d", "old", "/reg:32", "/f"}, 60s).exit_code, 0);

  const std::string b = "\\" + base;
  const std::string long_name(16384, 'n');
  const std::vector<std::string> records = {
      b + "\\Created",
      b + ",Str,1,%InstallDir%\\x,1",
      b + ",Exp,2,%InstallDir%\\x,3",
      b + ",Bin,3,0a 0b 0c,3",
      b + ",Num,4,258,3",
      b + ",Big,11,4294967297,3",
      b + ",AtUninstallOnly,1,never,2",
      b + ",Kept,1,new,6",
      b + ",Fresh,1,new,6",
      b + ",Gone,,,4",
      b + ",GoneToo,,,5",
      b + ",Unknown,1,nothing,9",
      "\\HKAU\\Software\\TessTest\\" + TestName() + ",EveryUser,1,u,3",
      user + ",WithoutLeadingBackslash,1,taken,1",
      // Bad records: each is reported, and the next one is carried out.
      b + ",Four,1,fields",
      "\\HKXX\\Software\\TessTest,Root,1,unknown,1",
      b + "," + long_name + ",1,too long a name,1",
      b + ",OddBinary,3,0a 0,1",
      b + ",After,1,still written,1",
  };
  Product product(TestName());
  product.Add("f/a.txt", "the product");
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\nregistry_key = '" + product_key + "'\n\n[options]\nalways_keep_log = true\n\n" +
                  "[registry]\ntext = '''\n" + RecordsText(records) + "'''\n\n[[files]]\nsource = '" +
                  product.dir().string() + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_EQ(r.exit_code, kCompletedWithErrors) << r.err;

  EXPECT_TRUE(prefix_.KeyExists(base + "\\Created", RegView::k32));
  const std::vector<ExpectedValue> expected = {
      {"Str", "REG_SZ", folder.Win("x")},
      {"Exp", "REG_EXPAND_SZ", "%InstallDir%\\x"},
      {"Bin", "REG_BINARY", "0A0B0C"},
      {"Num", "REG_DWORD", "0x102"},
      {"Big", "REG_QWORD", "(null)"},  // Wine's reg query shows no 64-bit data: see the export below
      {"AtUninstallOnly", "", ""},
      {"Kept", "REG_SZ", "old"},
      {"Fresh", "REG_SZ", "new"},
      {"Gone", "", ""},
      {"GoneToo", "", ""},
      {"Unknown", "", ""},
      {"Four", "", ""},
      {"OddBinary", "", ""},
      {"After", "REG_SZ", "still written"},
  };
  for (const ExpectedValue& e : expected) {
    SCOPED_TRACE(e.name);
    const auto v = Value(base, e.name);
    if (e.type.empty()) {
      EXPECT_FALSE(v.has_value()) << v->data;
      continue;
    }
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, e.type);
    EXPECT_EQ(v->data, e.data);
  }
  // The 64-bit number's eight bytes, as the registry editor exports them (UTF-16 text).
  const std::string exported = folder.Win("exported.reg");
  ASSERT_EQ(prefix_.Run({"reg", "export", base, exported, "/reg:32", "/y"}, 60s).exit_code, 0);
  std::string text;
  for (char c : prefix_.ReadFile(exported).value_or("")) {
    if (c != '\0') text += c;
  }
  EXPECT_NE(text.find("\"Big\"=hex(b):01,00,00,00,01,00,00,00"), std::string::npos) << text;
  // The user's own hive is one of every user's.
  const auto every_user = Value(user, "EveryUser");
  ASSERT_TRUE(every_user.has_value());
  EXPECT_EQ(every_user->data, "u");
  EXPECT_EQ(Value(user, "WithoutLeadingBackslash").value_or(tharness::WinePrefix::RegValue{}).data, "taken");
  // The product key, under the machine and in the user's hive.
  EXPECT_TRUE(prefix_.KeyExists("HKLM\\Software\\" + product_key, RegView::k32));
  EXPECT_TRUE(prefix_.KeyExists("HKCU\\Software\\" + product_key));

  const std::string log = ReadHostFile(folder.Host("Install.log"));
  EXPECT_NE(log.find("Illegal registry entry: " + b + ",Four,1,fields\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to create registry key: \\HKXX\\Software\\TessTest\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to create registry value \"nnnn"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to create registry value \"OddBinary\""), std::string::npos) << log;

  // The records travel to Uninstall.DAT as they were, for the uninstaller.
  tess::UninstallData data;
  tess::ParseUninstallData(ReadHostFile(folder.Host("Uninstall.DAT")), data);
  std::vector<std::string> read;
  for (std::string_view line : tess::SplitDataLines(data.registry2_text)) {
    if (!line.empty()) read.emplace_back(line);
  }
  EXPECT_EQ(read, records);
}

// The merge file is a new file of this run in the temporary folder, imported
// by the registry editor (which the run does not wait for) and deleted at the
// next restart.
TEST_F(RegistryEntriesTest, MergeFileIsImportedAndDeletedAtTheNextRestart) {
  TestFolder folder(prefix_, TestName());
  const std::string merged = "HKCU\\Software\\TessTest\\" + TestName() + "-merged";
  tharness::Cleanup remove_merged(KeyRemoval(merged));
  const PendingOperationsRestored pending_restored(prefix_);
  Product product(TestName());
  product.Add("f/a.txt", "the product");
  const std::string reg = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\TessTest\\" + TestName() +
                          "-merged]\r\n\"Merged\"=\"yes\"\r\n\r\n";
  product.Add("settings.reg", reg);
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[options]\nalways_keep_log = true\n\n[registry]\nmerge_file = '" + product.dir().string() +
                  "/settings.reg'\n\n[[files]]\nsource = '" + product.dir().string() + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = prefix_.Run({setup, "/silent"}, 180s);  // waits for the editor too
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;

  const auto v = Value(merged, "Merged", RegView::kDefault);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->data, "yes");
  EXPECT_NE(ReadHostFile(folder.Host("Install.log")).find("Merging registry file...OK\r\n"), std::string::npos);

  std::string merge_file;
  const std::vector<std::string> pending = PendingOperations(prefix_);
  for (size_t i = 0; i + 1 < pending.size(); i += 2) {
    if (pending[i].find("tessreg-") != std::string::npos && pending[i].ends_with(".reg") && pending[i + 1].empty())
      merge_file = pending[i].substr(pending[i].find(":\\") - 1);
  }
  ASSERT_FALSE(merge_file.empty()) << "no deletion of the merge file at the next restart";
  tharness::Cleanup remove_file([&] { std::remove(prefix_.HostPath(merge_file).c_str()); });
  EXPECT_EQ(prefix_.ReadFile(merge_file).value_or(""), reg);
}

struct ViewCase {
  const char* name;
  const char* bitness;
  RegView written;
  RegView not_written;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class RegistryEntriesViewTest : public RegistryEntriesTest, public ::testing::WithParamInterface<ViewCase> {
 protected:
  RegistryEntriesViewTest() : RegistryEntriesTest("p64") {}
};

// On 64-bit Windows a 64-bit product's entries go to the 64-bit view, any
// other product's to the 32-bit view.
TEST_P(RegistryEntriesViewTest, BitnessChoosesTheView) {
  TestFolder folder(prefix_, TestName());
  const std::string base = "HKLM\\Software\\TessTest\\" + TestName();
  tharness::Cleanup remove_base(KeyRemoval(base));
  Product product(TestName());
  product.Add("f/a.txt", "the product");
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\nbitness = \"" + GetParam().bitness +
                  "\"\ninstall_dir = '" + folder.win() + "'\n\n[registry]\ntext = '''\n\\" + base +
                  ",Where,1,here,1\n'''\n\n[[files]]\nsource = '" + product.dir().string() + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;
  const auto v = Value(base, "Where", GetParam().written);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->data, "here");
  EXPECT_FALSE(Value(base, "Where", GetParam().not_written).has_value());
}

INSTANTIATE_TEST_SUITE_P(Bitness, RegistryEntriesViewTest,
                         ::testing::Values(ViewCase{"SixtyFour", "64-bit", RegView::k64, RegView::k32},
                                           ViewCase{"Any", "any", RegView::k32, RegView::k64}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace install_e2e
