// A setup reads its own payload: built with the builder, damaged on purpose,
// run under Wine. Each damage must end in its own numbered error (or message)
// and exit code 1; the intact setup must read its configuration silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "format/pe_image.h"
#include "format/version.h"
#include "tests/e2e/setup_build.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/setup_file.h"
#include "tests/harness/wine_prefix.h"

namespace tharness {
namespace {

using namespace std::chrono_literals;

// Not registered for uninstallation: these tests read the payload and the
// command line, and a registered product would send every later run into the
// folder of the first.
constexpr char kProject[] = R"(
[product]
name = "Payload Probe"
version = "2.5.1"

[options]
uninstall_registration = false

[[files]]
source = "src"
include = "**"
)";

constexpr char kEncipheredBuild[] = R"(
[build]
key = "0123456789ABCDEF"
)";

constexpr char kImageChecksumBuild[] = R"(
[build]
image_checksum = true
)";

// The product's own corruption text (string 13), told apart from the built-in one.
constexpr char kOwnText[] = "Own corruption text, code %d";
const std::string kOwnCorruptionText =
    std::string("\n[[languages]]\nname = \"English\"\nstrings = { 13 = \"") + kOwnText + "\" }\n";

constexpr char kBuiltInCorruptionText[] =
    "This installation program is corrupt.  This is usually caused by a faulty download";

std::vector<SourceFile> ProductFiles() {
  return {{"app.txt", "the product\r\n"}, {"data/values.bin", std::string(5000, '\x5A')}};
}

std::string ErrorCode(int code) { return "Error code: " + std::to_string(code); }

class SetupPayloadTest : public ::testing::Test {
 protected:
  WinePrefix prefix_{"p32"};
  ScratchDir dir_{"payload"};

  void SetUp() override {
    RequirePrefix(prefix_);
    if (IsSkipped() || HasFatalFailure()) return;
    if (BuilderPath().empty() || StubPath().empty()) GTEST_SKIP() << "builder or stub not configured";
  }
  // A run that installs leaves its uninstaller's shortcut in the start menu.
  void TearDown() override {
    if (prefix_.ready()) RemoveStartMenuFolders(prefix_, "Payload Probe");
  }

  SetupFile Build(const std::string& extra = "") {
    std::string error;
    const std::string path = BuildSetup(dir_, std::string(kProject) + extra, ProductFiles(), &error);
    EXPECT_FALSE(path.empty()) << error;
    auto file = SetupFile::Load(path);
    EXPECT_TRUE(file.has_value());
    return file ? *file : SetupFile{};
  }

  RunResult RunDamaged(const SetupFile& file, const std::vector<std::string>& args = {"/silent"}) {
    const std::string path = dir_.path() + "/damaged.exe";
    EXPECT_TRUE(file.Save(path));
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = prefix_.Run(argv, 60s);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
};

TEST_F(SetupPayloadTest, IntactSetupReadsItsConfigurationAndEndsWithOne) {
  SetupFile file = Build();
  const RunResult r = RunDamaged(file);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.find("Error code"), std::string::npos) << r.err;
}

