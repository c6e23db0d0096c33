/*
 * Builds a setup executable from a stub and a project by adding one section that holds the payload
 * header, the configuration block, the archive of the files and zero padding. BuildSetupFile
 * checks the inputs, opens the output and has AssembleSetup produce the parts, which it then
 * writes in file order. The archive normally goes straight to the output while it is made, so the
 * configuration must be encoded first to know where the archive starts. With ArchiveFromFile the
 * order turns round: the configuration is padded to fit the archive's size, and everything stays
 * in memory until the end.
 */
#include "builder/setup_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "builder/aligned_config_block.h"
#include "builder/file_collector.h"
#include "builder/output_checks.h"
#include "builder/output_file.h"
#include "builder/pe_writer.h"
#include "builder/picture_resources.h"
#include "format/archive.h"
#include "format/checksum.h"
#include "format/config_block.h"
#include "format/config_writer.h"
#include "format/payload_header.h"
#include "format/pe_image.h"

namespace tbuild {
namespace {


// Large products report progress; small ones stay quiet.
constexpr uint64_t kProgressThreshold = 64ull << 20;

// Serializes the configuration and compresses it in one of two ways. The header must already hold
// its block table and cipher key, because its length and key are used here; archiveSize and
// alignment matter only with ArchiveFromFile.
Result<tformat::EncodedConfigBlock> EncodeConfig(const Project& project,
                                                 const tformat::InstallerConfig& config,
                                                 const tformat::PayloadHeader& header,
                                                 uint64_t archiveSize, uint32_t alignment) {
  std::vector<uint8_t> stream;
  auto written = tformat::WriteConfiguration(config, stream);
  if (!written) {
    return BuildError{"configuration field " + std::to_string(written.field) + " (" +
                          written.name + ") cannot be stored: " + written.reason,
                      project.path.string()};
  }
  tformat::EncodedConfigBlock block;
  int level = 9;
  if (config.ArchiveFromFile) {
    // This way takes no cipher key, which fits the rule in CheckStubAndSettings that a key and
    // ArchiveFromFile exclude each other.
    if (!EncodeAlignedConfigBlock(stream, header.Length(), archiveSize, alignment, level, block)) {
      return BuildError{"cannot size the configuration block to the section alignment"};
    }
  } else {
    tformat::DeflateOptions options;
    options.level = level;
    if (!tformat::EncodeConfigBlock(stream, header.CipherKey, block, options)) {
      return BuildError{"compressing the configuration failed"};
    }
  }
  if (block.stored.empty() || block.stored.size() > tformat::kMaxConfigSize) {
    return BuildError{"the configuration block is " + std::to_string(block.stored.size()) +
                          " bytes; at most 52428799 fit (large files belong into [[files]])",
                      project.path.string()};
  }
  return block;
}

// Prints only when a new step of five percent is reached: after 5, a 7 is skipped (both give 1
// when divided by 5) and 10 is shown. The start value -1 divides to 0, so the first line appears
// at 5 percent or later. The static makes this one counter for the whole process.
void ShowProgress(uint64_t done, uint64_t total) {
  static int shown = -1;
  int percent = total ? int(done * 100 / total) : 100;
  if (percent / 5 == shown / 5 && percent != 100) return;
  shown = percent;
  std::fprintf(stderr, "\rtessarine-build: packing %3d%% (%llu of %llu MB)", percent,
               static_cast<unsigned long long>(done >> 20),
               static_cast<unsigned long long>(total >> 20));
  if (percent == 100) std::fputc('\n', stderr);
}

// What makes assembling fail before any archive data is made.
Status CheckStubAndSettings(const Project& project, const std::vector<uint8_t>& stub,
                            const std::string& stubName) {
  auto layout = ParsePe(stub);
  if (!layout) return BuildError{layout.error().message, stubName};
  // The plan is made only to see whether the section can be added; AssembleSetup makes its own.
  // That function also repeats this whole check, since replacing pictures may have changed the
  // stub after BuildSetupFile tested it.
  auto plan = PlanSection(stub, tformat::kSetupSectionName, stubName);
  if (!plan) return plan.error();
  if (project.config.ArchiveFromFile && project.build.cipherKey) {
    return BuildError{"archive_from_file cannot be combined with a cipher key",
                      project.path.string()};
  }
  return Ok();
}

}  // namespace

// Puts the parts together in the order in which BuildSetupFile lays them out in the file, with the
// padding as zeros at the end.
std::vector<uint8_t> SetupParts::Join() const {
  std::vector<uint8_t> out;
  out.reserve(size_t(Size()));
  for (const auto* part : {&prefix, &header, &config}) out.insert(out.end(), part->begin(), part->end());
  for (const auto& block : archive) out.insert(out.end(), block.begin(), block.end());
  out.resize(out.size() + size_t(padding), 0);
  return out;
}

// Works on a copy, so the project keeps the flags it was given. Both bits are set or cleared to
// match the build settings, so the flags cannot contradict how the archive and checksum are really
// made.
tformat::InstallerConfig EffectiveConfig(const Project& project) {
  tformat::InstallerConfig c = project.config;
  const auto& b = project.build;
  c.ProductFlagsLow = b.compression.enabled ? c.ProductFlagsLow | tformat::kLowCompressedBlocks
                                            : c.ProductFlagsLow & ~tformat::kLowCompressedBlocks;
  c.ProductFlagsHigh = b.imageChecksum ? c.ProductFlagsHigh | tformat::kHighVerifyImage
                                       : c.ProductFlagsHigh & ~tformat::kHighVerifyImage;
  return c;
}

uint32_t EffectiveFlags2(const Project& project) {
  uint32_t f = project.productFlags2;
  f = project.build.cipherKey ? f | tformat::kFlags2Enciphered : f & ~tformat::kFlags2Enciphered;
  f = project.build.uninstallerImage ? f | tformat::kFlags2UninstallerImage
                                     : f & ~tformat::kFlags2UninstallerImage;
  return f;
}

Result<SetupParts> AssembleSetup(const Project& project, std::vector<uint8_t> stub,
                                 const std::string& stubName, const AssembleOptions& options) {
  auto files = CollectFiles(project);
  if (!files) return files.error();
  return AssembleSetup(project, *files, std::move(stub), stubName, options);
}

Result<SetupParts> AssembleSetup(const Project& project, const std::vector<CollectedFile>& files,
                                 std::vector<uint8_t> stub, const std::string& stubName,
                                 const AssembleOptions& options) {
  // Pictures come first because they change the stub; the layout and the section plan taken below
  // must describe the image as it will be written.
  if (auto s = ReplacePictureResources(stub, project.pictures, stubName); !s) return s.error();
  if (auto s = CheckStubAndSettings(project, stub, stubName); !s) return s.error();
  auto layout = ParsePe(stub);
  auto plan = PlanSection(stub, tformat::kSetupSectionName, stubName);
  const auto config = EffectiveConfig(project);

  tformat::PayloadHeader header;
  header.ProductFlags2 = EffectiveFlags2(project);
  header.CipherKey = project.build.cipherKey;
  for (const auto& f : files) header.BlockTable.push_back(int32_t(f.size));

  // The configuration does not depend on the archive unless it is padded to
  // end the file; then it follows the archive.
  std::optional<tformat::EncodedConfigBlock> block;
  // Keeps the block and enters its size and checksum in the header. It runs once per build: before
  // the archive when streaming, otherwise after it, when the archive's size is known.
  auto encode = [&](uint64_t archiveSize) -> Status {
    auto encoded = EncodeConfig(project, config, header, archiveSize, layout->sectionAlignment);
    if (!encoded) return encoded.error();
    block = std::move(*encoded);
    header.ConfigSize = uint32_t(block->stored.size());
    header.ConfigChecksum = block->checksum;
    return Ok();
  };
  BlockSink sink;
  bool streamed = options.stream && !config.ArchiveFromFile;
  if (streamed) {
    // The archive size is not known yet, and 0 does no harm: streaming excludes ArchiveFromFile,
    // the only case in which EncodeConfig uses the size.
    if (auto s = encode(0); !s) return s.error();
    // The archive's place in the file: with a section at 1024, a header of 200 bytes and a
    // configuration of 300 it starts at 1524. Header fields filled in later must not change the
    // header's length, or the archive would already lie in the wrong place.
    uint64_t offset = plan->placement.pointerToRawData + header.Length() + header.ConfigSize;
    if (auto s = options.stream->Begin(offset); !s) return s.error();
    sink = [&](std::vector<uint8_t>& b) { return options.stream->Block(b); };
  }

  // Declared outside the condition because settings keeps a pointer to it, which must stay valid
  // while BuildArchive runs.
  tformat::Blowfish cipher;
  ArchiveSettings settings;
  settings.blockSize = project.build.blockSize;
  settings.compression = project.build.compression;
  settings.threads = options.threads;
  if (project.build.cipherKey) {
    cipher.SetPayloadKey(*project.build.cipherKey);
    settings.cipher = &cipher;
  }
  auto archive = BuildArchive(files, settings, options.progress, sink);
  if (!archive) return archive.error();
  header.ArchiveSize = int32_t(archive->size);
  header.ArchiveChecksum = archive->checksum;
  if (!block) {
    if (auto s = encode(archive->size); !s) return s.error();
  }
  uint64_t payload = header.Length() + uint64_t(header.ConfigSize) + archive->size;
  // The header stores the sizes as signed 32-bit numbers. The sum is formed in 64 bits so that it
  // cannot wrap, and an archive too large for the cast above is turned away here before the header
  // is used.
  if (payload > 0x7FFFFFFFu) return BuildError{"the payload exceeds 2 GiB"};
  header.PayloadSize = int32_t(payload);

  uint32_t rawSize = AlignedSectionSize(*layout, payload);
  // The padded configuration should make the payload fill the section exactly. Any padding would
  // come after the archive, which must be the last thing in the file in this mode.
  if (config.ArchiveFromFile && rawSize != payload) {
    return BuildError{"internal: the payload does not fill its section"};
  }
  auto added = AddSection(stub, tformat::kSetupSectionName, rawSize, stubName);
  if (!added) return added.error();
  // A streamed archive has already been written at the offset worked out from the plan, so the
  // section has to land exactly there.
  if (added->pointerToRawData != plan->placement.pointerToRawData) {
    return BuildError{"internal: the section moved"};
  }
  // The prefix is final now: the image checksum covers the new section header.
  if (config.ProductFlagsHigh & tformat::kHighVerifyImage) {
    header.ImageChecksum = tformat::ImageChecksum(stub, uint16_t(layout->peOffset));
  }
  SetupParts parts;
  parts.prefix = std::move(stub);
  parts.header = tformat::SerializePayloadHeader(header);
  parts.config = std::move(block->stored);
  parts.archive = std::move(archive->blocks);
  parts.archiveSize = archive->size;
  parts.archiveStreamed = streamed;
  parts.padding = rawSize - payload;
  parts.fileCount = files.size();
  parts.inputBytes = archive->inputBytes;
  return parts;
}

namespace {

// Streams the archive into the output file at its final place; the bytes in
// front of it are written as zeros first and overwritten at the end.
class FileArchiveStream : public ArchiveStream {
 public:
  explicit FileArchiveStream(OutputFile& out) : out_(out) {}
  Status Begin(uint64_t fileOffset) override { return out_.WriteZeros(fileOffset); }
  Status Block(std::vector<uint8_t>& block) override { return out_.Write(block); }

