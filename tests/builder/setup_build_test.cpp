// Whole setups built from a synthetic stub, read back with the format's reader.
#include "builder/setup_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "builder/inspect.h"
#include "builder/project_parser.h"
#include "builder_fixture.h"
#include "format/archive.h"
#include "format/checksum.h"
#include "format/config_block.h"
#include "format/config_fields.h"
#include "format/config_reader.h"
#include "format/payload_header.h"
#include "format/pe_image.h"
#include "format/version.h"

namespace tbuild {
namespace {

// Sets every configuration field to something other than its default.
constexpr char kEveryField[] = R"(
[product]
name = "Full Product"
version = "2.5.1"
publisher = "Publisher Ltd"
description = "Everything set"
bitness = "64-bit"
install_dir = "Full\\Product"
start_menu_folder = "Full Product"
desktop_folder = "Full Desktop"
desktop_folder_icon = "app.ico"
shortcuts_for = "all-users"
registry_key = "Publisher\\Full"
uninstall_key = "FullProduct"
uninstall_subdir = "Uninstall"
uninstaller_name = "unins.exe"
uninstaller_date = 2024-05-06T07:08:09
install_path_value = "HKLM\\Software\\Full\\Path"
shared_folder_base = "common-files-32"
shared_path = "Shared\\Full"
shared_subfolder = "shared"
add_to_path_folder = "bin"
password = "secret"
excluded_systems = 0x30
additional_disk_space = 5000000000
icon = "app.ico"
uninstaller_icon = "unins.ico"
support_offer = "https://example.com/help"
minimum_installed_version = "1.0"
must_uninstall_below = "0.9"
no_downgrade_below = "2.0"

[product.prerequisite]
key = "Runtime"
name = "The Runtime"
version = "3.1"

[wizard]
run_mode = "interactive"
status_delay = 250
dialog_position = "top-right"
greeting_link = "https://example.com/"
banner_caption = "Welcome to <product>"
side_picture_frame = "thin"
license = ["license.rtf", "license.txt"]
readme = "readme.txt"
layout = { greeting = 2, language = 3, license = 1, readme = 2, choose_folder = 3, start_menu = 2, progress = 1, summary = 3 }
launch_program = "%InstallDir%\\bin\\app.exe"
open_file1 = "%InstallDir%\\readme.txt"
open_file2 = "%InstallDir%\\changes.txt"
start_sound = "start.wav"

[background]
taskbar_text = "Full Setup"
title = "Full Product"
title_size = 1.5
title_color = "#FF8000"
title_shadow = 1
title_position = 2
title_font = "Arial"
top_color = "#000080"
bottom_color = 0x123456
bitmap = "back.bmp"
bitmap_size = 80
stretch_mode = 2
bitmap_tpi = 96
[background.copyright]
position = 2
color = "#FFFFFF"
size = 0.75
text = "(c) Publisher"
font = "Tahoma"

[batches]
pre_install = "echo pre"
post_install = "echo post"
exit = "echo exit"
before_uninstall = "echo u1"
after_uninstall = "echo u2"
upgrade = "echo upgrade"
reinstall_file = "reinstall.bat"

[urls]
start = "https://example.com/start"
begin = "https://example.com/begin"
new_install = "https://example.com/new"
upgrade = "https://example.com/upgrade"
downgrade = "https://example.com/downgrade"
reinstall = "https://example.com/reinstall"
uninstalled = "https://example.com/removed"
greeting_link_clicked = "https://example.com/link"

[registry]
merge_file = "settings.reg"
[[registry.entry]]
key = "HKCU\\Software\\Full"
name = "Level"
type = "dword"
data = 3

[[shortcuts]]
target = "%InstallDir%\\bin\\app.exe"
name = "Full App"
icon = "%InstallDir%\\app.ico"
arguments = "--start"
working_folder = "%InstallDir%"
desktop = true
start_menu = true
startup = true
folder = "Tools"
show = "maximized"
keep_at_uninstall = true

[[associations]]
type = 1
extension = ".full"
class = "Full.Document"
description = "Full document"
verb = "open"
verb_label = "&Open"
command = "\"%InstallDir%\\bin\\app.exe\" \"%1\""
language = "English"
icon = "%InstallDir%\\app.ico,0"

[[uninstall_values]]
name = "HelpLink"
type = "string"
value = "https://example.com/help"

[[close_programs]]
window_class = "FullMain"
window_title = "Full*"
program = "Full App"
action = 2
phases = ["install", "uninstall"]

[[conditional_delete]]
path = "%InstallDir%\\*.log"
condition = "size-at-least"
value = 100
at_restart_when_locked = true
when_installing = true
when_uninstalling = true

[firewall]
rules = ["%InstallDir%\\bin\\app.exe;Full App;0;", "8080;Full port;1;"]

[root_shortcut]
target = "%InstallDir%\\bin\\app.exe"
name = "Full on stick"

[taskbar_pin]
target = "%InstallDir%\\bin\\app.exe"
name = "Full App"

[[languages]]
name = "English"
[[languages]]
name = "Fran\u00e7ais"
strings = { 48 = "&Suivant >" }

[options]
single_instance = true
restore_point = true

[build]
block_size = 300
image_checksum = true
archive_from_file = true

[[files]]
source = "src"
include = "**/*"
)";

// Fixture shared by the tests below. A test usually turns project text into a Project with Parse,
// has Build assemble it in memory, and hands the bytes to Read or InspectSetup. GoogleTest
// constructs a new fixture for each test, so a file one test overwrites in dir_ cannot affect
// another.
class SetupBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // The explicit length is needed because the literal starts with a NUL: without it the string
    // would be empty. Four header bytes plus four letters make 8.
    dir_.Write("app.ico", std::string("\0\0\1\0icon", 8));
    dir_.Write("unins.ico", std::string("\0\0\1\0unin", 8));
    dir_.Write("license.rtf", "{\\rtf1 licence}");
    dir_.Write("license.txt", "plain licence\n");
    dir_.Write("readme.txt", "read me\n");
    dir_.Write("start.wav", "RIFF....WAVE");
    dir_.Write("back.bmp", testing::OnePixelBitmap());
    dir_.Write("reinstall.bat", "echo reinstall\n");
    dir_.Write("settings.reg", "REGEDIT4\r\n");
    // 5000 filler bytes plus "end" give the 5003 bytes that the tests expect for this file, both
    // when read back and in the inspect listing.
    dir_.Write("src/bin/app.exe", std::string(5000, 'x') + "end");
    dir_.Write("src/readme.txt", "the read-me\n");
    // An empty file must still get its own record, so it counts among the four files under src.
    dir_.Write("src/empty.dat", "");
    std::string big;
    // The text is the same on each run, and the multiplier scatters the numbers so that
    // neighbouring lines differ. Each line takes 7 to 11 bytes, so the file is at least 280,000
    // bytes long. The largest product, 39999 * 7919 = 316,752,081, still fits in an int.
    for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + "\n";
    dir_.Write("src/data/big.txt", big);
  }

  // No project.toml is written; the path merely places the project in the temporary directory,
  // where SetUp put the sources that the text names relatively. A parse error is recorded as a
  // test failure together with its message, and an empty Project is returned so that the caller
  // can go on.
  Project Parse(const std::string& text) {
    auto p = ParseProjectText(text, dir_.path() / "project.toml");
    EXPECT_TRUE(p) << p.error().Format();
    return p ? *p : Project{};
  }

  // Assembles the setup in memory and joins its parts into one run of bytes. A failure is recorded
  // and gives an empty vector. The thread count should not influence the result, which a test
  // below checks.
  std::vector<uint8_t> Build(const Project& p, unsigned threads = 1) {
    AssembleOptions options;
    options.threads = threads;
    auto parts = AssembleSetup(p, testing::MakeStub(), "stub", options);
    EXPECT_TRUE(parts) << parts.error().Format();
    return parts ? parts->Join() : std::vector<uint8_t>{};
  }

  testing::TempDir dir_;
};

