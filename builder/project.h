// A parsed project: the configuration record ready to be written, the file
// sets to put into the archive and the build settings.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/block_compressor.h"
#include "builder/picture_resources.h"
#include "builder/signing.h"
#include "format/config_record.h"

namespace tbuild {

// Where a value came from, for errors found after parsing.
struct SourcePosition {
  std::string file;
  int line = 0;
  int column = 0;
};

// One [[files]] entry: a glob over a source folder and what every match becomes.
struct FileSet {
  SourcePosition where;
  std::filesystem::path sourceRoot;
  std::vector<std::string> include;  // glob patterns, "/" separated
  std::vector<SourcePosition> includeWhere;  // one per pattern
  std::vector<std::string> exclude;
  std::string into;     // folder prefix of the record names, "\" separated
  bool flatten = false;  // names without the source folders
  bool allowEmpty = false;
  std::u16string destination;
  uint32_t kind = 0;
  uint32_t flags = 0;  // shortcut, overwrite mode, permanent, ... bits
  std::string title;   // UTF-8
  std::string icon;    // narrow path form
  std::string parameters;
  std::string folder;
  uint32_t uiLevel = 0;
  // Attributes: read-only from the source's mode bits unless given.
  std::optional<bool> readOnly;
  bool hidden = false;
  bool system = false;
  bool archive = false;
  bool noAttributes = false;  // store "none" (0xFFFFFFFF)
};

// A file the project reads into the configuration (licence, icon, batch, ...).
struct ProjectInput {
  std::filesystem::path path;
  SourcePosition where;
};

struct BuildSettings {
  uint32_t blockSize = 1u << 20;
  CompressionSettings compression;
  std::optional<std::array<uint8_t, 8>> cipherKey;
  bool imageChecksum = false;
  bool uninstallerImage = true;
};

struct Project {
  std::filesystem::path path;     // the project file
  std::filesystem::path baseDir;  // relative paths start here
  tformat::InstallerConfig config;
  uint32_t productFlags2 = 0;  // goes into the payload header
  std::vector<FileSet> files;
  std::vector<ProjectInput> inputs;
  BuildSettings build;
  std::optional<SigningSettings> signing;  // [signing]: run on the finished setup
  std::vector<PictureReplacement> pictures;  // the engine's pictures the project replaces
};

}  // namespace tbuild
