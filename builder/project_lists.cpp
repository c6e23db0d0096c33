// [registry], [[shortcuts]], [[associations]], [[uninstall_values]],
// [[close_programs]], [[conditional_delete]], [firewall], [root_shortcut],
// [taskbar_pin].
#include <array>

#include "format/firewall_rules.h"
#include "format/corruption.h"
#include "builder/project_sections.h"
#include "builder/text_encoding.h"

namespace tbuild {
namespace {

using namespace std::string_view_literals;

// A field of the registry entry text, quoted where the reader needs it.
std::string CsvField(std::string_view field) {
  // Besides separators, quotes and line breaks, a space at either end or a leading "'" or "#" also
  // forces quotes. An empty field stays empty and unquoted.
  bool quote = field.find_first_of(",\"\t\r\n;|") != std::string_view::npos ||
               (!field.empty() && (field.front() == ' ' || field.front() == '\'' ||
                                   field.front() == '#' || field.back() == ' '));
  if (!quote) return std::string(field);
  std::string out = "\"";
  // Inner quotes are doubled, so say "hi" is written as "say ""hi""".
  for (char ch : field) {
    out += ch;
    if (ch == '"') out += '"';
  }
  return out + "\"";
}

// Builds one line of registry text, without its line break. The full form is key, name, type,
// data, action: name "A" and data 5 under HKCU\Software\X give HKCU\Software\X,A,1,5,3, where 1
// and 3 are the defaults for type and action.
std::string RegistryRecord(TableReader& e) {
  auto key = e.String("key");
  if (!key || key->empty()) e.FailHere("a registry entry needs \"key\"");
  // An entry with nothing but a key becomes a line with the key alone. Any one of the other four
  // settings switches to the five-field form.
  if (!e.Has("name") && !e.Has("type") && !e.Has("data") && !e.Has("action")) {
    e.Done();
    return CsvField(*key);
  }
  // The position in the list is the number written, matching the Windows registry types, with
  // "qword" at 11. Empty names hold the places of numbers that have no name here, so removing one
  // would shift "qword".
  static constexpr std::array kTypes = {""sv, "string"sv, "expand"sv, "binary"sv, "dword"sv,
                                        ""sv, ""sv, ""sv, ""sv, ""sv, ""sv, "qword"sv};
  static constexpr std::array kActions = {""sv, "write"sv, "remove-at-uninstall"sv,
                                          "write-and-remove"sv, "delete"sv, "delete-and-remove"sv,
                                          "write-if-missing"sv};
  uint32_t type = e.Choice("type", kTypes, 0xFFFF).value_or(1);
  uint32_t action = e.Choice("action", kActions, 0xFFFF).value_or(3);
  std::string data;
  if (e.Has("data")) {
    const toml::node* n = e.Find("data");
    // The record is text, so an integer is written in decimal: 0x10 in the project becomes "16".
    if (auto s = n->as_string()) data = s->get();
    else if (auto i = n->as_integer()) data = std::to_string(i->get());
    else e.Fail(*n, "\"data\" must be a string or an integer");
  }
  std::string name = e.String("name").value_or("");
  e.Done();
  return CsvField(*key) + "," + CsvField(name) + "," + std::to_string(type) + "," +
         CsvField(data) + "," + std::to_string(action);
}

// Called once a list is complete. A list over the limit has entries, so its key is present and
// Find gives a node to report.
template <class List>
void CheckCount(TableReader& top, std::string_view key, const List& list, size_t max) {
  if (list.size() > max) {
    top.Fail(*top.Find(key), "at most " + std::to_string(max) + " " + std::string(key) +
                                 " entries (got " + std::to_string(list.size()) + ")");
  }
}

// The fallback applies only when the key is absent; an explicit false overrides a true fallback.
bool Flag(TableReader& t, std::string_view key, bool fallback = false) {
  return t.Bool(key).value_or(fallback);
}

}  // namespace

// Joins the free "text" and the [[registry.entry]] records into one registry text, the free text
// first. Without a [registry] table the configuration is left as it is.
void ParseRegistrySection(TableReader& top, Project& p) {
  auto t = top.Table("registry");
  if (!t) return;
  std::string text = t->String("text").value_or("");
  // Without this break the first generated record would continue the last line of the free text.
  if (!text.empty() && !text.ends_with("\n")) text += "\r\n";
  for (auto& e : t->TableArray("entry")) text += RegistryRecord(e) + "\r\n";
  // Line breaks are converted once over the joined text. The "\r\n" already added after each
  // record passes through unchanged.
  p.config.Registry2 = t->ToUtf16(t->Raw(), WindowsLineBreaks(text));
  if (auto v = t->FileImage("merge_file")) p.config.RegistryFile = *v;
  t->Done();
}

// Reads the list sections into the configuration one after another, keeping the project's order of
// entries. Each entry is built in a local record and moved into its list after its last check, and
// each list is counted after its loop.
void ParseListSections(TableReader& top, Project& p) {
  auto& c = p.config;
  for (auto& e : top.TableArray("shortcuts")) {
    tformat::ShortcutEntry s;
    auto target = e.Utf16("target");
    if (!target) e.FailHere("a shortcut needs \"target\"");
    s.Target = *target;
    s.Name = e.Utf16("name").value_or(u"");
    s.Icon = e.NarrowPath("icon").value_or("");
    s.Arguments = e.Utf16("arguments").value_or(u"");
    s.WorkingFolder = e.NarrowPath("working_folder").value_or("");
    s.Desktop = Flag(e, "desktop");
    // The start menu is the default place only if neither "desktop" nor "startup" is written.
    // Presence counts, not the value: "desktop = false" alone also turns this default off.
    s.StartMenu = Flag(e, "start_menu", !e.Has("desktop") && !e.Has("startup"));
    s.Startup = Flag(e, "startup");
    s.Folder = e.NarrowPath("folder").value_or("");
    static constexpr std::array kShow = {"normal"sv, "minimized"sv, "maximized"sv};
    // Show is a single byte, so 255 is the limit given to Choice and the cast loses nothing. The
    // other byte fields below follow the same pattern.
    s.Show = uint8_t(e.Choice("show", kShow, 255).value_or(0));
    s.NoRemoval = Flag(e, "keep_at_uninstall");
    e.Done();
    c.Shortcuts.push_back(std::move(s));
  }
  CheckCount(top, "shortcuts", c.Shortcuts, 1000);

  for (auto& e : top.TableArray("associations")) {
    tformat::FileAssociation a;
    a.Type = int32_t(e.Integer("type", INT32_MIN, INT32_MAX).value_or(0));
    auto ext = e.Cp1252("extension");
    if (!ext) e.FailHere("an association needs \"extension\"");
    a.Extension = *ext;
    a.Class = e.Cp1252("class").value_or("");
    a.Description = e.Cp1252("description").value_or("");
    a.Verb = e.Cp1252("verb").value_or("open");
    a.VerbLabel = e.Cp1252("verb_label").value_or("");
    a.Command = e.NarrowPath("command").value_or("");
    a.Language = e.Utf16("language").value_or(u"");
    a.Icon = e.NarrowPath("icon").value_or("");
    e.Done();
    c.FileAssociations.push_back(std::move(a));
  }
  CheckCount(top, "associations", c.FileAssociations, 1000);

  for (auto& e : top.TableArray("uninstall_values")) {
    tformat::UninstallData u;
    auto name = e.Cp1252("name");
    if (!name) e.FailHere("an uninstall value needs \"name\"");
    u.Name = *name;
    // The list position is the stored type, so the empty name at 3 keeps "number" at 4.
    static constexpr std::array kTypes = {""sv, "string"sv, "expand"sv, ""sv, "number"sv};
    u.Type = uint8_t(e.Choice("type", kTypes, 255).value_or(1));
    if (e.Has("value")) {
      const toml::node* n = e.Find("value");
      if (auto s = n->as_string()) u.Value = e.ToCp1252(*n, s->get());
      else if (auto i = n->as_integer()) u.Value = std::to_string(i->get());
      else e.Fail(*n, "\"value\" must be a string or an integer");
    }
    e.Done();
    c.UninstallValues.push_back(std::move(u));
  }
  CheckCount(top, "uninstall_values", c.UninstallValues, 1000);

  for (auto& e : top.TableArray("close_programs")) {
    tformat::AutoCloseRule r;
    r.ClassPattern = e.Cp1252("window_class").value_or("");
    r.TitlePattern = e.Cp1252("window_title").value_or("");
    r.ProgramName = e.Cp1252("program").value_or("");
    static constexpr std::array kCloseActions = {"close"sv, "quit"sv, "ask"sv, "terminate"sv};
    r.Action = uint8_t(e.Choice("action", kCloseActions, 255).value_or(tformat::kCloseActionAsk));
    // Install is bit 1 and uninstall is bit 2, so naming both gives 3. Repeating a phase changes
    // nothing.
    uint8_t phases = 0;
    for (const auto& phase : e.StringList("phases")) {
      if (phase == "install") phases |= 1;
      else if (phase == "uninstall") phases |= 2;
      else e.Fail(*e.Find("phases"), "phases are \"install\" and \"uninstall\"");
    }
    // A numeric mask replaces the named phases instead of adding to them.
    if (auto mask = e.Integer("phase_mask", 0, 255)) phases = uint8_t(*mask);
    // No phase at all means both: an empty list or "phase_mask = 0" is stored as 3.
    r.PhaseMask = phases ? phases : 3;
    // The list is closed by an entry with this class, so a real rule using it would cut off the
    // rules after it. The deletion list below has the same restriction on its path.
    if (r.ClassPattern == tformat::kAutoCloseEnd) e.FailHere("this window class ends the list");
    e.Done();
    c.AutoCloseRules.push_back(std::move(r));
  }
  CheckCount(top, "close_programs", c.AutoCloseRules, 1000);

  for (auto& e : top.TableArray("conditional_delete")) {
    tformat::FileDeletion d;
    auto path = e.NarrowPath("path");
    if (!path) e.FailHere("a conditional deletion needs \"path\"");
    d.Path = *path;
    if (d.Path == tformat::kFileDeletionEnd) e.FailHere("this path ends the list");
    static constexpr std::array kConditions = {"always"sv, "date-equal"sv, "date-or-later"sv,
                                               "date-or-earlier"sv, "size-equal"sv,
                                               "size-at-least"sv, "size-at-most"sv};
    d.Condition = uint8_t(e.Choice("condition", kConditions, 255).value_or(0));
    if (e.Has("value")) {
      const toml::node* n = e.Find("value");
      if (auto s = n->as_string()) d.Value = e.ToCp1252(*n, s->get());
      else if (auto i = n->as_integer()) d.Value = std::to_string(i->get());
      else e.Fail(*n, "\"value\" must be a string or an integer");
    }
    // Bits 1 and 2 choose deletion at restart, bits 4 and 8 the phase. With no keys the result is
    // 4; "at_restart" and "when_uninstalling" both true give 1 + 8 = 9.
    uint8_t flags = 0;
    if (Flag(e, "at_restart")) flags |= 1;
    if (Flag(e, "at_restart_when_locked")) flags |= 2;
    // Installing is the default only while "when_uninstalling" is absent. To delete in both
    // phases, both keys must be true, which gives 4 + 8 = 12.
    bool install = Flag(e, "when_installing", !e.Has("when_uninstalling"));
    if (install) flags |= 4;
    if (Flag(e, "when_uninstalling")) flags |= 8;
    d.Flags = flags;
    e.Done();
    c.FileDeletions.push_back(std::move(d));
  }
  CheckCount(top, "conditional_delete", c.FileDeletions, 1000);

  if (auto fw = top.Table("firewall")) {
    std::string text;
    for (const auto& rule : fw->StringList("rules")) {
      // Converted before the checks, because the separator is a code page 1252 byte and has to be
      // searched for in the bytes that are stored.
      const std::string entry = fw->ToCp1252(*fw->Find("rules"), rule);
      // A ";" in a name or path would shift the fields; the entry separator
      // byte is the euro sign in code page 1252.
      if (entry.find(tformat::kFirewallEntrySeparator) != std::string::npos ||
          tformat::CheckFirewallRules(entry) != tformat::kOk)
        fw->Fail(*fw->Find("rules"), "a firewall rule is \"port or program;name;protocols;options\" (four fields, "
                                     "no \";\" or euro sign inside a field, a port from 1 to 65535)");
      // The separator goes between entries only, so one rule is stored without any and an empty
      // list gives an empty text.
      if (!text.empty()) text += tformat::kFirewallEntrySeparator;
      text += entry;
    }
    c.FirewallRules = text;
    fw->Done();
  }
  if (auto r = top.Table("root_shortcut")) {
    c.RootShortcutTarget = r->Utf16("target").value_or(u"");
    c.RootShortcutName = r->Utf16("name").value_or(u"");
    r->Done();
  }
  if (auto pin = top.Table("taskbar_pin")) {
    c.PinTarget = pin->Utf16("target").value_or(u"");
    c.PinName = pin->Utf16("name").value_or(u"");
    pin->Done();
  }
}

}  // namespace tbuild
