// A setup signed by the builder's [signing] command: signed with a throw-away
// certificate made here, verified by osslsigncode, installed under Wine. And
// the one combination the builder refuses: signing with archive_from_file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

// A completed installation exits with 1, not 0, so a check for zero would take success for
// failure.
constexpr int kInstalled = 1;
constexpr int kProjectError = 2;

// The name is pasted into the shell command unquoted, so pass plain program names without spaces
// or shell characters. Status 0 means the shell found it.
bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Holds no prefix: the refusal test runs on the host alone and needs no Wine, while the installing
// test makes its own.
class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tharness::BuilderPath().empty() || tharness::StubPath().empty()) GTEST_SKIP() << "no stub or builder";
    if (!OnPath("osslsigncode")) GTEST_SKIP() << "osslsigncode is not installed (scripts/setup.sh installs it)";
    if (!OnPath("openssl")) GTEST_SKIP() << "openssl is not installed";
  }

  // A self-signed code-signing certificate and its key in a PKCS#12 file
  // (password "test"); the certificate alone in cert.pem.
  void MakeCertificate(const Product& product) {
    const std::string d = product.dir().string();
    // -nodes leaves the key unencrypted, so the pkcs12 step below can read it without asking for a
    // password.
    const auto made = tharness::RunHost(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/key.pem", "-out",
         d + "/cert.pem", "-days", "2", "-subj", "/CN=Tessarine Test Signing", "-addext",
         "extendedKeyUsage=codeSigning"},
        60s);
    // A failed ASSERT leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto packed = tharness::RunHost({"openssl", "pkcs12", "-export", "-out", d + "/cert.p12", "-inkey",
                                           d + "/key.pem", "-in", d + "/cert.pem", "-passout", "pass:test"},
                                          60s);
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
  }

  // `build` is pasted between [signing] and [[files]], so it must be empty or a whole table ending
  // in a newline. The names in braces stay literal for the builder to fill in. The key is the file
  // MakeCertificate writes, so that must run before the build.
  std::string Project(const Product& product, const std::string& install_dir, const std::string& build) {
    return "[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + install_dir +
           "'\n\n[signing]\ncommand = 'osslsigncode sign -pkcs12 {key} -pass test -n \"Tessarine test\" -in "
           "{input} -out {output}'\nkey = 'cert.p12'\n\n" + build + "[[files]]\nsource = '" +
           product.dir().string() + "/f'\ninclude = '*'\n";
  }
};

TEST_F(SigningTest, SignedSetupVerifiesAndInstalls) {
  tharness::WinePrefix prefix("p32");
  tharness::RequirePrefix(prefix);
  // A skip or fatal failure inside RequirePrefix returns from that function alone; without this
  // line the test would go on with an unusable prefix.
  if (HasFatalFailure() || IsSkipped()) return;
  TestFolder folder(prefix, TestName());
  tharness::Cleanup remove_key(UninstallKeyRemoval(prefix, TestName()));
  Product product(TestName());
  product.Add("f/app.txt", "signed product");
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(product));
  product.SetToml(Project(product, folder.win(), ""));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  // The certificate is self-signed, so it is its own root: passing it as the CA file lets the
  // chain verify without touching the host's trust store.
  const auto verified = tharness::RunHost(
      {"osslsigncode", "verify", "-CAfile", product.dir().string() + "/cert.pem", "-in", setup}, 60s);
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  EXPECT_NE(verified.out.find("Tessarine Test Signing"), std::string::npos) << verified.out;

  const auto r = prefix.Run({setup, "/silent"}, 180s);
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;
  // Shows that the setup still finds its archive with a signature behind it. A file that was not
  // installed reads as "" and fails the comparison.
  EXPECT_EQ(prefix.ReadFile(folder.Win("app.txt")).value_or(""), "signed product");
}

// The archive that runs to the end of the file leaves no room for the
// signature behind it: refused with the project's position, nothing written.
TEST_F(SigningTest, ArchiveFromFileCannotBeSigned) {
  Product product(TestName());
  product.Add("f/app.txt", "never built");
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(product));
  WriteHostFile(product.dir().string() + "/project.toml",
                Project(product, "C:\\TessTest\\" + TestName(), "[build]\narchive_from_file = true\n\n"));
  const std::string output = product.dir().string() + "/setup.exe";
  // The builder is run directly because its exit code and error text are what this test checks.
  // The install_dir in the project is mere text here; no setup runs.
  const auto r = tharness::RunHost({tharness::BuilderPath(), "--stub", tharness::StubPath(), "-q",
                                    product.dir().string() + "/project.toml", "-o", output},
                                   60s);
  EXPECT_EQ(r.exit_code, kProjectError) << r.err;
  EXPECT_NE(r.err.find("archive_from_file"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_FALSE(std::filesystem::exists(output + ".partial"));
}

}  // namespace
}  // namespace install_e2e
