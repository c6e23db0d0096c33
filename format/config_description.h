// The configuration stream, field by field, written once. The reader, the
// writer and the field lister all walk this description, so the stream they
// read and write cannot drift apart. A visitor V provides:
//   Field(number, name)       names the value that follows (for lists and errors)
//   U8/U16/U32/I32/F64/Date   fixed-width values, optionally with a Limit
//   CS/P1/P2/P4 (std::string or std::u16string), Z8, Z16, Reserved(n)
//   Bitmap(bytes)             I32 length, then the bytes when the length is above 0
//   When(condition) -> bool   a group present only when condition holds
//   Hook(point)               a point where the reader adjusts the record
//   CountedList(list, Limit, describe-element)
//   TerminatedList(list, &Entry::first, terminator, max, code, describe-rest)
//   StringTables(names, table)  fields 79 to 82
//   EndMarker()
// C is InstallerConfig or const InstallerConfig.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/config_record.h"
#include "format/corruption.h"

namespace tformat {

// An inclusive range and the corruption code for a value outside it.
struct Limit {
  // Both ends are accepted: with {1, 200}, the values 1 and 200 pass, while 0 and 201 give Code.
  uint32_t Min;
  uint32_t Max;
  int Code;
};

// Where the reader adjusts the record while reading; see ConfigHooks.
enum class ConfigHook {
  // Each point stands at a fixed place in the walk, and later points build on what earlier ones
  // settled: DisplayName is final before Description, SharedPath or UninstallKey fall back to it.
  AfterProductFlags,
  AfterRunMode,
  AfterDialogPosition,
  AfterDisplayName,
  AfterDescription,
  AfterBitness,
  AfterSharedPath,
  AfterProductStartMenu,
  AfterDisplayVersion,
  AfterDefaultInstallDir,
  AfterUninstallKey,
  AfterPrerequisite,
  AfterDesktopFolder,
  AfterLanguageNames,
  AfterEndMarker,
};

// The 16-bit field could hold up to 65535, so the limit does real work: 9999 passes and 10000 is
// reported.
inline constexpr Limit kStatusDelayLimit{0, 9999, kStatusDelayRange};
inline constexpr Limit kBitmapSizeLimit{0, 100, kBitmapSizeRange};
inline constexpr Limit kLicenseCountLimit{0, 20, kLicenseCountRange};
inline constexpr Limit kReadmeCountLimit{0, 20, kReadmeCountRange};
inline constexpr Limit kAssociationCountLimit{0, 1000, kAssociationCountRange};
inline constexpr Limit kShortcutCountLimit{0, 1000, kShortcutCountRange};
inline constexpr Limit kUninstallDataCountLimit{0, 1000, kUninstallDataCountRange};
// A language count of 0 is corrupt, unlike an empty shortcut list. The reader takes this count
// from one byte, so on the high side only 201 to 255 can fail.
inline constexpr Limit kLanguageCountLimit{1, 200, kLanguageCountRange};
inline constexpr Limit kStringCountLimit{1, 10000, kStringCountRange};
// Terminated lists store no count, so these caps are what bounds them while reading. A list of
// exactly 1000 entries followed by its terminator is still accepted.
inline constexpr uint32_t kMaxFileDeletions = 1000;
inline constexpr uint32_t kMaxAutoCloseRules = 1000;

// For the visitors that name fields: describes each element of a list with
// its fields named "<list>[<index>]." + field, then ends the naming.
template <class T, class Describe>
void DescribeElements(const std::vector<T>& list, const std::string& list_name, std::string& prefix,
                      Describe describe) {
  const std::string name = list_name;  // the caller's name changes as elements are described
  for (size_t i = 0; i < list.size(); ++i) {
    // For element 2 of "Shortcuts" the prefix becomes "Shortcuts[2].", and a Field call for
    // "Target" then yields "Shortcuts[2].Target".
    prefix = name + "[" + std::to_string(i) + "].";
    describe(list[i]);
  }
  // Without this, the next field after the list would still be named as part of its last element.
  prefix.clear();
}

// The order of the calls is the stream layout: values carry no tags, so moving, adding or dropping
// a line changes the format for reading and writing alike. Numbers only label values, and several
// values may share one. Conditions are evaluated during the walk, so a group may depend only on
// fields described above it.
template <class V, class C>
void DescribeConfig(V& v, C& c) {
  v.Field(1, "ProductFlagsLow"), v.U32(c.ProductFlagsLow);
  v.Field(1, "ProductFlagsHigh"), v.U32(c.ProductFlagsHigh);
  // The hook may change the flags, and the conditions at fields 42 and 70 test them as they stand
  // afterwards. A bit that decides whether a group is present must therefore keep its stored value
  // here.
  v.Hook(ConfigHook::AfterProductFlags);
  v.Field(2, "RunMode"), v.U8(c.RunMode);
  v.Hook(ConfigHook::AfterRunMode);
  v.Field(3, "TaskbarText"), v.CS(c.TaskbarText);
  v.Field(4, "DisplayTitle"), v.CS(c.DisplayTitle);
  v.Field(5, "TitleSize"), v.F64(c.TitleSize);
  v.Field(6, "DialogPosition"), v.U32(c.DialogPosition);
  // The reader compares the stream checksum at this point when one is expected, so a corruption
  // code from any later field then means that the sum matched.
  v.Hook(ConfigHook::AfterDialogPosition);
  v.Field(7, "StatusDelay"), v.U16(c.StatusDelay, kStatusDelayLimit);
  v.Field(8, "ShortcutMode"), v.U8(c.ShortcutMode);
  v.Field(9, "UninstallerDate"), v.Date(c.UninstallerDate);
  v.Field(10, "Publisher"), v.CS(c.Publisher);
  v.Field(11, "DisplayName"), v.CS(c.DisplayName);
  // A product name given by the caller replaces the stored one here, before the later fields that
  // fall back to DisplayName are settled.
  v.Hook(ConfigHook::AfterDisplayName);
  v.Field(12, "Description"), v.CS(c.Description);
  v.Hook(ConfigHook::AfterDescription);
  v.Field(13, "Bitness"), v.U8(c.Bitness);
  v.Hook(ConfigHook::AfterBitness);
  v.Field(14, "SharedFolderBase"), v.U8(c.SharedFolderBase);
  v.Field(15, "SharedPath"), v.CS(c.SharedPath);
  // The fallback for an empty SharedPath needs Publisher and DisplayName, both of which are
  // already read.
  v.Hook(ConfigHook::AfterSharedPath);
  v.Field(16, "SharedSubfolder"), v.CS(c.SharedSubfolder);
  v.Field(17, "ProductStartMenu"), v.Z16(c.ProductStartMenu);
  v.Hook(ConfigHook::AfterProductStartMenu);
  v.Field(18, "DisplayVersion"), v.CS(c.DisplayVersion);
  v.Hook(ConfigHook::AfterDisplayVersion);
  v.Field(19, "DefaultInstallDir"), v.Z16(c.DefaultInstallDir);
  v.Hook(ConfigHook::AfterDefaultInstallDir);
  v.Field(20, "ProductRegistry"), v.Z16(c.ProductRegistry);
  v.Field(21, "Registry2"), v.P4(c.Registry2);
  v.Field(22, "RegistryFile"), v.CS(c.RegistryFile);
  v.Field(23, "BitmapSize"), v.U32(c.BitmapSize, kBitmapSizeLimit);
  v.Field(24, "StretchMode"), v.U32(c.StretchMode);
  v.Field(25, "GreetingLink"), v.P2(c.GreetingLink);
  // An element is a bare text rather than a record, so its description is a single value call with
  // no Field call of its own.
  v.Field(26, "LicenseTexts"), v.CountedList(c.LicenseTexts, kLicenseCountLimit, [&](auto& text) {
    v.P4(text);
  });
  v.Field(27, "ReadmeTexts"), v.CountedList(c.ReadmeTexts, kReadmeCountLimit, [&](auto& text) {
    v.P4(text);
  });
  v.Field(28, "UninstallSubdir"), v.CS(c.UninstallSubdir);
  v.Field(29, "UninstallerName"), v.Z8(c.UninstallerName);
  v.Field(30, "UninstallKey"), v.CS(c.UninstallKey);
  v.Hook(ConfigHook::AfterUninstallKey);
  v.Field(31, "InstallPathValue"), v.Z8(c.InstallPathValue);
  v.Field(32, "BannerCaption"), v.CS(c.BannerCaption);
  v.Field(33, "SideBitmapFrame"), v.U8(c.SideBitmapFrame);
  v.Field(34, "TitleColor"), v.U32(c.TitleColor);
  v.Field(35, "TitleShadow"), v.U8(c.TitleShadow);
  v.Field(36, "TitlePosition"), v.U8(c.TitlePosition);
  v.Field(37, "TitleFont"), v.Z8(c.TitleFont);
  v.Field(38, "TopColor"), v.U32(c.TopColor);
  v.Field(39, "BottomColor"), v.U32(c.BottomColor);
  v.Field(40, "BackgroundBitmap"), v.Bitmap(c.BackgroundBitmap);
  if (v.When(!c.BackgroundBitmap.empty())) {
    v.Field(40, "BitmapTPI"), v.U32(c.BitmapTPI);
  }
  v.Field(41, "CopyrightPos"), v.U8(c.CopyrightPos);
  // With position 0 the four values below are absent from the stream, and the next value is the
  // prerequisite group or StartSound.
  if (v.When(c.CopyrightPos != 0)) {
    v.Field(41, "CopyrightColor"), v.U32(c.CopyrightColor);
    v.Field(41, "CopyrightSize"), v.F64(c.CopyrightSize);
    v.Field(41, "CopyrightText"), v.CS(c.CopyrightText);
    v.Field(41, "CopyrightFont"), v.CS(c.CopyrightFont);
  }
  if (v.When((c.ProductFlagsLow & kLowPrerequisite) != 0)) {
    v.Field(42, "PrerequisiteKey"), v.CS(c.PrerequisiteKey);
    v.Field(42, "PrerequisiteName"), v.CS(c.PrerequisiteName);
    v.Field(42, "PrerequisiteVersion"), v.CS(c.PrerequisiteVersion);
    // Inside the group on purpose of its condition: the fallbacks for the key and name are applied
    // only when the group is present.
    v.Hook(ConfigHook::AfterPrerequisite);
  }
  v.Field(43, "StartSound"), v.CS(c.StartSound);
  v.Field(44, "DesktopFolder"), v.CS(c.DesktopFolder);
  v.Hook(ConfigHook::AfterDesktopFolder);
  v.Field(45, "DesktopFolderIcon"), v.P4(c.DesktopFolderIcon);
  v.Field(46, "PreInstallBatch"), v.CS(c.PreInstallBatch);
  v.Field(46, "PostInstallBatch"), v.CS(c.PostInstallBatch);
  v.Field(46, "ExitBatch"), v.CS(c.ExitBatch);
  v.Field(47, "UninstallBatch1"), v.CS(c.UninstallBatch1);
  v.Field(47, "UninstallBatch2"), v.CS(c.UninstallBatch2);
  v.Field(47, "UpgradeBatch"), v.CS(c.UpgradeBatch);
  v.Field(48, "ReinstallBatch"), v.CS(c.ReinstallBatch);
  // These bytes have no member in the record; the reader skips them, but they still count in the
  // layout, so field 50 starts 20 bytes further on.
  v.Field(49, "Reserved"), v.Reserved(20);
  v.Field(50, "ExcludedSystems"), v.U32(c.ExcludedSystems);
  v.Field(51, "ArchiveFromFile"), v.U8(c.ArchiveFromFile);
  v.Field(52, "LaunchProgram"), v.CS(c.LaunchProgram);
  v.Field(53, "OpenFile1"), v.CS(c.OpenFile1);
  v.Field(54, "OpenFile2"), v.CS(c.OpenFile2);
  v.Field(55, "StartURL"), v.CS(c.StartURL);
  v.Field(56, "BeginURL"), v.CS(c.BeginURL);
  v.Field(57, "NewInstallURL"), v.CS(c.NewInstallURL);
  v.Field(58, "UpgradeURL"), v.CS(c.UpgradeURL);
  v.Field(59, "DowngradeURL"), v.CS(c.DowngradeURL);
  v.Field(60, "ReinstallURL"), v.CS(c.ReinstallURL);
  v.Field(61, "NotifyURL"), v.CS(c.NotifyURL);
  v.Field(62, "LinkURL"), v.CS(c.LinkURL);
  v.Field(63, "MinimumInstalledVersion"), v.Z8(c.MinimumInstalledVersion);
  v.Field(64, "NoDowngradeBelow"), v.P1(c.NoDowngradeBelow);
  v.Field(65, "Password"), v.CS(c.Password);
  v.Field(66, "MustUninstallBelow"), v.CS(c.MustUninstallBelow);
  v.Field(67, "FirewallRules"), v.CS(c.FirewallRules);
  v.Field(68, "AddToPathSubfolder"), v.CS(c.AddToPathSubfolder);
  v.Field(69, "AdditionalDiskSpace"), v.U64(c.AdditionalDiskSpace);
  // No count is stored: the number of values comes from the size of PageStyles in the record, so
  // changing that size shifts every later field.
  for (auto& style : c.PageStyles) v.Field(69, "PageStyles"), v.U32(style);
  if (v.When((c.ProductFlagsLow & kLowUninstallSupport) != 0)) {
    v.Field(70, "UninstallerIcon"), v.P4(c.UninstallerIcon);
  }
  v.Field(71, "FileDeletions");
  // The list reads Path itself, since that text is compared with the terminator before the rest of
  // an entry is known to exist. The lambda therefore describes only what follows Path.
  v.TerminatedList(c.FileDeletions, &FileDeletion::Path, kFileDeletionEnd,
                   kMaxFileDeletions, kFileDeletionCountRange, [&](auto& e) {
                     v.Field(71, "Condition"), v.U8(e.Condition);
                     v.Field(71, "Value"), v.Z8(e.Value);
                     v.Field(71, "Flags"), v.U8(e.Flags);
                   });
  v.Field(72, "FileAssociations");
  // The count comes first, and each element then holds these nine values in this order. An element
  // has no length of its own, so one misread value shifts everything after it.
  v.CountedList(c.FileAssociations, kAssociationCountLimit, [&](auto& e) {
    v.Field(72, "Type"), v.I32(e.Type);
    v.Field(72, "Extension"), v.Z8(e.Extension);
    v.Field(72, "Class"), v.Z8(e.Class);
    v.Field(72, "Description"), v.Z8(e.Description);
    v.Field(72, "Verb"), v.Z8(e.Verb);
    v.Field(72, "VerbLabel"), v.Z8(e.VerbLabel);
    v.Field(72, "Command"), v.Z8(e.Command);
    v.Field(72, "Language"), v.Z16(e.Language);
    v.Field(72, "Icon"), v.Z8(e.Icon);
  });
  v.Field(73, "Shortcuts");
  v.CountedList(c.Shortcuts, kShortcutCountLimit, [&](auto& e) {
    v.Field(73, "Target"), v.CS(e.Target);
    v.Field(73, "Name"), v.CS(e.Name);
    v.Field(73, "Icon"), v.Z8(e.Icon);
    v.Field(73, "Arguments"), v.CS(e.Arguments);
    v.Field(73, "WorkingFolder"), v.Z8(e.WorkingFolder);
    v.Field(73, "Desktop"), v.U8(e.Desktop);
    v.Field(73, "StartMenu"), v.U8(e.StartMenu);
    v.Field(73, "Startup"), v.U8(e.Startup);
    v.Field(73, "Folder"), v.Z8(e.Folder);
    v.Field(73, "Show"), v.U8(e.Show);
    v.Field(73, "NoRemoval"), v.U8(e.NoRemoval);
  });
  // These four values belong to the record itself and come once, after the last shortcut, whatever
  // the shortcut count is.
  v.Field(74, "RootShortcutTarget"), v.CS(c.RootShortcutTarget);
  v.Field(74, "RootShortcutName"), v.CS(c.RootShortcutName);
  v.Field(74, "PinTarget"), v.Z16(c.PinTarget);
  v.Field(74, "PinName"), v.Z16(c.PinName);
  v.Field(75, "UninstallValues");
  v.CountedList(c.UninstallValues, kUninstallDataCountLimit, [&](auto& e) {
    v.Field(75, "Name"), v.Z8(e.Name);
    v.Field(75, "Type"), v.U8(e.Type);
    v.Field(75, "Value"), v.CS(e.Value);
  });
  v.Field(76, "SupportOffer"), v.P2(c.SupportOffer);
  v.Field(77, "ProductIcon"), v.P4(c.ProductIcon);
  v.Field(78, "AutoCloseRules");
  // Laid out like FileDeletions: ClassPattern doubles as the end test, and an entry's other four
  // values follow it only when it is not the terminator.
  v.TerminatedList(c.AutoCloseRules, &AutoCloseRule::ClassPattern, kAutoCloseEnd,
                   kMaxAutoCloseRules, kAutoCloseCountRange, [&](auto& e) {
                     v.Field(78, "TitlePattern"), v.Z8(e.TitlePattern);
                     v.Field(78, "ProgramName"), v.Z8(e.ProgramName);
                     v.Field(78, "Action"), v.U8(e.Action);
                     v.Field(78, "PhaseMask"), v.U8(e.PhaseMask);
                   });
  // Names only the first count; StringTables goes on to the string count, the language names and
  // the texts in one call.
  v.Field(79, "LanguageCount");
  v.StringTables(c.LanguageNames, c.StringTable);
  // Runs after the whole of StringTables, so the texts have been read too, not just the names.
  v.Hook(ConfigHook::AfterLanguageNames);
  // A known value at the end shows that the fields before it were read at the right places: a
  // shift by even one byte would normally miss it.
  v.Field(83, "EndMarker"), v.EndMarker();
  // Reached by the reader only when the marker matched, so work done here sees a completely read
  // record.
  v.Hook(ConfigHook::AfterEndMarker);
}

}  // namespace tformat