// What the format's reader makes of a setup.
struct ReadBack {
  tformat::SetupLookup lookup;
  tformat::PayloadHeader header;
  tformat::InstallerConfig config;
  // A view into the vector given to Read, not a copy. After a call such as Read(Build(p)) that
  // vector is gone, so tests written that way must not touch this member.
  std::span<const uint8_t> section;
  std::vector<tformat::InstallFile> files;
  std::vector<std::vector<uint8_t>> data;
};

// Walks the setup in the order its parts depend on each other: the section gives the payload
// header, the header gives the configuration block, and header and configuration together tell
// where the archive lies and how it is encoded. Each step is checked with EXPECT, so a failure is
// reported without ending the calling test.
ReadBack Read(const std::vector<uint8_t>& file) {
  ReadBack r;
  r.lookup = tformat::FindSetupSection(file);
  EXPECT_EQ(r.lookup.status, tformat::SetupLookupStatus::Found);
  const auto& s = r.lookup.Section();
  r.section = std::span(file).subspan(s.PointerToRawData, s.SizeOfRawData);
  auto parsed = tformat::ParsePayloadHeader(r.section);
  EXPECT_EQ(parsed.status, tformat::HeaderStatus::Ok) << parsed.corruption;
  r.header = parsed.header;
  std::vector<uint8_t> stream;
  EXPECT_EQ(tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(r.section, r.header), r.header, stream), 0);
  tformat::ConfigReadOptions options;
  // The tests compare this configuration field by field with what the project asked for, so the
  // reader must hand over the values without adjusting them.
  options.applyAdjustments = false;
  options.expectedChecksum = r.header.ConfigChecksum;
  EXPECT_EQ(tformat::ReadConfiguration(stream, r.config, options), 0);

  // With ArchiveFromFile the view runs from the archive's start to the end of the file; otherwise
  // it is cut to ArchiveSize inside the section.
  std::span<const uint8_t> archive =
      r.config.ArchiveFromFile
          ? std::span(file).subspan(s.PointerToRawData + r.header.ArchiveOffset())
          : r.section.subspan(r.header.ArchiveOffset(), r.header.ArchiveSize);
  // This has force in the from-file case, where the view is open-ended: a single byte after the
  // archive would make it longer than the header says. In the other case the view was cut to this
  // very size.
  EXPECT_EQ(archive.size(), size_t(r.header.ArchiveSize));
  EXPECT_EQ(tformat::ConfigChecksum(archive.data(), archive.size()), r.header.ArchiveChecksum);
  // Declared before the reader because encoding keeps a pointer to it; the cipher has to live as
  // long as the reader uses that encoding.
  tformat::Blowfish cipher;
  tformat::ArchiveEncoding encoding;
  encoding.compressed = (r.config.ProductFlagsLow & tformat::kLowCompressedBlocks) != 0;
  if (r.header.CipherKey) {
    cipher.SetPayloadKey(*r.header.CipherKey);
    encoding.cipher = &cipher;
  }
  tformat::ArchiveReader reader(archive, r.header.BlockTable, encoding);
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    tformat::InstallFile f;
    int code = reader.Next(f);
    EXPECT_EQ(code, 0) << "record " << i;
    if (code) break;
    // One entry is added per record, even for an empty file, so r.data[i] belongs to r.files[i].
    // The reference stays valid during this pass, as r.data does not grow again until the next
    // record.
    std::vector<uint8_t>& data = r.data.emplace_back();
    std::span<const uint8_t> piece;
    while ((code = reader.ReadData(piece)) == 0 && !piece.empty()) data.insert(data.end(), piece.begin(), piece.end());
    EXPECT_EQ(code, 0) << "record " << i;
    // The content has already been collected in r.data, so the stored record keeps no data of its
    // own.
    f.Data = {};
    r.files.push_back(f);
  }
  EXPECT_EQ(reader.Finish(), 0);
  return r;
}

