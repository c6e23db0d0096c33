/*
 * Reads a TOML project and turns it into a Project, or into a BuildError with a position where one
 * is known. Defaults go in first, then each section parser takes its part from one shared
 * top-level reader and writes into the same Project. Section parsers report faults by throwing
 * ProjectFault, which is caught here and returned as an ordinary error, so a partly filled Project
 * is not handed out.
 */
#include "builder/project_parser.h"

#include <fstream>
#include <iterator>

#include "builder/product_options.h"
#include "builder/project_sections.h"
#include "builder/toml_access.h"

namespace tbuild {
namespace fs = std::filesystem;
namespace {

// Bits are added with OR, so options sharing a word keep each other's defaults. This must run
// before the section parsers, whose values would otherwise be overwritten.
void ApplyDefaults(Project& p) {
  auto& c = p.config;
  for (const auto& o : ProductOptions()) {
    if (!o.byDefault) continue;
    if (o.word == FlagWord::Low) c.ProductFlagsLow |= o.bit;
    if (o.word == FlagWord::High) c.ProductFlagsHigh |= o.bit;
    if (o.word == FlagWord::Flags2) p.productFlags2 |= o.bit;
  }
  c.DialogPosition = 27;  // centred
  c.UninstallerName = "uninstall.exe";
  c.PageStyles.fill(1);
  c.BitmapSize = 100;
}

// Raw flag words replace everything the named options and settings chose.
void ParseRawSection(TableReader& top, Project& p) {
  // A word is replaced only if its key is given. ParseProjectText runs this after the named
  // options for that reason.
  auto raw = top.Table("raw");
  if (!raw) return;
  if (auto v = raw->Integer("product_flags", 0, 0xFFFFFFFFll)) p.config.ProductFlagsLow = uint32_t(*v);
  if (auto v = raw->Integer("product_flags_high", 0, 0xFFFFFFFFll)) p.config.ProductFlagsHigh = uint32_t(*v);
  if (auto v = raw->Integer("product_flags2", 0, 0xFFFFFFFFll)) p.productFlags2 = uint32_t(*v);
  raw->Done();
}

}  // namespace

std::string WindowsLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    // "\r\n" is consumed as a pair, so converting a text twice changes nothing. A lone "\r" or
    // "\n" also becomes one "\r\n".
    if (ch == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (ch == '\n') {
      out += "\r\n";
    } else {
      out += ch;
    }
  }
  return out;
}

Result<Project> ParseProjectText(std::string_view text, const fs::path& path) {
  Project p;
  p.path = path;
  p.baseDir = fs::absolute(path).parent_path();
  // The context points at p.inputs, so p must stay in place while the readers are in use.
  ParseContext context{path.string(), p.baseDir, &p.inputs};
  toml::table root;
  try {
    root = toml::parse(text, path.string());
  } catch (const toml::parse_error& e) {
    const auto& b = e.source().begin;
    return BuildError{std::string(e.description()), path.string(), int(b.line), int(b.column)};
  }
  try {
    TableReader top(root, context, "");
    ApplyDefaults(p);
    ParseProductSection(top, p);
    ParseWizardSection(top, p);
    ParseBackgroundSection(top, p);
    ParseBatchesSection(top, p);
    ParseUrlsSection(top, p);
    ParseRegistrySection(top, p);
    ParseListSections(top, p);
    ParseFileSets(top, p);
    ParseLanguages(top, p);
    ParseBuildSection(top, p);
    ParseSigningSection(top, p);
    ParseOptionsSection(top, p);
    ParseRawSection(top, p);
    top.Done();
  } catch (const ProjectFault& fault) {
    return fault.error;
  }
  return p;
}

Result<Project> ParseProjectFile(const fs::path& path) {
  // Binary mode hands the bytes to the TOML parser without line-break translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return BuildError{"cannot read the project file", path.string()};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseProjectText(text, path);
}

}  // namespace tbuild
