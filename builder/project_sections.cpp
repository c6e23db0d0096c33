// [product], [wizard], [background], [batches], [urls], [options], [build].
#include <array>
#include <cctype>

#include "format/bitmap_image.h"
#include "format/path_limits.h"
#include "format/product_flags.h"
#include "builder/block_compressor.h"
#include "builder/product_options.h"
#include "builder/project_sections.h"
#include "builder/text_encoding.h"

namespace tbuild {
namespace {

using namespace std::string_view_literals;


// Required texts fail at the table when missing.
std::u16string RequiredUtf16(TableReader& t, std::string_view key) {
  // The dereference after the check relies on FailHere leaving by an exception; if it ever
  // returned, a missing key would read an empty optional.
  auto v = t.Utf16(key);
  if (!v) t.FailHere("[" + t.Name() + "] needs \"" + std::string(key) + "\"");
  return *v;
}

// The key has to be present, since the node is used without a null check; ParseProductSection asks
// Has first. Year, month and day are taken from both TOML forms, while a UTC offset on a date and
// time is not read.
tformat::StoredDate ToStoredDate(TableReader& t, std::string_view key) {
  tformat::StoredDate d;
  const toml::node* n = t.Find(key);
  if (auto dt = n->as_date_time()) {
    const auto& v = dt->get();
    d = {v.date.year, v.date.month, v.date.day, v.time.hour, v.time.minute, v.time.second};
  } else if (auto date = n->as_date()) {
    const auto& v = date->get();
    // Hour -1 keeps a plain date apart from midnight: 2024-05-01 becomes {2024, 5, 1, -1, 0, 0},
    // whereas 2024-05-01T00:00:00 has hour 0.
    d = {v.year, v.month, v.day, -1, 0, 0};
  } else {
    t.Fail(*n, "\"" + std::string(key) + "\" must be a date (2024-05-01) or a date and time");
  }
  return d;
}

// The bytes of a licence or read-me file as the pages take them: RTF as it is,
// anything else as UTF-16 text with its byte-order mark and CR LF line breaks.
// Why an RTF text would not show as one: its groups must close, and nothing
// but blanks may follow the last one. Empty when it is sound.
std::string RtfProblem(std::string_view rtf) {
  // One pass counts open groups and stops at the brace that closes the outermost one, so i then
  // marks the end of the document. PageText calls this only for text starting with "{\rtf", so the
  // first brace seen is an opening one and depth cannot drop below zero.
  int depth = 0;
  size_t i = 0;
  for (; i < rtf.size(); ++i) {
    const char ch = rtf[i];
    if (ch == '\\') {
      // Only the one character after the backslash is skipped. That is enough to keep \{ and \}
      // out of the count; of \par just the p is passed over, and the other letters change nothing.
      ++i;  // \{ \} \\ are text, any other control word goes on as text would
    } else if (ch == '{') {
      ++depth;
    } else if (ch == '}') {
      if (--depth == 0) break;
    }
  }
  // Leaving the loop by break keeps i below the size. Running off the end means that the closing
  // brace never came, and a backslash as the last character even leaves i one past the size, hence
  // >= and not ==.
  if (depth > 0 || i >= rtf.size()) return "its groups are not closed (a \"}\" is missing)";
  // The length 5 is given because the set contains a NUL, at which a view made from the bare
  // literal would end. Trailing NUL bytes are therefore accepted like blanks.
  if (rtf.substr(i + 1).find_first_not_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos)
    return "text follows the end of its outermost group";
  return {};
}

// The kind of text is found by its first bytes: RTF is checked and returned unconverted, a leading
// FF FE means little-endian UTF-16, and the rest must convert from UTF-8. The two plain kinds end
// up in the same form, so an empty text file still gives the two bytes FF FE.
std::string PageText(TableReader& t, const toml::node& at, const std::string& file, const std::string& bytes) {
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (body.starts_with("{\\rtf")) {
    if (const std::string problem = RtfProblem(body); !problem.empty())
      t.Fail(at, "\"" + file + "\" starts as RTF but is not valid RTF: " + problem);
    return bytes;
  }
  std::u16string wide;
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    // Starts behind the byte-order mark and joins two bytes per unit, low byte first: 41 00 gives
    // 0x0041. The bound i + 1 keeps the second read inside the file, so a single byte left at the
    // end is not taken.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    }
    // WindowsLineBreaks works on narrow text, so the UTF-16 text goes through UTF-8 and back to
    // have its line breaks changed.
    wide = *Utf8ToUtf16(WindowsLineBreaks(Utf16ToUtf8(wide)));
  } else {
    auto converted = Utf8ToUtf16(WindowsLineBreaks(body));
    if (!converted) t.Fail(at, "text file is neither UTF-8, UTF-16 (with byte-order mark) nor RTF");
    wide = *converted;
  }
  return "\xFF\xFE" + Utf16Bytes(wide);
}

std::vector<std::string> PageTexts(TableReader& t, std::string_view key) {
  std::vector<std::string> out;
  // n stays null when the key is absent. It is dereferenced only once the list has entries, so an
  // empty list must be what StringList gives for a missing key.
  const toml::node* n = t.Has(key) ? t.Find(key) : nullptr;
  auto files = t.StringList(key);
  if (files.size() > 20) t.Fail(*n, "at most 20 " + std::string(key) + " texts (got " + std::to_string(files.size()) + ")");
  for (const auto& file : files) {
    const auto path = t.Resolve(file);
    out.push_back(PageText(t, *n, path.string(), t.ReadFile(*n, path)));
  }
  return out;
}

constexpr std::array kLayoutNames = {"plain"sv, "side-picture"sv, "banner"sv, "side-picture-panel"sv};
// The stored style is a full 32-bit number: the wizard shows every value
// beyond the named four with the banner templates, as it does 2.
constexpr uint32_t kMaxLayoutStyle = 0xFFFFFFFF;

// "layout" has two forms: a single value is copied to every page, while a table sets pages one by
// one and leaves those it does not name at the style they had.
void ParsePageStyles(TableReader& w, tformat::InstallerConfig& c) {
  if (!w.Has("layout")) return;
  const toml::node* n = w.Find("layout");
  if (!n->is_table()) {
    if (auto v = w.Choice("layout", kLayoutNames, kMaxLayoutStyle)) c.PageStyles.fill(*v);
    return;
  }
  auto table = w.Table("layout");
  // The position in this list is the index into PageStyles, so "license" writes PageStyles[2].
  // Reordering the names or inserting one in the middle would give styles to the wrong pages.
  static constexpr std::array kPages = {"greeting"sv, "language"sv, "license"sv, "readme"sv,
                                        "choose_folder"sv, "start_menu"sv, "progress"sv, "summary"sv};
  for (size_t k = 0; k < kPages.size(); ++k) {
    if (auto v = table->Choice(kPages[k], kLayoutNames, kMaxLayoutStyle)) c.PageStyles[k] = *v;
  }
  table->Done();
}

// Joins the text under the key with that of the file named by the key plus "_file", so "exit" is
// followed by the contents of "exit_file". Nothing is put between the two: an inline text that
// should end its line has to bring its own line break. Line breaks are converted after joining.
std::string BatchText(TableReader& t, std::string_view key) {
  std::string text;
  if (auto s = t.Cp1252(key)) text = *s;
  std::string fileKey = std::string(key) + "_file";
  if (t.Has(fileKey)) {
    const toml::node* n = t.Find(fileKey);
    auto bytes = t.ReadFile(*n, t.Resolve(*n->value<std::string>()));
    text += t.ToCp1252(*n, bytes);
  }
  return WindowsLineBreaks(text);
}

// The longest name between separators that holds no variable (a variable may
// stand for several names).
size_t LongestLiteralName(std::u16string_view path) {
  // Cuts the path at both kinds of slash and measures each piece: "%Base%\Tools/Bin" has the
  // pieces "%Base%", which is skipped, "Tools" with 5 and "Bin" with 3, so the result is 5. An
  // empty path gives 0.
  size_t longest = 0;
  while (!path.empty()) {
    const size_t end = std::min(path.find_first_of(u"\\/"), path.size());
    if (path.substr(0, end).find(u'%') == std::u16string_view::npos) longest = std::max(longest, end);
    // The separator goes along with the name, except after the last name, where end + 1 would lie
    // beyond the end of the view.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return longest;
}

}  // namespace

// Name and version are the only keys demanded here. An optional key that is absent leaves its
// config field as it was, so the defaults of the config type stay in force. Several keys also set
// a product flag, because the stored value alone does not switch the behaviour on.
void ParseProductSection(TableReader& top, Project& p) {
  auto t = top.Table("product");
  if (!t) top.FailHere("the project needs a [product] table with at least name and version");
  auto& c = p.config;
  c.DisplayName = RequiredUtf16(*t, "name");
  if (c.DisplayName.find_first_not_of(u" \t") == std::u16string::npos) {
    t->Fail(*t->Find("name"), "the product name is empty");
  }
  if (!t->Has("version")) t->FailHere("[product] needs \"version\"");
  c.DisplayVersion = *t->Cp1252("version");
  if (auto v = t->Utf16("publisher")) c.Publisher = *v;
  if (auto v = t->Utf16("description")) c.Description = *v;
  static constexpr std::array kBitness = {"any"sv, "64-bit"sv, "32-bit"sv};
  // Choice gives a name's place in the list, which is the code stored: "any" is 0, "64-bit" 1 and
  // "32-bit" 2. The order of such a list is thus part of the stored format.
  if (auto v = t->Choice("bitness", kBitness, 2)) c.Bitness = uint8_t(*v);
  if (auto v = t->Utf16("install_dir")) {
    if (v->size() > tformat::kMaxInstallDirUnits) {
      t->Fail(*t->Find("install_dir"), "\"install_dir\" is " + std::to_string(v->size()) +
                                           " UTF-16 units long; Windows paths hold at most " +
                                           std::to_string(tformat::kMaxPathUnits) +
                                           ", which leaves an installation folder " +
                                           std::to_string(tformat::kMaxInstallDirUnits));
    }
    // A path can be short enough as a whole and still hold one name that Windows refuses, so names
    // have a check of their own. Pieces with a variable are left out, since their final length is
    // not known while building.
    if (const size_t longest = LongestLiteralName(*v); longest > tformat::kMaxNameUnits) {
      t->Fail(*t->Find("install_dir"), "\"install_dir\" holds a name of " + std::to_string(longest) +
                                           " UTF-16 units; Windows takes at most " +
                                           std::to_string(tformat::kMaxNameUnits) + " in one name");
    }
    c.DefaultInstallDir = *v;
  }
  if (auto v = t->Utf16("start_menu_folder")) c.ProductStartMenu = *v;
  if (auto v = t->Utf16("desktop_folder")) c.DesktopFolder = *v;
  if (auto v = t->FileImage("desktop_folder_icon")) c.DesktopFolderIcon = *v;
  static constexpr std::array kShortcutsFor = {"current-user"sv, "all-users"sv};
  if (auto v = t->Choice("shortcuts_for", kShortcutsFor, 255)) c.ShortcutMode = uint8_t(*v);
  if (auto v = t->Utf16("registry_key")) c.ProductRegistry = *v;
  if (auto v = t->Utf16("uninstall_key")) c.UninstallKey = *v;
  if (auto v = t->Utf16("uninstall_subdir")) c.UninstallSubdir = *v;
  if (auto v = t->Cp1252("uninstaller_name")) c.UninstallerName = *v;
  if (t->Has("uninstaller_date")) c.UninstallerDate = ToStoredDate(*t, "uninstaller_date");
  if (auto v = t->Cp1252("install_path_value")) c.InstallPathValue = *v;
  static constexpr std::array kSharedBase = {"default"sv, "app-data"sv, "common-files-32"sv,
                                             "common-files-64"sv};
  if (auto v = t->Choice("shared_folder_base", kSharedBase, 255)) c.SharedFolderBase = uint8_t(*v);
  if (auto v = t->Utf16("shared_path")) c.SharedPath = *v;
  if (auto v = t->Utf16("shared_subfolder")) c.SharedSubfolder = *v;
  // Giving the key is what sets the flag. Flags set by sections share their words with [options],
  // so whichever section is read later decides a bit that both touch.
  if (auto v = t->Utf16("add_to_path_folder")) {
    c.AddToPathSubfolder = *v;
    c.ProductFlagsLow |= tformat::kLowAddToPath;
  }
  if (auto v = t->Utf16("password")) c.Password = *v;
  if (auto v = t->Integer("excluded_systems", 0, 0xFFFFFFFFll)) c.ExcludedSystems = uint32_t(*v);
  // TOML integers are signed 64-bit numbers, so INT64_MAX is the largest value that can be
  // written; the lower bound 0 keeps a negative one from turning into a huge unsigned size.
  if (auto v = t->Integer("additional_disk_space", 0, INT64_MAX)) c.AdditionalDiskSpace = uint64_t(*v);
  if (auto v = t->FileImage("icon")) c.ProductIcon = *v;
  if (auto v = t->FileImage("uninstaller_icon")) c.UninstallerIcon = *v;
  if (auto v = t->Cp1252("support_offer")) {
    if (v->size() > 65535) t->FailHere("\"support_offer\" is longer than 65535 bytes");
    c.SupportOffer = *v;
  }
  if (auto v = t->Cp1252("minimum_installed_version")) {
    c.MinimumInstalledVersion = *v;
    c.ProductFlagsHigh |= tformat::kHighMinimumVersion;
  }
  if (auto v = t->Cp1252("must_uninstall_below")) {
    c.MustUninstallBelow = *v;
    c.ProductFlagsLow |= tformat::kLowMustUninstallOlder;
  }
  // Unlike the two version keys before it, this one sets no flag; only the text is stored.
  if (auto v = t->Cp1252("no_downgrade_below")) {
    if (v->size() > 255) t->FailHere("\"no_downgrade_below\" is longer than 255 bytes");
    c.NoDowngradeBelow = *v;
  }
  // The table's presence sets the flag, even if none of its three keys is given.
  if (auto pre = t->Table("prerequisite")) {
    c.ProductFlagsLow |= tformat::kLowPrerequisite;
    if (auto v = pre->Utf16("key")) c.PrerequisiteKey = *v;
    if (auto v = pre->Utf16("name")) c.PrerequisiteName = *v;
    if (auto v = pre->Cp1252("version")) c.PrerequisiteVersion = *v;
    pre->Done();
  }
  t->Done();
}

// Without a [wizard] table nothing is touched. Most values go into the config, but the page
// pictures are collected in p.pictures, from where AssembleSetup puts them into the resources of
// the stub.
void ParseWizardSection(TableReader& top, Project& p) {
  auto t = top.Table("wizard");
  if (!t) return;
  auto& c = p.config;
  static constexpr std::array kRunMode = {"command-line"sv, "automatic"sv, "interactive"sv};
  if (auto v = t->Choice("run_mode", kRunMode, 255)) c.RunMode = uint8_t(*v);
  if (auto v = t->Integer("status_delay", 0, 9999)) c.StatusDelay = uint16_t(*v);
  if (t->Has("dialog_position")) {
    const toml::node* n = t->Find("dialog_position");
    // An edge's code is the bitwise OR of its two corners, and the center is that of all four: top
    // is 9 | 10 = 11, left is 9 | 17 = 25, center is 9 | 10 | 17 | 18 = 27.
    static constexpr std::pair<std::string_view, uint32_t> kPlaces[] = {
        {"center", 27}, {"top-left", 9}, {"top", 11}, {"top-right", 10}, {"left", 25},
        {"right", 26}, {"bottom-left", 17}, {"bottom", 19}, {"bottom-right", 18}};
    bool found = false;
    // A number is stored as given if it fits 32 bits, whether or not it is one of the named codes.
    // A negative or larger one leaves found false and ends in the error below.
    if (auto i = n->as_integer(); i && i->get() >= 0 && i->get() <= 0xFFFFFFFFll) {
      c.DialogPosition = uint32_t(i->get());
      found = true;
    }
    for (auto [name, code] : kPlaces) {
      if (auto s = n->as_string(); s && s->get() == name) c.DialogPosition = code, found = true;
    }
    if (!found) t->Fail(*n, "\"dialog_position\" must be a placement such as \"center\" or \"top-right\", or a number");
  }
  if (auto v = t->Utf16("greeting_link")) {
    // The limit counts bytes and a UTF-16 unit takes two, so 32767 units (65534 bytes) pass and
    // 32768 units (65536 bytes) fail.
    if (v->size() * 2 > 65535) t->FailHere("\"greeting_link\" is too long");
    c.GreetingLink = *v;
  }
  if (auto v = t->Utf16("banner_caption")) c.BannerCaption = *v;
  static constexpr std::array kFrames = {"none"sv, "sunken"sv, "thin"sv, "sunken-in-style-1"sv};
  if (auto v = t->Choice("side_picture_frame", kFrames, 255)) c.SideBitmapFrame = uint8_t(*v);
  c.LicenseTexts = PageTexts(*t, "license");
  c.ReadmeTexts = PageTexts(*t, "readme");
  ParsePageStyles(*t, c);
  if (auto v = t->NarrowPath("launch_program")) c.LaunchProgram = *v;
  if (auto v = t->Utf16("open_file1")) c.OpenFile1 = *v;
  if (auto v = t->Utf16("open_file2")) c.OpenFile2 = *v;
  if (auto v = t->FileImage("start_sound")) c.StartSound = *v;
  for (auto [key, resource] : {std::pair{"side_picture"sv, kSidePictureResource},
                               std::pair{"banner_picture"sv, kBannerPictureResource}}) {
    auto v = t->FileImage(key);
    if (!v) continue;
    std::string why;
    // The picture is converted here and not merely checked, so an unusable file is reported at its
    // key in the project, with the reason that PackedBitmap puts into why.
    auto dib = PackedBitmap(*v, &why);
    if (!dib) t->Fail(*t->Find(key), "\"" + t->Path(key)->string() + "\" cannot be shown as a page picture: " + why);
    p.pictures.push_back({resource, std::move(*dib)});
  }
  t->Done();
}

// A placement code of the title or the copyright line, by name or number.
std::optional<uint8_t> TextPosition(TableReader& t, std::string_view key) {
  // The index is the code, from 0 for "none" to 6 for "bottom-right". An absent key gives nullopt
  // instead of 0, so callers can keep a default of their own.
  static constexpr std::array kPositions = {"none"sv,        "top-left"sv, "top"sv,         "top-right"sv,
                                            "bottom-left"sv, "bottom"sv,   "bottom-right"sv};
  if (auto v = t.Choice(key, kPositions, 255)) return uint8_t(*v);
  return std::nullopt;
}

// The defaults are written only if the table exists, and before any key is read, so that each key
// given replaces its default. Moving them below the reads would wipe out the project's values.
void ParseBackgroundSection(TableReader& top, Project& p) {
  auto t = top.Table("background");
  if (!t) return;
  auto& c = p.config;
  // What the window shows when the project says nothing more.
  c.TitleColor = 0xFFFEF7;
  c.CopyrightColor = 0xFEFCEC;
  c.TopColor = c.BottomColor = 0xFFFFFFFF;
  c.TitleSize = c.CopyrightSize = 1.0;
  c.TitleShadow = 1;
  c.StretchMode = 2;
  c.BitmapTPI = 0xFFFFFFFF;
  c.TitleFont = "Cambria Bold Italic, Times New Roman Bold Italic";
  c.CopyrightFont = "Calibri Bold Italic, Verdana Bold Italic, Arial Bold Italic";

  if (auto v = t->Utf16("taskbar_text")) c.TaskbarText = *v;
  if (auto v = t->Utf16("title")) c.DisplayTitle = *v;
  if (auto v = t->Float("title_size")) c.TitleSize = *v;
  if (auto v = t->Color("title_color")) c.TitleColor = *v;
  if (auto v = t->Integer("title_shadow", 0, 255)) c.TitleShadow = uint8_t(*v);
  if (auto v = TextPosition(*t, "title_position")) c.TitlePosition = *v;
  if (auto v = t->Cp1252("title_font")) c.TitleFont = *v;
  if (auto v = t->Color("top_color")) c.TopColor = *v;
  if (auto v = t->Color("bottom_color")) c.BottomColor = *v;
  if (auto v = t->FileImage("bitmap")) {
    std::string why;
    // The layout is read only to find out whether the picture can be used; what gets stored is the
    // file's own bytes, not a converted form as with the wizard pictures.
    if (!tformat::ReadBitmapLayout(*v, &why))
      t->Fail(*t->Find("bitmap"), "\"" + t->Path("bitmap")->string() + "\" cannot be shown as the background picture: " + why);
    c.BackgroundBitmap = *v;
    c.ProductFlagsLow |= tformat::kLowBackgroundBitmap;
    // A picture brings size 100 with it. The "bitmap_size" key is read after this and so overrides
    // it; without a picture and without the key the size stays as it was.
    c.BitmapSize = 100;
  }
  if (auto v = t->Integer("bitmap_size", 0, 100)) c.BitmapSize = uint32_t(*v);
  static constexpr std::array kStretch = {"stretch"sv, "fit"sv, "whole-multiple"sv, "tile"sv};
  if (auto v = t->Choice("stretch_mode", kStretch, 0xFFFFFFFFu)) c.StretchMode = *v;
  // -1 is allowed as another way to write the default: the cast turns it into 0xFFFFFFFF.
  if (auto v = t->Integer("bitmap_tpi", -1, 0xFFFFFFFFll)) c.BitmapTPI = uint32_t(*v);
  if (auto cr = t->Table("copyright")) {
    c.CopyrightPos = TextPosition(*cr, "position").value_or(1);
    if (c.CopyrightPos == 0) cr->Fail(*cr->Find("position"), "a copyright line needs a position other than \"none\"");
    if (auto v = cr->Color("color")) c.CopyrightColor = *v;
    if (auto v = cr->Float("size")) c.CopyrightSize = *v;
    if (auto v = cr->Utf16("text")) c.CopyrightText = *v;
    if (auto v = cr->Cp1252("font")) c.CopyrightFont = *v;
    cr->Done();
  }
  // Configuring a background means showing it, unless an option says otherwise.
  c.ProductFlagsLow &= ~tformat::kLowNoBackgroundWindow;
  t->Done();
}

// Once the table exists all seven texts are assigned, so a batch that is not mentioned is replaced
// by the result for an empty text and does not keep an earlier value.
void ParseBatchesSection(TableReader& top, Project& p) {
  auto t = top.Table("batches");
  if (!t) return;
  auto& c = p.config;
  c.PreInstallBatch = BatchText(*t, "pre_install");
  c.PostInstallBatch = BatchText(*t, "post_install");
  c.ExitBatch = BatchText(*t, "exit");
  c.UninstallBatch1 = BatchText(*t, "before_uninstall");
  c.UninstallBatch2 = BatchText(*t, "after_uninstall");
  c.UpgradeBatch = BatchText(*t, "upgrade");
  c.ReinstallBatch = BatchText(*t, "reinstall");
  t->Done();
}

void ParseUrlsSection(TableReader& top, Project& p) {
  auto t = top.Table("urls");
  if (!t) return;
  auto& c = p.config;
  // Each key is paired with the address of its config field, so a new URL needs one more entry
  // here and no change to the loop. The pairing does not always follow the names: "uninstalled"
  // fills NotifyURL.
  std::pair<std::string_view, std::string*> urls[] = {
      {"start", &c.StartURL},           {"begin", &c.BeginURL},
      {"new_install", &c.NewInstallURL}, {"upgrade", &c.UpgradeURL},
      {"downgrade", &c.DowngradeURL},   {"reinstall", &c.ReinstallURL},
      {"uninstalled", &c.NotifyURL},    {"greeting_link_clicked", &c.LinkURL}};
  for (auto [key, field] : urls) {
    if (auto v = t->Cp1252(key)) *field = *v;
  }
  t->Done();
}

// Goes through the keys that are written in the table, so an option left out keeps the bit that
// defaults or other sections gave it. True sets the bit and false clears it.
void ParseOptionsSection(TableReader& top, Project& p) {
  auto t = top.Table("options");
  if (!t) return;
  for (auto&& [key, node] : t->Raw()) {
    const ProductOption* o = FindProductOption(key.str());
    if (!o) {
      const auto& b = key.source().begin;
      // The fault is built by hand because it should point at the key; Fail takes a node, which
      // here would be the value.
      throw ProjectFault{BuildError{"unknown option \"" + std::string(key.str()) +
                                        "\" (tessarine-build --list-options shows them)",
                                    t->Context().file, int(b.line), int(b.column)}};
    }
    auto on = node.value<bool>();
    if (!on) t->Fail(node, "option \"" + std::string(key.str()) + "\" must be true or false");
    // Two of the flag words lie in the config and the third in the project itself. Bits that
    // depend on [build] are set anew by EffectiveConfig and EffectiveFlags2, whatever is chosen
    // here.
    uint32_t* word = o->word == FlagWord::Low    ? &p.config.ProductFlagsLow
                     : o->word == FlagWord::High ? &p.config.ProductFlagsHigh
                                                 : &p.productFlags2;
    *word = *on ? *word | o->bit : *word & ~o->bit;
  }
  // The loop went through the raw table and not through the reader's own lookups, so the reader
  // has to be told that the keys were dealt with.
  t->MarkAllUsed();
}

// The compressor is chosen before the early return, so a project without a [build] table gets one
// too. The order of the reads below matters: the level depends on the compressor, and
// archive_from_file on the key.
void ParseBuildSection(TableReader& top, Project& p) {
  auto& b = p.build;
  b.compression.compressor = DefaultCompressor();
  auto t = top.Table("build");
  if (!t) return;
  if (auto v = t->Integer("block_size", 1, 0x40000000)) b.blockSize = uint32_t(*v);
  static constexpr std::array kCompression = {"none"sv, "zlib"sv, "libdeflate"sv};
  if (auto v = t->Choice("compression", kCompression, 0)) {
    b.compression.enabled = *v != 0;
    if (*v == 1) b.compression.compressor = Compressor::Zlib;
    if (*v == 2) {
      if (!LibdeflateAvailable()) t->FailHere("this builder was made without libdeflate; use \"zlib\"");
      b.compression.compressor = Compressor::Libdeflate;
    }
  }
  // The highest level depends on the compressor, so this has to follow the "compression" key. With
  // "none" the compressor is still the default one, and the level is checked against that.
  if (auto v = t->Integer("level", 1, MaxLevel(b.compression.compressor))) b.compression.level = int(*v);
  if (auto key = t->String("key")) {
    std::array<uint8_t, 8> bytes{};
    // The length is tested first, so the indices 2 * i and 2 * i + 1 stay within the 16 digits.
    // The loop condition tests ok again, so it ends at the first pair that is not hexadecimal.
    bool ok = key->size() == 16;
    for (size_t i = 0; ok && i < 8; ++i) {
      // Setting bit 0x20 turns upper-case letters into lower-case ones, so 'A' and 'a' both give
      // 10. The pair "1F" becomes 1 << 4 | 15, which is 0x1F.
      auto hex = [](char ch) { return std::isxdigit(uint8_t(ch)) ? (std::isdigit(uint8_t(ch)) ? ch - '0' : (ch | 0x20) - 'a' + 10) : -1; };
      int hi = hex((*key)[2 * i]), lo = hex((*key)[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      bytes[i] = uint8_t(hi << 4 | lo);
    }
    if (!ok) t->Fail(*t->Find("key"), "\"key\" must be 16 hexadecimal digits (8 bytes)");
    b.cipherKey = bytes;
  }
  if (auto v = t->Bool("image_checksum")) b.imageChecksum = *v;
  if (auto v = t->Bool("uninstaller_image")) b.uninstallerImage = *v;
  if (auto v = t->Bool("archive_from_file")) {
    p.config.ArchiveFromFile = *v ? 1 : 0;
    // Reported here because the key's position in the project file is known; CheckStubAndSettings
    // makes the same test again for any Project it is given.
    if (*v && b.cipherKey) {
      t->Fail(*t->Find("archive_from_file"),
              "archive_from_file cannot be combined with a cipher key: the enciphered payload "
              "cannot be sized to the section alignment while the archive ends the file");
    }
  }
  t->Done();
}

// p.signing is assigned only after the last check, and a project without the table leaves it
// alone. The command must hold more than blanks, while "key" may be left out.
void ParseSigningSection(TableReader& top, Project& p) {
  auto t = top.Table("signing");
  if (!t) return;
  SigningSettings signing;
  auto command = t->String("command");
  if (!command || command->find_first_not_of(" \t") == std::string::npos)
    t->FailHere("[signing] needs a \"command\"");
  signing.command = *command;
  signing.key = t->Path("key");
  t->Done();
  if (p.config.ArchiveFromFile) {
    t->FailHere("[signing] cannot be combined with archive_from_file: the archive must end the file, "
                "and the signature would follow it");
  }
  p.signing = signing;
}

}  // namespace tbuild