// The comparison is with EffectiveConfig(p), the configuration derived from the project for
// writing, rather than with the parsed one. ProductFlags2 is checked separately because it is
// stored in the payload header.
TEST_F(SetupBuild, EveryFieldSetInTheProjectReadsBackIdentically) {
  Project p = Parse(kEveryField);
  auto file = Build(p);
  ReadBack r = Read(file);
  auto written = tformat::ListConfigFields(EffectiveConfig(p));
  auto read = tformat::ListConfigFields(r.config);
  // The loop indexes both lists by position, so a difference in length has to end the test here.
  ASSERT_EQ(written.size(), read.size());
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], read[i]) << written[i].name;
  }
  EXPECT_EQ(r.header.ProductFlags2, EffectiveFlags2(p));
}

// Guards against a configuration field that no project key can set: if a field is added to the
// format but not to the parser or to kEveryField, it keeps its default and the test names it.
TEST_F(SetupBuild, TheProjectFormatReachesEveryConfigurationField) {
  // Baseline: a default record with every conditional group present.
  tformat::InstallerConfig baseline;
  baseline.ProductFlagsLow = tformat::kLowPrerequisite | tformat::kLowUninstallSupport;
  baseline.BackgroundBitmap = "x";
  baseline.CopyrightPos = 1;
  auto full = tformat::ListConfigFields(Parse(kEveryField).config);
  std::map<std::string, std::vector<std::string>> byName;
  // Field names can occur more than once, so the texts are gathered per name in listing order.
  for (const auto& f : full) byName[f.name].push_back(f.text);
  std::map<std::string, size_t> seen;
  for (const auto& f : tformat::ListConfigFields(baseline)) {
    // These two entries are not expected to change with the project, so they are left out of the
    // comparison.
    if (f.name == "Reserved" || f.name == "EndMarker") continue;
    // Counts how often the name has come up, so the second baseline field of a name meets the
    // second one from the project. For a name missing from the project's list, byName yields an
    // empty vector and the next check fails with 0 < 0.
    size_t k = seen[f.name]++;
    ASSERT_LT(k, byName[f.name].size()) << f.name;
    EXPECT_NE(byName[f.name][k], f.text) << "field " << f.number << " " << f.name
                                         << " keeps its default";
  }
}

