/*
 * Decodes a setup image from the outside in and prints each layer: the .setup section, the payload
 * header, the configuration fields and the file records. Each layer is located or checked with
 * values from the earlier ones, so decoding ends at the first fault with its reason and code, and
 * whatever was printed before stays. The header printout waits until the configuration has been
 * tried, because a configuration flag decides whether the image checksum is compared. The archive
 * comes last, since the configuration says where it lies and whether its blocks are compressed.
 */
#include "builder/inspect.h"

#include <cstdio>
#include <vector>

#include "builder/text_encoding.h"
#include "format/archive.h"
#include "format/checksum.h"
#include "format/config_block.h"
#include "format/config_fields.h"
#include "format/config_reader.h"
#include "format/payload_header.h"
#include "format/pe_image.h"

namespace tbuild {
namespace {

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// A value of 250 bytes prints its first 100 and "... (250 characters)"; one of exactly 100 is
// printed whole.
std::string Shorten(const std::string& text, bool full) {
  constexpr size_t kMax = 100;
  if (full || text.size() <= kMax) return text;
  return text.substr(0, kMax) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string DateText(const tformat::StoredDate& d) {
  // Month 0 stands for a record without a date.
  if (d.Month == 0) return "-";
  char text[40];
  // A negative hour marks a date stored without a time of day.
  if (d.Hour < 0) std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  else std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second);
  return text;
}

// Hands the code back so that a caller can report and return in one statement.
int Stop(std::ostream& out, int code, const std::string& what) {
  out << "stopped: " << what << " (corruption " << code << ")\n";
  return code;
}

// `config` is null when the configuration could not be decoded; the image checksum is then printed
// without any verdict, since the flag that asks for the check is unknown.
void PrintHeader(std::ostream& out, const tformat::PayloadHeader& h, std::span<const uint8_t> file,
                 const tformat::SetupLookup& lookup, const tformat::InstallerConfig* config) {
  out << "payload header:\n"
      << "  version            " << h.Version << "\n"
      << "  ProductFlags2      " << Hex(h.ProductFlags2) << "\n"
      << "  configuration      " << h.ConfigSize << " bytes, checksum " << Hex(h.ConfigChecksum) << "\n"
      << "  image checksum     " << Hex(h.ImageChecksum);
  if (config && (config->ProductFlagsHigh & tformat::kHighVerifyImage)) {
    // The checksum covers only the bytes in front of the section's raw data, limited to the file's
    // length so that subspan stays in range.
    size_t end = std::min<size_t>(lookup.Section().PointerToRawData, file.size());
    bool ok = tformat::ImageChecksum(file.subspan(0, end), lookup.layout.PeOffset) == h.ImageChecksum;
    out << (ok ? " (verified)" : " (MISMATCH)");
  } else if (config) {
    out << " (not checked: ProductFlags high 0x1 clear)";
  }
  out << "\n  payload size       " << h.PayloadSize << "\n"
      << "  file records       " << h.BlockTable.size() << "\n"
      << "  archive            " << h.ArchiveSize << " bytes, checksum " << Hex(h.ArchiveChecksum) << "\n"
      << "  cipher             " << (h.CipherKey ? "Blowfish (key in header)" : "none (masked)") << "\n";
}

int PrintFiles(std::ostream& out, std::span<const uint8_t> archive, const tformat::PayloadHeader& h,
               const tformat::InstallerConfig& config) {
  // Compared over the whole archive before any record is read, so damage is reported as such and
  // not as an odd record.
  if (tformat::ConfigChecksum(archive.data(), archive.size()) != h.ArchiveChecksum) {
    return Stop(out, 55, "archive checksum mismatch");
  }
  // Declared outside the condition because the encoding keeps a pointer to it while the reader
  // works.
  tformat::Blowfish cipher;
  tformat::ArchiveEncoding encoding;
  encoding.compressed = (config.ProductFlagsLow & tformat::kLowCompressedBlocks) != 0;
  if (h.CipherKey) {
    cipher.SetPayloadKey(*h.CipherKey);
    encoding.cipher = &cipher;
  }
  tformat::ArchiveReader reader(archive, h.BlockTable, encoding);
  out << "files (" << reader.RecordCount() << "):\n"
      << "  #     kind flags      attributes size        date                 name -> destination\n";
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    tformat::InstallFile r;
    if (int code = reader.Next(r)) return Stop(out, code, "file record " + std::to_string(i));
    char line[160];
    // The buffer takes only the fixed-width columns. Name and destination go straight to the
    // stream, so their length does not matter here.
    std::snprintf(line, sizeof line, "  %-5zu %-4u 0x%08X %-10s %-11zu %-20s ", i, r.Kind, r.Flags,
                  r.Attributes == 0xFFFFFFFFu ? "-" : Hex(r.Attributes).c_str(), r.Data.size(),
                  DateText(r.Date).c_str());
    out << line << NarrowPathToUtf8(r.Name);
    if (!r.Destination.empty()) out << " -> " << Utf16ToUtf8(r.Destination);
    out << "\n";
  }
  // Asked only once every record has been read; a fault found here belongs to no single record.
  if (int code = reader.Finish()) return Stop(out, code, "after the last record");
  return 0;
}

}  // namespace

