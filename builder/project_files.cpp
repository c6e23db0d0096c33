// [[files]]: file sets given by glob patterns, and [[languages]].
#include <array>
#include <cstdlib>
#include <optional>

#include "builder/english_strings.h"
#include "builder/install_targets.h"
#include "builder/project_sections.h"
#include "builder/text_encoding.h"
#include "format/file_record.h"
#include "builder/windows_names.h"

namespace tbuild {
namespace {

using tformat::FileKind;
using tformat::OverwriteMode;

// The project's names of the kinds, by kind value; kinds 2 and 3 have none
// (a number still selects them).
constexpr std::array<std::string_view, tformat::kFileKindCount> KindNames() {
  // Slots start as empty views, so a kind not listed below has no name. The enum value is the
  // index; the table is built at compile time, where an index past the end stops the build.
  std::array<std::string_view, tformat::kFileKindCount> names{};
  auto name = [&names](FileKind kind, std::string_view text) { names[size_t(kind)] = text; };
  name(FileKind::kProduct, "product");
  name(FileKind::kShared, "shared");
  name(FileKind::kFont, "font");
  name(FileKind::kStartup, "startup");
  name(FileKind::kSystem, "system");
  name(FileKind::kServer, "com-server");
  name(FileKind::kTypeLibrary, "type-library");
  name(FileKind::kNewerOnly, "newer-only");
  name(FileKind::kDriver, "driver");
  name(FileKind::kPackage, "msi");
  name(FileKind::kControlPanel, "control-panel");
  return names;
}

// The project's names of the overwrite modes, by the field's value / 4.
constexpr size_t kNamedOverwriteModes = 5;
constexpr std::array<std::string_view, kNamedOverwriteModes> OverwriteNames() {
  std::array<std::string_view, kNamedOverwriteModes> names{};
  // A mode's value is four times its slot, so value 12 lands in slot 3. ParseFileSets shifts the
  // chosen slot back by the same two bits; both shifts must change together.
  auto name = [&names](OverwriteMode mode, std::string_view text) { names[uint32_t(mode) >> 2] = text; };
  name(OverwriteMode::kAlways, "always");
  name(OverwriteMode::kNever, "never");
  name(OverwriteMode::kExistingOnly, "existing-only");
  name(OverwriteMode::kMissingOnly, "missing-only");
  name(OverwriteMode::kUnlessNewer, "unless-newer");
  return names;
}

std::string ZeroFree(TableReader& t, std::string_view key, std::string value) {
  // The "" that callers pass for an absent key holds no NUL, so the key is present whenever Find
  // is dereferenced here.
  if (value.find('\0') != std::string::npos) t.Fail(*t.Find(key), "text holds a NUL character");
  return value;
}

// Record names use "\" between folders, as the engine joins them to folders.
std::string BackslashPath(std::string_view path) {
  // "docs/en/" becomes "docs\en", and a text made of separators alone becomes empty.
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
  // i marks the first character not yet copied. For "${OUT}/bin" open is 0, close is 5 and i moves
  // to 6, so an inserted value is not searched for further "${".
  for (size_t i = 0; i < text.size();) {
    size_t open = text.find("${", i);
    if (open == std::string::npos) {
      out += text.substr(i);
      break;
    }
    // The first "}" ends the variable, so a fallback cannot contain one.
    size_t close = text.find('}', open);
    if (close == std::string::npos) t.Fail(*t.Find("source"), "\"${\" without \"}\"");
    out += text.substr(i, open - i);
    std::string name = text.substr(open + 2, close - open - 2);
    std::optional<std::string> fallback;
    // "OUT:-build" splits into the name "OUT" and the fallback "build". "OUT:-" gives an empty
    // fallback, which still counts as given and prevents the failure below.
    if (size_t dash = name.find(":-"); dash != std::string::npos) {
      fallback = name.substr(dash + 2);
      name.resize(dash);
    }
    const char* value = std::getenv(name.c_str());
    // A variable set to an empty text is treated as unset and takes the fallback.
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
  // The key must be present, since the node is used unchecked. ParseFileSets calls this after it
  // has found "include" not empty.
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
  // The path is rebuilt from its components only if splitting altered it. Otherwise the project's
  // own spelling is kept and just the separators are turned, as in "docs/en" to "docs\en".
  return split.changed ? Utf16ToUtf8(JoinComponents(split.parts)) : BackslashPath(into);
}

}  // namespace

// Turns each [[files]] entry into a FileSet and appends it to p.files in project order. Patterns
// are stored as text and not matched against the source folder here. Fail and FailHere must not
// return, because the lines after them use the values they guard.
void ParseFileSets(TableReader& top, Project& p) {
  for (auto& e : top.TableArray("files")) {
    FileSet f;
    f.where = e.Position();
    // Variables are expanded before the path is resolved, so the value of a variable can supply
    // the start of the path and not just a part inside it.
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
      // An explicit destination must parse, and the text the parser hands back replaces what the
      // project wrote. An empty one skips this and leaves the folder to the kind.
      auto parsed = ParseExplicitDestination(f.destination);
      if (!parsed) e.Fail(*e.Find("destination"), parsed.error().message);
      f.destination = parsed->text;
    }
    static constexpr std::array kKinds = KindNames();
    f.kind = e.Choice("kind", kKinds, tformat::kFileKindCount - 1).value_or(uint32_t(FileKind::kProduct));
    static constexpr std::array kOverwrite = OverwriteNames();
    // Choice yields the slot number, and the shift makes it the field's value: slot 2 becomes 8.
    // Without "overwrite" the field stays 0.
    f.flags |= e.Choice("overwrite", kOverwrite, kNamedOverwriteModes - 1).value_or(0) << 2;  // the field's value
    if (e.Bool("desktop_shortcut").value_or(false)) f.flags |= tformat::kRecordDesktopShortcut;
    if (e.Bool("start_menu_shortcut").value_or(false)) f.flags |= tformat::kRecordStartMenuShortcut;
    if (e.Bool("permanent").value_or(false)) f.flags |= tformat::kRecordPermanent;
    if (e.Bool("to_uninstall_folder").value_or(false)) f.flags |= tformat::kRecordToUninstallFolder;
    if (e.Bool("remove_package_at_uninstall").value_or(false)) f.flags |= tformat::kRecordRemovePackage;
    // This needs the kind, the destination and the flags, so it runs after all three are read. A
    // kind with no folder of its own must get its place from one of the other two.
    const bool hasFolder = tformat::KindTraits(f.kind).folder != tformat::KindFolder::kNone;
    if (!hasFolder && f.destination.empty() && !(f.flags & tformat::kRecordToUninstallFolder)) {
      e.FailHere("kinds 2 and 3 need a destination or to_uninstall_folder");
    }
    f.title = ZeroFree(e, "title", e.String("title").value_or(""));
    e.ToUtf16(e.Raw(), f.title);
    f.icon = ZeroFree(e, "icon", e.NarrowPath("icon").value_or(""));
    f.parameters = ZeroFree(e, "parameters", e.NarrowPath("parameters").value_or(""));
    f.folder = ZeroFree(e, "folder", e.NarrowPath("folder").value_or(""));
    const uint32_t defaultUiLevel = tformat::IsKind(f.kind, FileKind::kPackage) ? 3 : 0;
    f.uiLevel = uint32_t(e.Integer("ui_level", 0, 0xFFFFFFFFll).value_or(defaultUiLevel));
    // Left without a default, because an absent key must stay distinct from an explicit false:
    // absent means the source file's mode bits decide.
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

// Fills LanguageNames and the string table, where the row is the string id and the column is the
// language's position in both. Without [[languages]] the result is a single English column.
// Otherwise the overrides are collected first, the table is sized once, each column is filled with
// English, and the overrides go on top.
void ParseLanguages(TableReader& top, Project& p) {
  auto english = EnglishStrings();
  auto& c = p.config;
  auto languages = top.TableArray("languages");
  if (languages.empty()) {
    c.LanguageNames = {u"English"};
    // Each text is written at the current row count, so it lands in a new row and its id equals
    // its position in the English list.
    for (auto text : english) c.StringTable.Set(c.StringTable.Rows(), 0, *Utf8ToUtf16(WindowsLineBreaks(text)));
    return;
  }
  if (languages.size() > 200) {
    top.Fail(*top.Find("languages"), "at most 200 languages (got " + std::to_string(languages.size()) + ")");
  }
  // One list of id and text pairs per language, held back because the number of rows is known only
  // after the last language has been read.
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
        // Limiting the key to five digits keeps std::stoul from overflowing. "12345" gets past
        // this test and fails the range check below, while "007" is accepted as id 7.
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
        // Ids beyond the English list enlarge the table: id 1500 needs at least 1501 rows.
        count = std::max(count, id + 1);
      }
      // The strings were walked through Raw() and not looked up by key, so they are marked as used
      // by hand before the language is closed.
      strings->MarkAllUsed();
    }
    l.Done();
  }
  c.StringTable.Clear();
  c.StringTable.Resize(count, languages.size());
  for (size_t id = 0; id < english.size(); ++id) {
    auto text = *Utf8ToUtf16(WindowsLineBreaks(english[id]));
    // Each language starts with the English text, so a string it does not override appears in
    // English.
    for (size_t lang = 0; lang < languages.size(); ++lang) c.StringTable.Set(id, lang, text);
  }
  for (size_t lang = 0; lang < overrides.size(); ++lang) {
    // Runs after the English fill, which would otherwise overwrite these texts. If two keys give
    // the same id, such as "7" and "007", the later one in the list wins.
    for (auto& [id, text] : overrides[lang]) c.StringTable.Set(id, lang, text);
  }
}

}  // namespace tbuild