TEST_F(SetupBuild, FilesReadBackWithTheirDataAcrossBlocks) {
  Project p = Parse(kEveryField);
  ReadBack r = Read(Build(p));
  // Just the files under src become records; the icons, licences and pictures beside it do not.
  // The indexes used below rely on the order bin, data, empty.dat, readme.txt, and names are
  // stored with backslashes.
  ASSERT_EQ(r.files.size(), 4u);
  EXPECT_EQ(r.files[0].Name, "bin\\app.exe");
  EXPECT_EQ(r.data[0].size(), 5003u);
  EXPECT_EQ(r.files[2].Name, "empty.dat");
  EXPECT_TRUE(r.data[2].empty());
  EXPECT_EQ(r.files[1].Name, "data\\big.txt");
  EXPECT_EQ(r.data[1], testing::ReadBytes(dir_.path() / "src/data/big.txt"));
  // The section keeps SizeOfImage aligned for the uninstaller derivation.
  EXPECT_EQ(r.lookup.Section().SizeOfRawData % 0x1000, 0u);
}

TEST_F(SetupBuild, OutputIsTheSameForEveryBuildAndThreadCount) {
  Project p = Parse(kEveryField);
  auto one = Build(p, 1);
  // Building twice with the same thread count catches output that varies from run to run, before
  // the thread count itself is varied.
  EXPECT_EQ(one, Build(p, 1));
  EXPECT_EQ(one, Build(p, 4));
  EXPECT_EQ(one, Build(p, 16));
}

TEST_F(SetupBuild, ImageChecksumCoversTheFinalPrefix) {
  Project p = Parse(kEveryField);
  auto file = Build(p);
  ReadBack r = Read(file);
  // Without this flag the comparison below would say nothing, so the test stops if image_checksum
  // in the project did not set it.
  ASSERT_NE(r.config.ProductFlagsHigh & 0x1, 0u);
  // The prefix is everything before the section's data. The stored checksum lies in the payload
  // header behind it and so does not cover itself.
  std::span<const uint8_t> prefix(file.data(), r.lookup.Section().PointerToRawData);
  EXPECT_EQ(tformat::ImageChecksum(prefix, r.lookup.layout.PeOffset), r.header.ImageChecksum);
}

// Ends with a newline after a complete table, so tests can append further tables directly. It is
// six lines long, which matters to the test that expects an error on a given line.
const std::string kSmall = "[product]\nname = \"Small\"\nversion = \"1\"\n[[files]]\nsource = \"src\"\ninclude = \"**/*\"\n";