 private:
  OutputFile& out_;
};

}  // namespace

Result<SetupParts> BuildSetupFile(const Project& project, const BuildOptions& options) {
  std::ifstream in(options.stub, std::ios::binary);
  if (!in) return BuildError{"cannot read the stub executable", options.stub.string()};
  std::vector<uint8_t> stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Everything the project asks for is checked before the output is created.
  auto files = CollectFiles(project);
  if (!files) return files.error();
  if (auto s = CheckStubAndSettings(project, stub, options.stub.string()); !s) return s.error();
  if (auto s = CheckOutputPath(project, *files, options.stub, options.output); !s) return s.error();
  OutputFile out(options.output);
  if (auto s = out.Open(); !s) return s.error();
  FileArchiveStream stream(out);
  AssembleOptions assemble;
  // 0 threads means one per hardware thread. hardware_concurrency may itself return 0 when the
  // number is unknown, hence the lower bound of 1.
  assemble.threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  assemble.stream = &stream;
  if (options.progress || options.onProgress) {
    // The console line appears only for totals of 64 MiB and more, while onProgress is told about
    // every step.
    assemble.progress = [&options](uint64_t done, uint64_t total) {
      if (options.progress && total >= kProgressThreshold) ShowProgress(done, total);
      if (options.onProgress) options.onProgress(done, total);
    };
  }
  auto parts = AssembleSetup(project, *files, std::move(stub), options.stub.string(), assemble);
  if (!parts) return parts.error();
  Status s = Ok();
  // After streaming, the file position is at the end of the archive, so the padding goes there
  // first. Then the writer returns to the start, and prefix, header and configuration replace the
  // zeros; together they are exactly as long as the offset given to Begin.
  if (parts->archiveStreamed) {
    s = out.WriteZeros(parts->padding);
    if (s) s = out.Rewind();
  }
  for (const auto* part : {&parts->prefix, &parts->header, &parts->config}) {
    if (s) s = out.Write(*part);
  }
  if (!parts->archiveStreamed) {
    for (const auto& block : parts->archive) {
      if (s) s = out.Write(block);
    }
    if (s) s = out.WriteZeros(parts->padding);
  }
  // Commit is reached only if every write before it succeeded, because s keeps the first error and
  // each later step is skipped.
  if (s) s = out.Commit();
  if (!s) return s.error();
  return parts;
}

}  // namespace tbuild
