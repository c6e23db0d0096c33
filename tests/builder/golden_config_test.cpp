// The configuration stream of a small project against bytes checked in
// (golden/config.hex, plain hex digits: `xxd -r -p config.hex` gives the
// binary). The reader and the writer share one field description, so a round
// trip cannot see a field out of place in both; these bytes can, and a few
// fields are decoded from them here by hand, without that description.
//
// After a deliberate change of the stream, write the bytes anew and review
// the difference:
//   TESSARINE_WRITE_GOLDEN=1 build/native/tests/builder/builder_tests --gtest_filter='GoldenConfig.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "builder/project_parser.h"
#include "builder/setup_writer.h"
#include "builder_fixture.h"
#include "format/config_block.h"
#include "format/payload_header.h"
#include "format/pe_image.h"

namespace tbuild {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = TESSARINE_GOLDEN_DIR;

std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// 30 bytes a line, as `xxd -p` writes them.
std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
    if (i % 30 == 29 || i + 1 == bytes.size()) text += '\n';
  }
  return text;
}

// The inflated configuration of the golden project, built with a synthetic stub.
std::vector<uint8_t> BuiltStream() {
  auto project = ParseProjectFile(kGoldenDir / "project.toml");
  EXPECT_TRUE(project) << project.error().Format();
  if (!project) return {};
  auto parts = AssembleSetup(*project, testing::MakeStub(), "stub", {});
  EXPECT_TRUE(parts) << parts.error().Format();
  if (!parts) return {};
  const std::vector<uint8_t> file = parts->Join();
  const auto lookup = tformat::FindSetupSection(file);
  EXPECT_EQ(lookup.status, tformat::SetupLookupStatus::Found);
  const auto section = std::span(file).subspan(lookup.Section().PointerToRawData, lookup.Section().SizeOfRawData);
  const auto parsed = tformat::ParsePayloadHeader(section);
  EXPECT_EQ(parsed.status, tformat::HeaderStatus::Ok);
  std::vector<uint8_t> stream;
  EXPECT_EQ(tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(section, parsed.header), parsed.header, stream), 0);
  return stream;
}

std::vector<uint8_t> GoldenStream() {
  std::ifstream in(kGoldenDir / "config.hex");
  std::ostringstream text;
  text << in.rdbuf();
  return FromHex(text.str());
}

TEST(GoldenConfig, ProjectGivesTheCheckedInStream) {
  const std::vector<uint8_t> built = BuiltStream();
  ASSERT_FALSE(built.empty());
  if (const char* write = std::getenv("TESSARINE_WRITE_GOLDEN"); write && *write) {
    std::ofstream(kGoldenDir / "config.hex", std::ios::binary) << ToHex(built);
    GTEST_SKIP() << "wrote " << (kGoldenDir / "config.hex") << ": review its difference";
  }
  const std::vector<uint8_t> golden = GoldenStream();
  ASSERT_FALSE(golden.empty()) << "no " << (kGoldenDir / "config.hex");
  size_t first = 0;
  while (first < built.size() && first < golden.size() && built[first] == golden[first]) ++first;
  EXPECT_EQ(built.size(), golden.size());
  EXPECT_EQ(first, std::min(built.size(), golden.size()))
      << "first differing byte at offset " << first << "; for a deliberate change see this file's head";
}

// Reads the stream's primitive encodings by hand: little-endian integers,
// compact strings (CS), NUL-terminated UTF-16 (Z16).
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes, size_t at = 0) : b_(bytes), at_(at) {}
  size_t at() const { return at_; }
  uint64_t Le(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(Byte()) << (8 * i);
    return v;
  }
  double F64() {
    const uint64_t bits = Le(8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  std::string CS() {
    size_t n = Byte();
    if (n == 255) {
      n = Byte();
      n = n == 255 ? size_t(Le(4)) : n + 256 * Byte();
    }
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(Byte());
    return s;
  }
  std::u16string Z16() {
    std::u16string s;
    for (uint64_t unit; (unit = Le(2)) != 0;) s += char16_t(unit);
    return s;
  }

 private:
  uint8_t Byte() { return at_ < b_.size() ? b_[at_++] : (at_++, 0); }
  const std::vector<uint8_t>& b_;
  size_t at_;
};

// UTF-16LE bytes of an ASCII text, as the CS fields of wide texts hold them.
std::string Wide(const std::string& ascii) {
  std::string s;
  for (char c : ascii) s += std::string{c, '\0'};
  return s;
}

TEST(GoldenConfig, StreamHoldsTheProjectsValuesInFieldOrder) {
  const std::vector<uint8_t> g = GoldenStream();
  ASSERT_GT(g.size(), 100u);
  Cursor in(g);
  in.Le(8);                                     // ProductFlags, low and high word
  EXPECT_EQ(in.Le(1), 1u);                      // RunMode: automatic
  EXPECT_EQ(in.CS(), Wide("Golden Taskbar"));   // TaskbarText
  EXPECT_EQ(in.CS(), Wide("Golden Title"));     // DisplayTitle
  EXPECT_EQ(in.F64(), 1.5);                     // TitleSize
  EXPECT_EQ(in.Le(4), 10u);                     // DialogPosition: top (8) right (2)
  EXPECT_EQ(in.Le(2), 1234u);                   // StatusDelay
  EXPECT_EQ(in.Le(1), 1u);                      // ShortcutMode: all users
  for (uint64_t part : {2023, 4, 5, 6, 7, 8}) EXPECT_EQ(in.Le(4), part);  // UninstallerDate
  EXPECT_EQ(in.CS(), Wide("Golden Ltd"));       // Publisher
  EXPECT_EQ(in.CS(), Wide("Golden Product"));   // DisplayName
  EXPECT_EQ(in.CS(), Wide("Golden description"));
  EXPECT_EQ(in.Le(1), 2u);                      // Bitness: 32-bit
  EXPECT_EQ(in.Le(1), 1u);                      // SharedFolderBase: application data
  EXPECT_EQ(in.CS(), Wide("Golden\\Shared"));   // SharedPath
  EXPECT_EQ(in.CS(), "");                       // SharedSubfolder
  EXPECT_EQ(in.Z16(), u"Golden Menu");          // ProductStartMenu
  EXPECT_EQ(in.CS(), "1.2.3");                  // DisplayVersion, 8-bit
  EXPECT_EQ(in.Z16(), u"Golden\\Product");      // DefaultInstallDir

  // The end: two language names, then the table row by row, each row's
  // texts in language order, then the end marker.
  const std::string bytes(g.begin(), g.end());
  const std::string names = Wide("English") + std::string(2, '\0') + Wide("Deutsch") + std::string(2, '\0');
  const size_t at = bytes.find(names);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(at, 5u);
  Cursor counts(g, at - 5);
  EXPECT_EQ(counts.Le(1), 2u);                  // LanguageCount
  const uint64_t strings = counts.Le(4);        // StringCount
  EXPECT_GT(strings, 13u);
  Cursor rows(g, at + names.size());
  for (uint64_t id = 0; id < strings; ++id) {
    const std::u16string english = rows.Z16();
    const std::u16string german = rows.Z16();
    if (id == 13) {
      EXPECT_NE(english.find(u"Error code: %d"), std::u16string::npos);
      EXPECT_EQ(german, u"Besch\u00e4digt, Code %d");
    } else {
      EXPECT_EQ(german, english) << "string " << id;  // German starts from the English texts
    }
  }
  EXPECT_EQ(rows.Le(4), 0xD3E82B97u);           // end marker
  EXPECT_EQ(rows.at(), g.size());
}

}  // namespace
}  // namespace tbuild
