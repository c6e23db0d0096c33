/*
 * Checks how a signing command is built from its template and what running it does to a setup
 * file. The first test only compares argument vectors. The parameterized one runs real commands
 * through SignSetup on a small file in a temporary directory of its own. A successful run must
 * leave a setup under its old name, and a failed one must leave none.
 */
#include "builder/signing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tbuild {
namespace {

namespace fs = std::filesystem;

TEST(Signing, TemplateSplitsAtBlanksKeepsQuotedBlanksAndFillsThePlaceholders) {
  SigningSettings s;
  // The double blank must not produce an empty argument. The last word shows a placeholder filled
  // in the middle of other text: -x{input}y becomes -x/o/setup.exey.
  s.command = "osslsigncode sign  -pkcs12 {key} -n \"My Product\" -in {input} -out {output} -x{input}y";
  s.key = fs::path("/keys/k.p12");
  const std::vector<std::string> expected = {"osslsigncode", "sign", "-pkcs12", "/keys/k.p12", "-n", "My Product",
                                             "-in", "/o/setup.exe", "-out", "/o/setup.exe.signed", "-x/o/setup.exey"};
  EXPECT_EQ(SigningArguments(s, "/o/setup.exe", "/o/setup.exe.signed"), expected);
  s.command = "  ";
  EXPECT_TRUE(SigningArguments(s, "a", "b").empty());
  s.command = "tool \"\"";  // an empty quoted argument stays
  EXPECT_EQ(SigningArguments(s, "a", "b"), (std::vector<std::string>{"tool", ""}));
}

struct ToolCase {
  const char* name;
  std::string command;
  bool signs;
};

class SigningToolTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(SigningToolTest, ReplacesTheSetupOrRemovesIt) {
  const fs::path dir = fs::temp_directory_path() / ("tess-signing-" + std::string(GetParam().name));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path setup = dir / "setup.exe";
  std::ofstream(setup) << "unsigned";
  SigningSettings s;
  s.command = GetParam().command;
  const auto error = SignSetup(s, setup);
  EXPECT_EQ(!error.has_value(), GetParam().signs) << error.value_or("");
  EXPECT_EQ(fs::exists(setup), GetParam().signs);
  EXPECT_FALSE(fs::exists(setup.string() + ".signed.partial"));
  if (GetParam().signs) {
    std::ifstream in(setup);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "unsigned");
  }
  fs::remove_all(dir);
}

// Only the first tool both exits with 0 and writes the output. The second exits with 3, the third
// succeeds without writing a file, and the last cannot be launched.
INSTANTIATE_TEST_SUITE_P(
    Tools, SigningToolTest,
    ::testing::Values(ToolCase{"Copies", "cp {input} {output}", true},
                      ToolCase{"FailsWithACode", "sh -c \"exit 3\" {input} {output}", false},
                      ToolCase{"WritesNothing", "true {input} {output}", false},
                      ToolCase{"CannotStart", "tessarine-no-such-signing-tool {input} {output}", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tbuild
