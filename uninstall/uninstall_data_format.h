// Uninstall.DAT as text: what the file holds and how it is written and read
// back. Everything is kept in its 8-bit file form (removal lines and most
// sections as the installer holds them, strings and [Registry2] as UTF-8), so
// this part needs no Windows headers and can be exercised on any host.
//
// Layout: the removal list (one line per item, before any header), then
// sections, each introduced by CR LF CR LF, the header, CR LF:
//   [Strings]            always; "~N" lines followed by the value, "~999" last
//   [AutoClose]          CSV: class pattern, title pattern, program, action
//   [Associations]       extension~!~class~!~verb~!~icon
//   [Firewall] [INF] [MSI]  lines as their producers write them
//   [Registry2]          CSV records, UTF-8
//   [ConditionalDelete]  CSV: path, condition, value, flags
#pragma once

#include "format/config_record.h"
#include "format/string_ids.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tess {

// Removal list line kinds.
inline constexpr int kRemoveFile = 0;
inline constexpr int kRemoveFolder = 1;          // "~": removed when empty
inline constexpr int kRemoveRegistryValue = 2;   // "!"
inline constexpr int kRemoveRegistryKey = 3;     // "^"
inline constexpr int kRemoveRegistryKey64 = 4;   // "*": the 64-bit registry view

// The texts the uninstaller shows, copied in the install-time language.
// The file stores each with its number.
inline constexpr std::array<tformat::StringId, 31> kUninstallStringIds = {
    tformat::kStrUninstallErrorSummary, tformat::kStrUninstallCompleteCaption, tformat::kStrQuestionCaption, tformat::kStrNonAsciiFolder,
    tformat::kStrUninstallComplete, tformat::kStrSharedFileCaption, tformat::kStrCancelButton, tformat::kStrUninstallConfirmation,
    tformat::kStrUninstallerCaption, tformat::kStrFontQuestion, tformat::kStrFontCaption, tformat::kStrUndeletableFile,
    tformat::kStrSharedFileQuestion, tformat::kStrInstallerCaption, tformat::kStrStatusRemovingFonts, tformat::kStrStatusRemovingSharedFiles,
    tformat::kStrStatusRemovingRegistry, tformat::kStrStatusRemovingAssociations, tformat::kStrUninstallProgressText, tformat::kStrRestartAfterRemoval,
    tformat::kStrYesButton, tformat::kStrNoButton, tformat::kStrCloseProgramInstaller, tformat::kStrRetryButton,
    tformat::kStrUninstallCancelled, tformat::kStrUninstallButton, tformat::kStrCloseProgramUninstaller, tformat::kStrStatusRemovingPackages,
    tformat::kStrSupportOffer, tformat::kStrSupportOfferTitle, tformat::kStrCancelCaption};
inline constexpr int kBannerCaptionId = tformat::kStrBannerCaption;

inline constexpr std::string_view kAssociationSeparator = "~!~";
inline constexpr uint8_t kDeletionAtUninstall = 0x8;

struct UninstallString {
  int id = 0;
  std::string text;  // UTF-8
};

// A file association to remove, as [Associations] gives it back.
struct AssociationRemoval {
  std::string extension;
  std::string class_name;
  std::string verb;
  std::string icon;
};

struct UninstallData {
  std::string removal_list;  // CR LF-terminated lines
  // Folders already listed: decoded, lower-case.
  std::unordered_set<std::wstring> listed_folders;
  std::vector<UninstallString> strings;  // in file order, without 999
  std::string banner_caption;            // UTF-8
  std::vector<tformat::AutoCloseRule> auto_close_rules;
  // Section texts, CR LF-terminated lines. The reader fills associations
  // rather than association_text.
  std::string association_text;
  std::string firewall_text;
  std::string inf_text;
  std::string msi_text;
  std::vector<AssociationRemoval> associations;
  std::string registry2_text;  // UTF-8
  std::vector<tformat::FileDeletion> file_deletions;
};

// The whole file. Conditional deletions that do not apply at uninstallation
// are left out.
std::string FormatUninstallData(const UninstallData& data);

// Adds what the text holds to `data`; a malformed line is ignored, never fatal.
void ParseUninstallData(std::string_view text, UninstallData& data);

// Lines of a text: a line ends at CR, LF, CR LF or LF CR; the last may lack a
// break. Without the breaks.
std::vector<std::string_view> SplitDataLines(std::string_view text);

// The leading integer of a text ("12abc" is 12), saturated to the int range;
// 0 without digits.
int LeadingInteger(std::string_view text);

}  // namespace tess
