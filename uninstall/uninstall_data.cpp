/*
 * Holds the process-wide uninstall state and moves it to and from the text of the data file.
 * Entries gather in one static object; writing first refreshes the parts the configuration owns,
 * then formats everything together. Reading parses into a temporary object and merges it: lists
 * and section texts are extended, strings and the banner caption are replaced.
 */
#include "uninstall/uninstall_data.h"

#include "corelib/code_page.h"
#include "corelib/file_error.h"
#include "corelib/path.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/install_folders.h"

namespace tess {
namespace {

// Indexed by the kRemove... constants, so the order must match them. Slot 0 is a filler:
// AddRemovalEntry writes no character for a file.
constexpr char kKindCharacters[] = {0, '~', '!', '^', '*'};

// Strings and [Registry2] records must survive even with a damaged character:
// the system's replacement character stands in for what does not convert.
std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  // The first call measures and the second fills. With an explicit length no terminating null is
  // counted, so the string has exactly n bytes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// False when the folder was listed before. A path that does not decode is
// not compared at all rather than colliding with every other such path.
bool FirstListing(std::string_view narrow_path) {
  const std::wstring decoded = qx::FromNarrowPath(narrow_path);
  if (decoded.empty()) return true;
  // The test also records the folder: asking twice about the same one gives true, then false.
  return UninstallState().listed_folders.insert(qx::FoldPathCase(decoded)).second;
}

void StoreString(int id, std::string_view utf8) {
  MutableConfig().StringTable.Set(size_t(id), 0, U16(FromUtf8(utf8)));
}

// The configuration-held parts of the file, in the form the file keeps them.
void TakeFromConfiguration(UninstallData& data) {
  // The strings are rebuilt and the other parts assigned, so formatting the state twice does not
  // double anything.
  data.strings.clear();
  for (const tformat::StringId id : kUninstallStringIds) data.strings.push_back({id, ToUtf8(GetString(id))});
  data.banner_caption = ToUtf8(Wide(Config().BannerCaption));
  data.auto_close_rules = Config().AutoCloseRules;
  data.file_deletions = Config().FileDeletions;
}

}  // namespace

UninstallData& UninstallState() {
  static UninstallData data;
  return data;
}

bool AddRemovalEntry(std::string_view narrow_path, int kind) {
  // A drive root such as "C:\" has three characters and so can't enter the list.
  if (narrow_path.size() <= 3) return false;
  // A line break would end the line early and turn the rest into another entry.
  if (narrow_path.find_first_of("\r\n") != std::string_view::npos) return false;
  if (kind < 0 || kind > kRemoveRegistryKey64) kind = kRemoveFile;
  // FirstListing comes after the other refusals because it remembers the folder; a path refused
  // earlier leaves no trace in the set.
  if (kind == kRemoveFolder && !FirstListing(narrow_path)) return false;
  std::string& list = UninstallState().removal_list;
  if (kind != kRemoveFile) list += kKindCharacters[kind];
  list += narrow_path;
  list += "\r\n";
  return true;
}

bool AddRemovalEntry(std::wstring_view path, int kind) {
  return AddRemovalEntry(std::string_view(qx::ToNarrowPath(path, qx::kCodePageNone)), kind);
}

void ResetRemovalList() {
  UninstallState().removal_list.clear();
  // The set must be emptied with the list; otherwise a folder that could not be deleted would be
  // refused as a duplicate when it is listed again.
  UninstallState().listed_folders.clear();
}

void AppendRegistry2Text(std::wstring_view text) { UninstallState().registry2_text += ToUtf8(text); }

std::wstring Registry2Text() { return FromUtf8(UninstallState().registry2_text); }

std::wstring UninstallDataPath() { return qx::JoinPath(Folders().uninstall_dir, kUninstallDataFileName); }

std::string UninstallDataText() {
  UninstallData& data = UninstallState();
  TakeFromConfiguration(data);
  return FormatUninstallData(data);
}

bool WriteUninstallData() { return WriteUninstallData(UninstallDataPath()); }

bool WriteUninstallData(std::wstring_view path) {
  return qx::WriteWholeFile(path, UninstallDataText()) == qx::kFileOk;
}

void ReadUninstallData(std::string_view text) {
  UninstallData read;
  ParseUninstallData(text, read);
  UninstallData& data = UninstallState();
  data.removal_list += read.removal_list;
  data.association_text += read.association_text;
  data.firewall_text += read.firewall_text;
  data.inf_text += read.inf_text;
  data.msi_text += read.msi_text;
  data.registry2_text += read.registry2_text;
  for (AssociationRemoval& association : read.associations) data.associations.push_back(std::move(association));
  for (const UninstallString& entry : read.strings) StoreString(entry.id, entry.text);
  // This assignment is unconditional: a text without a caption entry leaves the configured caption
  // empty.
  MutableConfig().BannerCaption = U16(FromUtf8(read.banner_caption));
  auto& rules = MutableConfig().AutoCloseRules;
  rules.insert(rules.end(), read.auto_close_rules.begin(), read.auto_close_rules.end());
  auto& deletions = MutableConfig().FileDeletions;
  deletions.insert(deletions.end(), read.file_deletions.begin(), read.file_deletions.end());
}

}  // namespace tess
