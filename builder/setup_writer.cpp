#include "builder/setup_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "builder/aligned_config_block.h"
#include "builder/file_collector.h"
#include "builder/output_file.h"
#include "builder/pe_writer.h"
#include "format/archive.h"
#include "format/checksum.h"
#include "format/config_block.h"
#include "format/config_writer.h"
#include "format/payload_header.h"
#include "format/pe_image.h"

namespace tbuild {
namespace {

constexpr uint32_t kHighImageChecksum = 0x1;

// Large products report progress; small ones stay quiet.
constexpr uint64_t kProgressThreshold = 64ull << 20;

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

}  // namespace

std::vector<uint8_t> SetupParts::Join() const {
  std::vector<uint8_t> out;
  out.reserve(size_t(Size()));
  for (const auto* part : {&prefix, &header, &config, &archive}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  out.resize(out.size() + size_t(padding), 0);
  return out;
}

tformat::InstallerConfig EffectiveConfig(const Project& project) {
  tformat::InstallerConfig c = project.config;
  const auto& b = project.build;
  c.ProductFlagsLow = b.compression.enabled ? c.ProductFlagsLow | tformat::kLowCompressedBlocks
                                            : c.ProductFlagsLow & ~tformat::kLowCompressedBlocks;
  c.ProductFlagsHigh = b.imageChecksum ? c.ProductFlagsHigh | kHighImageChecksum
                                       : c.ProductFlagsHigh & ~kHighImageChecksum;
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
  auto layout = ParsePe(stub);
  if (!layout) return BuildError{layout.error().message, stubName};
  const auto config = EffectiveConfig(project);
  if (config.ArchiveFromFile && project.build.cipherKey) {
    return BuildError{"archive_from_file cannot be combined with a cipher key",
                      project.path.string()};
  }
  auto files = CollectFiles(project);
  if (!files) return files.error();

  tformat::Blowfish cipher;
  ArchiveSettings settings;
  settings.blockSize = project.build.blockSize;
  settings.compression = project.build.compression;
  settings.threads = options.threads;
  if (project.build.cipherKey) {
    cipher.SetPayloadKey(*project.build.cipherKey);
    settings.cipher = &cipher;
  }
  auto archive = BuildArchive(*files, settings, options.progress);
  if (!archive) return archive.error();

  tformat::PayloadHeader header;
  header.ProductFlags2 = EffectiveFlags2(project);
  header.BlockTable = archive->blockTable;
  header.CipherKey = project.build.cipherKey;
  header.ArchiveSize = int32_t(archive->bytes.size());
  header.ArchiveChecksum = tformat::ConfigChecksum(archive->bytes.data(), archive->bytes.size());
  auto block = EncodeConfig(project, config, header, archive->bytes.size(), layout->sectionAlignment);
  if (!block) return block.error();
  header.ConfigSize = uint32_t(block->stored.size());
  header.ConfigChecksum = block->checksum;
  uint64_t payload = header.Length() + uint64_t(header.ConfigSize) + archive->bytes.size();
  if (payload > 0x7FFFFFFFu) return BuildError{"the payload exceeds 2 GiB"};
  header.PayloadSize = int32_t(payload);

  uint32_t rawSize = AlignedSectionSize(*layout, payload);
  if (config.ArchiveFromFile && rawSize != payload) {
    return BuildError{"internal: the payload does not fill its section"};
  }
  auto added = AddSection(stub, tformat::kSetupSectionName, rawSize, stubName);
  if (!added) return added.error();
  // The prefix is final now: the image checksum covers the new section header.
  if (config.ProductFlagsHigh & kHighImageChecksum) {
    header.ImageChecksum = tformat::ImageChecksum(stub, uint16_t(layout->peOffset));
  }
  SetupParts parts;
  parts.prefix = std::move(stub);
  parts.header = tformat::SerializePayloadHeader(header);
  parts.config = std::move(block->stored);
  parts.archive = std::move(archive->bytes);
  parts.padding = rawSize - payload;
  parts.fileCount = files->size();
  parts.inputBytes = archive->inputBytes;
  return parts;
}

Result<SetupParts> BuildSetupFile(const Project& project, const BuildOptions& options) {
  std::ifstream in(options.stub, std::ios::binary);
  if (!in) return BuildError{"cannot read the stub executable", options.stub.string()};
  std::vector<uint8_t> stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AssembleOptions assemble;
  assemble.threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  if (options.progress) {
    assemble.progress = [](uint64_t done, uint64_t total) {
      if (total >= kProgressThreshold) ShowProgress(done, total);
    };
  }
  auto parts = AssembleSetup(project, std::move(stub), options.stub.string(), assemble);
  if (!parts) return parts.error();
  OutputFile out(options.output);
  Status s = out.Open();
  for (const auto* part : {&parts->prefix, &parts->header, &parts->config, &parts->archive}) {
    if (s) s = out.Write(*part);
  }
  if (s) s = out.WriteZeros(parts->padding);
  if (s) s = out.Commit();
  if (!s) return s.error();
  return parts;
}

}  // namespace tbuild