int InspectSetup(std::span<const uint8_t> file, const std::string& name, std::ostream& out,
                 const InspectOptions& options) {
  out << "file: " << name << " (" << file.size() << " bytes)\n";
  auto lookup = tformat::FindSetupSection(file);
  if (lookup.status == tformat::SetupLookupStatus::Missing) {
    out << "no .setup section: not a setup (or an uninstaller image)\n";
    return 1;
  }
  if (lookup.status == tformat::SetupLookupStatus::Corrupt) {
    return Stop(out, lookup.corruption, "PE headers");
  }
  const auto& s = lookup.Section();
  out << "section .setup: file offset " << Hex(s.PointerToRawData) << ", raw size " << s.SizeOfRawData
      << ", virtual address " << Hex(s.VirtualAddress) << ", sections " << lookup.layout.NumberOfSections << "\n";
  // Must come before subspan, which needs an offset within the file. The length is then limited
  // too: offset 0x400 and raw size 0x2000 in a file of 0x1000 bytes leave 0xC00.
  if (s.PointerToRawData >= file.size()) return Stop(out, 10, "section data beyond the end of the file");
  auto section = file.subspan(s.PointerToRawData,
                              std::min<size_t>(s.SizeOfRawData, file.size() - s.PointerToRawData));
  auto parsed = tformat::ParsePayloadHeader(section);
  // Another payload version is not corruption, so it returns the plain 1 without a "stopped" line.
  if (parsed.status == tformat::HeaderStatus::VersionMismatch) {
    out << "payload version " << parsed.header.Version << " differs from this builder's "
        << tformat::kPayloadVersion << "\n";
    return 1;
  }
  if (parsed.status == tformat::HeaderStatus::Corrupt) return Stop(out, parsed.corruption, "payload header");
  const auto& h = parsed.header;

  std::vector<uint8_t> stream;
  if (int code = tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(section, h), h, stream)) {
    // The header was decoded by now, so it is still shown although the block behind it was not.
    PrintHeader(out, h, file, lookup, nullptr);
    return Stop(out, code, "configuration block");
  }
  tformat::InstallerConfig config;
  tformat::ConfigReadOptions read;
  read.applyAdjustments = false;
  read.expectedChecksum = h.ConfigChecksum;
  int code = tformat::ReadConfiguration(stream, config, read);
  // Printed before the code is tested, so a bad stream still shows the header; null keeps a partly
  // read configuration from deciding about the checksum.
  PrintHeader(out, h, file, lookup, code ? nullptr : &config);
  if (code) return Stop(out, code, "configuration stream");
  out << "configuration (" << stream.size() << " bytes inflated):\n";
  for (const auto& f : tformat::ListConfigFields(config)) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d", f.number);
    std::string text = Shorten(f.text, options.fullValues);
    // Whoever is handed a setup to look at is not necessarily meant to learn its password.
    if (f.name == "Password" && !options.showPassword)
      text = config.Password.empty() ? "(none)" : "(set; --show-password prints it)";
    // Parses the field's own decimal text, not the shortened copy: "16" is shown as "16
    // (0x00000010)".
    if (f.name.starts_with("ProductFlags")) text += " (" + Hex(uint32_t(std::stoul(f.text))) + ")";
    out << "  [" << number << "] " << f.name << " = " << text << "\n";
  }

  std::span<const uint8_t> archive;
  // With ArchiveFromFile the archive runs from its offset to the end of the file and may pass the
  // section's raw size; otherwise it ends within the section.
  if (config.ArchiveFromFile) {
    size_t from = size_t(s.PointerToRawData) + h.ArchiveOffset();
    archive = from <= file.size() ? file.subspan(from) : std::span<const uint8_t>();
  } else {
    size_t from = h.ArchiveOffset();
    // PayloadSize is raised to at least 0 first, as a negative value would turn into a huge
    // size_t. With archive offset 0x200, payload size 0x900 and a section of 0x800 bytes, 0x600
    // bytes remain.
    size_t to = std::min<size_t>(size_t(std::max(h.PayloadSize, 0)), section.size());
    archive = from <= to ? section.subspan(from, to - from) : std::span<const uint8_t>();
  }
  // An offset out of range gave an empty span above, which is caught here unless the header's size
  // is 0 as well.
  if (archive.size() != size_t(h.ArchiveSize)) return Stop(out, 46, "archive length differs from the header");
  return PrintFiles(out, archive, h, config);
}

}  // namespace tbuild
