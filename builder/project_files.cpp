// [[files]]: file sets given by glob patterns, and [[languages]].
#include <array>
#include <cstdlib>
#include <optional>

#include "builder/english_strings.h"
#include "builder/install_targets.h"
#include "builder/project_sections.h"
#include "builder/text_encoding.h"
#include "builder/windows_names.h"

namespace tbuild {
namespace {

using namespace std::string_view_literals;

constexpr uint32_t kFlagDesktop = 0x01;
constexpr uint32_t kFlagStartMenu = 0x02;
constexpr uint32_t kFlagPermanent = 0x20;
constexpr uint32_t kFlagUninstallFolder = 0x40;
constexpr uint32_t kFlagRemovePackage = 0x80;
constexpr uint32_t kKindPackage = 11;

std::string ZeroFree(TableReader& t, std::string_view key, std::string value) {
  if (value.find('\0') != std::string::npos) t.Fail(*t.Find(key), "text holds a NUL character");
  return value;
}

// Record names use "\" between folders, as the engine joins them to folders.
std::string BackslashPath(std::string_view path) {
  std::string out(path);
  for (char& ch : out) {
    if (ch == '/') ch = '\\';
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// "${NAME}" and "${NAME:-fallback}" from the environment, so a project can
// take files from a build folder chosen by the caller.
std::string ExpandEnvironment(TableReader& t, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t open = text.find("${", i);
    if (open == std::string::npos) {
      out += text.substr(i);
      break;
    }
    size_t close = text.find('}', open);
    if (close == std::string::npos) t.Fail(*t.Find("source"), "\"${\" without \"}\"");
    out += text.substr(i, open - i);
    std::string name = text.substr(open + 2, close - open - 2);
    std::optional<std::string> fallback;
    if (size_t dash = name.find(":-"); dash != std::string::npos) {
      fallback = name.substr(dash + 2);
      name.resize(dash);
    }
    const char* value = std::getenv(name.c_str());
    if (value && *value) out += value;
    else if (fallback) out += *fallback;
    else t.Fail(*t.Find("source"), "environment variable " + name + " is not set");
    i = close + 1;
  }
  return out;
}

// The position of a string value, or of each string of an array.
std::vector<SourcePosition> ElementPositions(TableReader& t, std::string_view key) {
  std::vector<SourcePosition> out;
  const toml::node* n = t.Find(key);
  if (const toml::array* a = n->as_array()) {
    for (const toml::node& element : *a) out.push_back(t.PositionOf(element));
  } else {
    out.push_back(t.PositionOf(*n));
  }
  return out;
}

// "into" as the record names start: folders between "/" or "\", each a name
// Windows takes. "." and ".." are applied here; a ".." above the folder the
// files go to is refused.
std::string IntoFolder(TableReader& t, const std::string& into) {
  const toml::node& at = *t.Find("into");
  PathComponents split = SplitPath(t.ToUtf16(at, into), u"/\\");
  if (split.climbs) t.Fail(at, "\"into\" = \"" + into + "\" leaves the folder the files are installed into");
  for (const auto& part : split.parts) {
    std::string fault = WindowsNameFault(part);
    if (!fault.empty()) t.Fail(at, "\"into\": \"" + Utf16ToUtf8(part) + "\" " + fault);
  }
  return split.changed ? Utf16ToUtf8(JoinComponents(split.parts)) : BackslashPath(into);
}

}  // namespace

void ParseFileSets(TableReader& top, Project& p) {
  for (auto& e : top.TableArray("files")) {
    FileSet f;
    f.where = e.Position();
    f.sourceRoot = e.Resolve(ExpandEnvironment(e, e.String("source").value_or(".")));
    f.include = e.StringList("include");
    if (f.include.empty()) e.FailHere("a [[files]] entry needs \"include\" patterns");
    f.includeWhere = ElementPositions(e, "include");
    f.exclude = e.StringList("exclude");
    if (auto v = e.String("into")) f.into = IntoFolder(e, *v);
    f.flatten = e.Bool("flatten").value_or(false);
    f.allowEmpty = e.Bool("allow_empty").value_or(false);
    if (auto v = e.Utf16("destination")) f.destination = *v;
    if (f.destination.find(u'\0') != std::u16string::npos) e.FailHere("destination holds a NUL character");
    if (!f.destination.empty()) {
      auto parsed = ParseExplicitDestination(f.destination);
      if (!parsed) e.Fail(*e.Find("destination"), parsed.error().message);
      f.destination = parsed->text;
    }
    static constexpr std::array kKinds = {"product"sv,  "shared"sv,     ""sv,
                                          ""sv,         "font"sv,       "startup"sv,
                                          "system"sv,   "com-server"sv, "type-library"sv,
                                          "newer-only"sv, "driver"sv,   "msi"sv,
                                          "control-panel"sv};
    f.kind = e.Choice("kind", kKinds, 12).value_or(0);
    static constexpr std::array kOverwrite = {"always"sv, "never"sv, "existing-only"sv,
                                              "missing-only"sv, "unless-newer"sv};
    f.flags |= e.Choice("overwrite", kOverwrite, 4).value_or(0) << 2;
    if (e.Bool("desktop_shortcut").value_or(false)) f.flags |= kFlagDesktop;
    if (e.Bool("start_menu_shortcut").value_or(false)) f.flags |= kFlagStartMenu;
    if (e.Bool("permanent").value_or(false)) f.flags |= kFlagPermanent;
    if (e.Bool("to_uninstall_folder").value_or(false)) f.flags |= kFlagUninstallFolder;
    if (e.Bool("remove_package_at_uninstall").value_or(false)) f.flags |= kFlagRemovePackage;
    if ((f.kind == 2 || f.kind == 3) && f.destination.empty() && !(f.flags & kFlagUninstallFolder)) {
      e.FailHere("kinds 2 and 3 need a destination or to_uninstall_folder");
    }
    f.title = ZeroFree(e, "title", e.String("title").value_or(""));
    e.ToUtf16(e.Raw(), f.title);
    f.icon = ZeroFree(e, "icon", e.NarrowPath("icon").value_or(""));
    f.parameters = ZeroFree(e, "parameters", e.NarrowPath("parameters").value_or(""));
    f.folder = ZeroFree(e, "folder", e.NarrowPath("folder").value_or(""));
    f.uiLevel = uint32_t(e.Integer("ui_level", 0, 0xFFFFFFFFll).value_or(f.kind == kKindPackage ? 3 : 0));
    f.readOnly = e.Bool("read_only");
    f.hidden = e.Bool("hidden").value_or(false);
    f.system = e.Bool("system").value_or(false);
    f.archive = e.Bool("archive").value_or(false);
    if (auto v = e.String("attributes")) {
      if (*v != "none") e.Fail(*e.Find("attributes"), "\"attributes\" can only be \"none\"");
      f.noAttributes = true;
    }
    e.Done();
    p.files.push_back(std::move(f));
  }
}

void ParseLanguages(TableReader& top, Project& p) {
  auto english = EnglishStrings();
  auto& c = p.config;
  auto languages = top.TableArray("languages");
  if (languages.empty()) {
    c.LanguageNames = {u"English"};
    for (auto text : english) c.StringTable.Set(c.StringTable.Rows(), 0, *Utf8ToUtf16(WindowsLineBreaks(text)));
    return;
  }
  if (languages.size() > 200) {
    top.Fail(*top.Find("languages"), "at most 200 languages (got " + std::to_string(languages.size()) + ")");
  }
  std::vector<std::vector<std::pair<size_t, std::u16string>>> overrides;
  size_t count = english.size();
  for (auto& l : languages) {
    auto name = l.Utf16("name");
    if (!name || name->empty()) l.FailHere("a language needs \"name\"");
    if (name->find(u'\0') != std::u16string::npos) l.FailHere("language name holds a NUL character");
    c.LanguageNames.push_back(*name);
    auto& mine = overrides.emplace_back();
    if (auto strings = l.Table("strings")) {
      for (auto&& [key, node] : strings->Raw()) {
        const auto& b = key.source().begin;
        auto fail = [&](const std::string& why) {
          throw ProjectFault{BuildError{why, l.Context().file, int(b.line), int(b.column)}};
        };
        size_t id = 0;
        std::string_view k = key.str();
        if (k.empty() || k.size() > 5 || k.find_first_not_of("0123456789") != std::string_view::npos) {
          fail("string ids are numbers 0..9999, not \"" + std::string(k) + "\"");
        }
        id = std::stoul(std::string(k));
        if (id > 9999) fail("string id " + std::string(k) + " is outside its limit 0..9999");
        auto text = node.value<std::string>();
        if (!text) strings->Fail(node, "string " + std::string(k) + " must be a text");
        auto wide = strings->ToUtf16(node, WindowsLineBreaks(*text));
        if (wide.find(u'\0') != std::u16string::npos) strings->Fail(node, "text holds a NUL character");
        mine.emplace_back(id, wide);
        count = std::max(count, id + 1);
      }
      strings->MarkAllUsed();
    }
    l.Done();
  }
  c.StringTable.Clear();
  c.StringTable.Resize(count, languages.size());
  for (size_t id = 0; id < english.size(); ++id) {
    auto text = *Utf8ToUtf16(WindowsLineBreaks(english[id]));
    for (size_t lang = 0; lang < languages.size(); ++lang) c.StringTable.Set(id, lang, text);
  }
  for (size_t lang = 0; lang < overrides.size(); ++lang) {
    for (auto& [id, text] : overrides[lang]) c.StringTable.Set(id, lang, text);
  }
}

}  // namespace tbuild
