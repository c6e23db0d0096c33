// Writes a small seed corpus for the fuzz targets: make_seeds <config dir> <archive dir>.
#include <cstdio>
#include <string>
#include <vector>

#include "format/archive.h"
#include "format/config_block.h"
#include "format/config_writer.h"
#include "format/payload_header.h"
#include "format/stream_writer.h"

namespace {

// The first byte goes in front because the configuration target takes it off as a selector and
// reads the rest as its input. fopen creates no folders, so both directories must exist
// beforehand.
void Save(const std::string& path, uint8_t first, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputc(first, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

tformat::InstallerConfig SampleConfig() {
  tformat::InstallerConfig c;
  c.ProductFlagsLow = 0x10025;
  c.DisplayName = u"Hello";
  c.DisplayVersion = "1.0";
  c.LicenseTexts = {"{\\rtf1 x}"};
  c.CopyrightPos = 1;
  c.CopyrightText = u"(c)";
  c.FileDeletions = {{"*.tmp", 0, "", 4}};
  c.FileAssociations = {{0, ".hel", "Hello", "", "open", "", "hello.exe", u"", ""}};
  c.Shortcuts = {{u"hello.exe", u"Hello", "", u"", "", 1, 1, 0, "", 0, 0}};
  c.UninstallValues = {{"HelpLink", 1, "x"}};
  c.AutoCloseRules = {{"C", "T", "P", 0, 1}};
  c.LanguageNames = {u"English", u"Deutsch"};
  c.StringTable = tformat::TextTable::FromRows({{u"a\nb", u"c"}, {u"<product>", u"d"}});
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string configDir = argv[1], archiveDir = argv[2];

  std::vector<uint8_t> stream;
  tformat::WriteConfiguration(SampleConfig(), stream);
  // Bit 0 clear makes the target read a bare stream, and bit 1 clear leaves the adjustments off;
  // the 2 of the next seed turns them and silent mode on for the same bytes.
  Save(configDir + "/stream", 0, stream);
  Save(configDir + "/stream-adjusted", 2, stream);

  tformat::EncodedConfigBlock block;
  tformat::EncodeConfigBlock(stream, std::nullopt, block);
  tformat::PayloadHeader header;
  // The target finds the block through this header and passes its checksum on as the expected one,
  // so both fields must match the block appended below.
  header.ConfigSize = uint32_t(block.stored.size());
  header.ConfigChecksum = block.checksum;
  std::vector<uint8_t> section = tformat::SerializePayloadHeader(header);
  section.insert(section.end(), block.stored.begin(), block.stored.end());
  Save(configDir + "/section", 1, section);

  // Bits 0 and 1 select the encoding: mode 3 sets the first flag and passes the cipher. Bits 2 and
  // 3 change only the leading byte and the file name here.
  for (uint8_t mode = 0; mode < 16; ++mode) {
    tformat::Blowfish cipher;
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cipher.SetPayloadKey(std::span<const uint8_t, 8>(key));
    tformat::ArchiveWriter writer(64);
    std::vector<uint8_t> input = {mode, 3};
    tformat::StreamWriter w(input);
    const std::vector<uint8_t> data(100, 'd');
    for (int i = 0; i < 3; ++i) {
      tformat::InstallFile r;
      r.Name = "file" + std::to_string(i);
      // A package record stores its user-interface level, a shortcut flag its icon.
      r.Kind = uint32_t(i == 2 ? tformat::FileKind::kPackage : tformat::FileKind::kProduct);
      r.Flags = i == 1 ? tformat::kRecordDesktopShortcut : 0;
      // The records carry 0, 40 and 80 bytes, so one is empty and the 100-byte buffer suffices.
      r.Data = std::span(data).first(size_t(i) * 40);
      w.I32(writer.Add(r));
    }
    const tformat::ArchiveEncoding enc{(mode & 1) != 0, (mode & 2) ? &cipher : nullptr};
    std::vector<uint8_t> archive;
    tformat::EncodeArchiveBlocks(writer.Finish(), enc, archive);
    input.insert(input.end(), archive.begin(), archive.end());
    // The mode byte is passed as the first byte, so the copy starts after it.
    Save(archiveDir + "/mode" + std::to_string(mode), input[0], {input.begin() + 1, input.end()});
  }
  return 0;
}