TEST_F(SetupBuild, ArchiveFromFileEndsTheFileAndFillsTheSectionExactly) {
  // The second pass appends an options table, so the size rules are checked for more than one
  // project.
  for (const char* level : {"", "[options]\nverbose_log = true\n"}) {
    Project p = Parse(kSmall + "[build]\narchive_from_file = true\n" + level);
    auto file = Build(p);
    ReadBack r = Read(file);
    const auto& s = r.lookup.Section();
    // The section must end where the file ends, its size must be a multiple of 4096, and Read has
    // already required the archive to come last. Any padding therefore has to sit before the
    // archive: 10,000 bytes of content would need 2,288 more to reach 12,288.
    EXPECT_EQ(uint64_t(s.PointerToRawData) + s.SizeOfRawData, file.size());
    EXPECT_EQ(uint64_t(r.header.PayloadSize), s.SizeOfRawData);
    EXPECT_EQ(s.SizeOfRawData % 0x1000, 0u);
    EXPECT_EQ(r.files.size(), 4u);
    // The padding is covered: any changed byte of the stored block is noticed.
    auto damaged = file;
    // The configuration block follows the header, so this is the sixth byte from the block's end;
    // one bit of it is flipped.
    damaged[s.PointerToRawData + r.header.Length() + r.header.ConfigSize - 6] ^= 0x40;
    auto parsed = tformat::ParsePayloadHeader(std::span(damaged).subspan(s.PointerToRawData));
    std::vector<uint8_t> stream;
    int code = tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(std::span(damaged).subspan(s.PointerToRawData), parsed.header),
                                          parsed.header, stream);
    // Decoding may still succeed with the changed byte. In that case reading the configuration
    // against the expected checksum has to reject it, so a code from either stage is accepted
    // below.
    if (code == 0) {
      tformat::InstallerConfig c;
      tformat::ConfigReadOptions options;
      options.expectedChecksum = parsed.header.ConfigChecksum;
      code = tformat::ReadConfiguration(stream, c, options);
    }
    EXPECT_TRUE(code == 25 || code == 47) << code;
  }
}

TEST_F(SetupBuild, ArchiveFromFileWithACipherKeyIsRefused) {
  auto p = ParseProjectText(kSmall + "[build]\nkey = \"0123456789abcdef\"\narchive_from_file = true\n",
                            dir_.path() / "project.toml");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().line, 9);
  EXPECT_NE(p.error().message.find("cipher key"), std::string::npos);
}

TEST_F(SetupBuild, EncipheredAndUncompressedSetupsReadBack) {
  for (const char* build : {"[build]\nkey = \"0123456789ABCDEF\"\n", "[build]\ncompression = \"none\"\n",
                            "[build]\ncompression = \"zlib\"\nlevel = 1\nblock_size = 1000\n"}) {
    Project p = Parse(kSmall + build);
    ReadBack r = Read(Build(p, 3));
    EXPECT_EQ(r.files.size(), 4u) << build;
    EXPECT_EQ(r.data[1], testing::ReadBytes(dir_.path() / "src/data/big.txt")) << build;
  }
}

// Demands identical bytes, not merely data that unpacks to the same content, so a change of
// compression settings on either side shows up here.
TEST_F(SetupBuild, ZlibBlocksMatchTheFormatsOwnEncoder) {
  std::vector<uint8_t> raw(100000);
  // The shift applies to the whole product: i = 10 gives 100 >> 5 = 3. The cast then keeps the low
  // eight bits.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * i >> 5);
  ArchiveSettings settings;
  settings.compression.compressor = Compressor::Zlib;
  std::vector<uint8_t> mine, theirs;
  ASSERT_TRUE(EncodeStoredBlock(raw, settings, mine));
  ASSERT_TRUE(tformat::EncodeArchiveBlock(raw, tformat::ArchiveEncoding{}, theirs));
  EXPECT_EQ(mine, theirs);
}