struct Damage {
  const char* name;
  std::function<void(SetupFile&)> apply;
  std::string expected;  // a text the stop message contains
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class SetupDamageTest : public SetupPayloadTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(SetupDamageTest, StopsWithItsMessage) {
  SetupFile file = Build();
  GetParam().apply(file);
  const RunResult r = RunDamaged(file);
  EXPECT_EQ(r.exit_code, 3);  // stopped by a fatal error
  EXPECT_NE(r.err.find(GetParam().expected), std::string::npos) << r.err;
}

std::vector<uint8_t> WithEndMarker(std::vector<uint8_t> stream, uint32_t marker) {
  std::memcpy(stream.data() + stream.size() - 4, &marker, 4);
  return stream;
}

// The engine's version without its last byte, and that byte.
std::string VersionStem() { return std::string(tformat::kEngineVersion, sizeof tformat::kEngineVersion - 2); }
char LastVersionByte() { return tformat::kEngineVersion[sizeof tformat::kEngineVersion - 2]; }
char NextDigit(char c) { return c == '9' ? '8' : char(c + 1); }

// The header's version field with its last byte replaced (same length).
std::function<void(SetupFile&)> WithLastVersionByte(char byte) {
  return [byte](SetupFile& f) {
    f.bytes()[f.HeaderFieldOffset(0) + 4 + VersionStem().size()] = uint8_t(byte);
  };
}

// The stop for a foreign version, `found` as it reaches stderr (UTF-8).
std::string VersionMessage(const std::string& found) {
  return "The installer version (" + std::string(tformat::kEngineVersion) +
         ") does not match the version of Tessarine Setup (" + found +
         ").  Close all applications and reinstall Tessarine Setup.";
}

// The PE headers moved to offset 12: still a valid image for the loader (the
// e_lfanew word then doubles as the ignored BaseOfData), but below 64.
void MovePeHeadersTo12(SetupFile& f) {
  auto& b = f.bytes();
  const size_t pe = f.pe_offset();
  const uint16_t sections = uint16_t(b[pe + 6] | b[pe + 7] << 8);
  const uint16_t optional = uint16_t(b[pe + 20] | b[pe + 21] << 8);
  const size_t size = 24 + optional + 40u * sections;
  std::memmove(b.data() + 12, b.data() + pe, size);
  std::fill(b.begin() + long(12 + size), b.begin() + long(pe + size), 0);
  f.PutU32(60, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SetupDamageTest,
    ::testing::Values(
        Damage{"BadMagic", [](SetupFile& f) { f.bytes()[f.HeaderFieldOffset(0)] ^= 1; }, ErrorCode(20)},
        Damage{"ZeroConfigSize", [](SetupFile& f) { f.PutU32(f.HeaderFieldOffset(2), 0); }, ErrorCode(22)},
        Damage{"HugeConfigSize", [](SetupFile& f) { f.PutU32(f.HeaderFieldOffset(2), 0x3200000); },
               ErrorCode(22)},
        // The stream inflates with the header's mask, but it is not what was checksummed.
        Damage{"ConfigChecksumMismatch",
               [](SetupFile& f) {
                 auto stream = f.ConfigStream();
                 stream[stream.size() / 2] ^= 0x40;
                 ASSERT_TRUE(f.ReplaceConfigStream(stream, f.header().ConfigChecksum));
               },
               ErrorCode(25)},
        Damage{"WrongEndMarker",
               [](SetupFile& f) { ASSERT_TRUE(f.ReplaceConfigStream(WithEndMarker(f.ConfigStream(), 0x12345678))); },
               ErrorCode(32)},
        Damage{"PeOffsetBelow64", MovePeHeadersTo12, ErrorCode(43)},
        Damage{"ForeignVersion", WithLastVersionByte(NextDigit(LastVersionByte())),
               VersionMessage(VersionStem() + NextDigit(LastVersionByte()))},
        // The field is 8-bit text in code page 1252: byte 0xE9 is U+00E9 (UTF-8 on
        // stderr), not a sign-extended unit.
        Damage{"VersionWithWesternLetter", WithLastVersionByte('\xE9'), VersionMessage(VersionStem() + "\xC3\xA9")},
        Damage{"NoSetupSection",
               [](SetupFile& f) {
                 auto& b = f.bytes();
                 auto at = std::search(b.begin(), b.begin() + 4096, std::begin(".setup"), std::end(".setup") - 1);
                 ASSERT_NE(at, b.begin() + 4096);
                 at[5] = 'q';
               },
               "There is no installation data present."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupPayloadTest, AnyChangedConfigurationByteGives47Or25) {
  SetupFile intact = Build();
  const size_t block = intact.config_block_offset();
  const size_t size = intact.header().ConfigSize;
  // A few positions across the stored block, zlib's trailing check value excluded.
  for (size_t at : {size_t(0), size_t(1), size / 3, size / 2, size - 5}) {
    SetupFile f = intact;
    f.bytes()[block + at] ^= 0x81;
    const RunResult r = RunDamaged(f);
    EXPECT_EQ(r.exit_code, 3) << at;
    EXPECT_TRUE(r.err.find(ErrorCode(47)) != std::string::npos ||
                r.err.find(ErrorCode(25)) != std::string::npos || r.err.find(ErrorCode(32)) != std::string::npos)
        << "byte " << at << ": " << r.err;
  }
}

TEST_F(SetupPayloadTest, EncipheredSetupReadsItsConfiguration) {
  SetupFile file = Build(kEncipheredBuild);
  EXPECT_TRUE(file.header().Enciphered());
  EXPECT_EQ(RunDamaged(file).exit_code, 1);
  EXPECT_EQ(RunDamaged(file).err.find("Error code"), std::string::npos);
}

TEST_F(SetupPayloadTest, EncipheredBlockWithABadLengthDoesNotInflate) {
  SetupFile file = Build(kEncipheredBuild);
  // The last cipher block holds the plain length; damaging it empties the block.
  file.bytes()[file.config_block_offset() + file.header().ConfigSize - 2] ^= 0x55;
  EXPECT_NE(RunDamaged(file).err.find(ErrorCode(47)), std::string::npos);
}

// A byte of the zero padding after the section table: the loader ignores it,
// the image checksum does not.
void ChangePaddingByte(SetupFile& file) {
  const size_t pad = file.section_offset() > 0x400 ? 0x3F0 : 0;
  ASSERT_NE(pad, 0u);
  ASSERT_EQ(file.bytes()[pad], 0);
  file.bytes()[pad] = 0x77;
}

TEST_F(SetupPayloadTest, ImageChecksumCatchesAChangedHeaderByte) {
  SetupFile file = Build(kImageChecksumBuild);
  EXPECT_EQ(RunDamaged(file).err.find("Error code"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(ChangePaddingByte(file));
  const RunResult r = RunDamaged(file);
  EXPECT_NE(r.err.find(ErrorCode(40)), std::string::npos) << r.err;
}

// Once the record has been read to its end, corruption takes the product's text.
TEST_F(SetupPayloadTest, CorruptionAfterTheRecordShowsTheProductsText) {
  SetupFile file = Build(kImageChecksumBuild + kOwnCorruptionText);
  ASSERT_NO_FATAL_FAILURE(ChangePaddingByte(file));
  const RunResult r = RunDamaged(file);
  EXPECT_EQ(r.exit_code, 3);  // stopped by a fatal error
  EXPECT_NE(r.err.find("Own corruption text, code 40"), std::string::npos) << r.err;
}

struct TableCut {
  const char* name;
  // How many bytes of the stream stay, from where string 13's text starts and the stream's size.
  std::function<size_t(size_t own_text, size_t size)> keep;
};

void PrintTo(const TableCut& c, std::ostream* os) { *os << c.name; }

class SetupTableCutTest : public SetupPayloadTest, public ::testing::WithParamInterface<TableCut> {};

size_t FindUtf16(const std::vector<uint8_t>& stream, const std::string& ascii) {
  std::vector<uint8_t> units;
  for (char c : ascii) units.insert(units.end(), {uint8_t(c), 0});
  const auto at = std::search(stream.begin(), stream.end(), units.begin(), units.end());
  return at == stream.end() ? std::string::npos : size_t(at - stream.begin());
}

// A configuration that ends inside its string table is refused before the
// table is accepted: the stop shows the built-in text, not the product's
// string 13, whole or cut.
TEST_P(SetupTableCutTest, StopsWithTheBuiltInText) {
  SetupFile file = Build(kOwnCorruptionText);
  std::vector<uint8_t> stream = file.ConfigStream();
  const size_t own = FindUtf16(stream, kOwnText);
  ASSERT_NE(own, std::string::npos);
  stream.resize(GetParam().keep(own, stream.size()));
  ASSERT_TRUE(file.ReplaceConfigStream(stream));
  const RunResult r = RunDamaged(file);
  EXPECT_EQ(r.exit_code, 3);  // stopped by a fatal error
  EXPECT_NE(r.err.find(kBuiltInCorruptionText), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(ErrorCode(32)), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Own corruption"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SetupTableCutTest,
    ::testing::Values(TableCut{"InsideString13", [](size_t own, size_t) { return own + 10; }},
                      // String 13 whole with its terminator, string 14 begun.
                      TableCut{"AfterString13", [](size_t own, size_t) { return own + 2 * sizeof kOwnText + 6; }},
                      TableCut{"WithoutEndMarker", [](size_t, size_t size) { return size - 4; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupPayloadTest, DerivedUninstallerImageRunsAndFindsNoInstallationData) {
  SetupFile file = Build();
  const auto& bytes = file.bytes();
  const auto lookup = tformat::FindSetupSection(bytes);
  ASSERT_EQ(lookup.status, tformat::SetupLookupStatus::Found);
  std::vector<uint8_t> image(bytes.begin(), bytes.begin() + long(lookup.Section().PointerToRawData));
  const size_t after = lookup.Section().PointerToRawData + lookup.Section().SizeOfRawData;
  ASSERT_TRUE(tformat::DeriveUninstallerImage(
      image, std::span<const uint8_t>(bytes).subspan(std::min(after, bytes.size())), lookup));
  const std::string path = dir_.path() + "/uninstaller.exe";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  const RunResult r = prefix_.Run({path}, 60s);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("There is no installation data present."), std::string::npos) << r.err;
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string expected;  // in the message on stderr; empty: no message
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class SetupCommandLineTest : public SetupPayloadTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(SetupCommandLineTest, EndsWithItsCode) {
  SetupFile file = Build();
  const RunResult r = RunDamaged(file, GetParam().args);
  EXPECT_EQ(r.exit_code, GetParam().exit_code);
  if (GetParam().expected.empty()) {
    EXPECT_TRUE(r.err.empty()) << r.err;
  } else {
    EXPECT_NE(r.err.find(GetParam().expected), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SetupCommandLineTest,
    ::testing::Values(
        CommandLineCase{"UninstallWithoutName", {"/silent", "/u"}, 4, "Product name required\r\n\r\nUsage:"},
        // Wine quotes arguments of its own; the quoted forms are covered by the parser tests.
        CommandLineCase{"UnknownProduct", {"/silent", "/u:NoSuchProduct"}, 4,
                        "No product named 'NoSuchProduct' is installed."},
        CommandLineCase{"UnexpectedParameter", {"/silent", "stray"}, 4, "Unexpected command line parameter:\r\nstray"},
        CommandLineCase{"IllegalAtom", {"-SILENT", "/bogus"}, 4, "Illegal command line atom:\r\nbogus"},
        CommandLineCase{"RelativeFolder", {"/silent", "/d:relfolder"}, 4, "is not a full path"},
        CommandLineCase{"MissingDrive", {"/silent", "/d:R:\\x"}, 4, "could not be created"},
        CommandLineCase{"TwentiethIgnored",
                        {"/silent", "/a", "/a", "/a", "/a", "/a", "/a", "/a", "/a", "/a", "/a", "/a", "/a", "/a",
                         "/a", "/a", "/a", "/a", "/a", "/bogus"},
                        1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tharness