TEST_F(SetupBuild, FileIsWrittenWholeOrNotAtAll) {
  Project p = Parse(kSmall);
  // A hundred letters are not an executable image, so the build has to fail, and neither the
  // output nor its .partial file may be left behind.
  dir_.Write("stub.exe", std::string(100, 'x'));
  BuildOptions options;
  options.stub = dir_.path() / "stub.exe";
  options.output = dir_.path() / "setup.exe";
  options.progress = false;
  auto bad = BuildSetupFile(p, options);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(std::filesystem::exists(options.output));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "setup.exe.partial"));
  auto stub = testing::MakeStub();
  // Built from iterators so that zero bytes in the stub are kept.
  dir_.Write("stub.exe", std::string(stub.begin(), stub.end()));
  // Streamed to the file, or (archive read from the file) written after it is built.
  for (const std::string& extra : {std::string(), std::string("[build]\narchive_from_file = true\n")}) {
    Project q = Parse(kSmall + extra);
    // Both passes use the same output path, so the second one also has to replace the setup.exe
    // left by the first.
    auto good = BuildSetupFile(q, options);
    ASSERT_TRUE(good) << good.error().Format();
    EXPECT_EQ(good->archiveStreamed, extra.empty());
    // The file must equal the in-memory build byte for byte, whichever way it was written.
    EXPECT_EQ(testing::ReadBytes(options.output), Build(q));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "setup.exe.partial"));
  }
}

TEST_F(SetupBuild, InspectPrintsHeaderConfigurationAndFiles) {
  Project p = Parse(kEveryField);
  auto file = Build(p);
  std::ostringstream out;
  EXPECT_EQ(InspectSetup(file, "setup.exe", out), 0);
  std::string text = out.str();
  const std::vector<std::string> expected_texts = {
      std::string("version            ") + tformat::kEngineVersion, "image checksum", "(verified)",
      "file records       4", "[11] DisplayName = u\"Full Product\"", "[18] DisplayVersion = \"2.5.1\"",
      "[73] Shortcuts[0].Name = u\"Full App\"", "[81] LanguageNames[1] = u\"Fran\\u00E7ais\"",
      "bin\\app.exe", "data\\big.txt", "5003"};
  for (const std::string& expected : expected_texts) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text.substr(0, 3000);
  }
  EXPECT_EQ(text.find("secret"), std::string::npos) << "the password is printed only on request";
  auto damaged = file;
  // The offsets come from the intact file; they hold for the damaged copy too, since changing a
  // bit moves nothing.
  ReadBack r = Read(file);
  // Flips one bit in the eleventh byte of the archive, behind the header and configuration, so
  // inspection must report the damage through its return code.
  damaged[r.lookup.Section().PointerToRawData + r.header.ArchiveOffset() + 10] ^= 1;
  std::ostringstream bad;
  EXPECT_EQ(InspectSetup(damaged, "setup.exe", bad), 55) << bad.str();
}

TEST_F(SetupBuild, InspectSaysWhetherAPasswordIsSetAndPrintsItOnlyOnRequest) {
  struct Case {
    const char* password_line;
    bool show;
    const char* expected;
    // Text that must not appear in the output. For the last row this is "(set", which shows that
    // the password replaces the notice instead of being printed beside it.
    const char* absent;
  };
  const Case cases[] = {
      {"", false, "[65] Password = (none)", "secret"},
      {"password = \"secret\"\n", false, "[65] Password = (set; --show-password prints it)", "secret"},
      {"password = \"secret\"\n", true, "[65] Password = u\"secret\"", "(set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password_line) + (c.show ? " shown" : ""));
    // The password line has to come before [[files]], because in TOML a key belongs to the table
    // opened last and this one is a product key.
    const std::string project = "[product]\nname = \"Small\"\nversion = \"1\"\n" + std::string(c.password_line) +
                                "[[files]]\nsource = \"src\"\ninclude = \"**/*\"\n";
    auto file = Build(Parse(project));
    std::ostringstream out;
    InspectOptions options;
    options.showPassword = c.show;
    EXPECT_EQ(InspectSetup(file, "setup.exe", out, options), 0);
    EXPECT_NE(out.str().find(c.expected), std::string::npos) << out.str().substr(0, 4000);
    EXPECT_EQ(out.str().find(c.absent), std::string::npos);
  }
}

}  // namespace
}  // namespace tbuild
