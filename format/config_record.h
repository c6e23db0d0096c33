// The configuration record: everything the payload says about one product, in
// the order the configuration stream stores it. The stream layout itself is
// described once, in config_description.h; reader and writer both follow it.
#pragma once

#include "format/product_flags.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/text_table.h"

namespace tformat {

// Six signed values as stored: month 0 means no date, a negative hour no time.
struct StoredDate {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t Hour = -1;
  int32_t Minute = 0;
  int32_t Second = 0;
  bool operator==(const StoredDate&) const = default;
};

// A conditional deletion rule ([ConditionalDelete]).
struct FileDeletion {
  std::string Path;  // narrow path form, may hold wildcards and variables
  uint8_t Condition = 0;      // signed 8-bit in use; stored as read
  std::string Value;
  uint8_t Flags = 0;          // bit 2 during installation, bit 3 during uninstallation
  bool operator==(const FileDeletion&) const = default;
};

struct FileAssociation {
  int32_t Type = 0;
  std::string Extension;
  std::string Class;
  std::string Description;
  std::string Verb;
  std::string VerbLabel;
  std::string Command;      // narrow path form
  std::u16string Language;  // empty: every language
  std::string Icon;         // narrow path form
  bool operator==(const FileAssociation&) const = default;
};

// One shortcut request as the configuration lists it.
struct ShortcutEntry {
  std::u16string Target;
  std::u16string Name;
  std::string Icon;
  std::u16string Arguments;
  std::string WorkingFolder;
  uint8_t Desktop = 0;
  uint8_t StartMenu = 0;
  uint8_t Startup = 0;
  std::string Folder;
  uint8_t Show = 0;
  uint8_t NoRemoval = 0;
  // Not stored: set for every entry read from the configuration, as opposed
  // to the requests the archive's file records make.
  bool FromConfiguration = true;
  bool operator==(const ShortcutEntry&) const = default;
};

// An extra value of the product's uninstall key.
struct UninstallData {
  std::string Name;
  uint8_t Type = 0;  // 1 string, 2 expandable string, 4 number
  std::string Value;
  bool operator==(const UninstallData&) const = default;
};

struct AutoCloseRule {
  std::string ClassPattern;
  std::string TitlePattern;
  std::string ProgramName;
  uint8_t Action = 0;     // kCloseAction*
  uint8_t PhaseMask = 0;  // kClosePhase* bits
  bool operator==(const AutoCloseRule&) const = default;
};

// AutoCloseRule::Action: what is done to a matching window.
inline constexpr uint8_t kCloseActionClose = 0;      // post WM_CLOSE
inline constexpr uint8_t kCloseActionQuit = 1;       // post WM_QUIT
inline constexpr uint8_t kCloseActionAsk = 2;        // ask until the window is gone
inline constexpr uint8_t kCloseActionTerminate = 3;  // end the owning process

// AutoCloseRule::PhaseMask: when a rule applies. Only rules with the
// uninstaller's first phase are kept for Uninstall.DAT.
inline constexpr uint8_t kClosePhaseInstall = 0x1;               // before the installation folder is chosen
inline constexpr uint8_t kClosePhaseBeforeConfirmation = 0x2;    // uninstaller, before it asks
inline constexpr uint8_t kClosePhaseAfterConfirmation = 0x4;     // uninstaller, after it was confirmed

// Field numbers in the comments are the stream order (1..83).
struct InstallerConfig {
  uint32_t ProductFlagsLow = 0;   // 1
  uint32_t ProductFlagsHigh = 0;  // 1
  uint8_t RunMode = 0;            // 2
  std::u16string TaskbarText;     // 3
  std::u16string DisplayTitle;    // 4
  double TitleSize = 0;           // 5
  uint32_t DialogPosition = 27;   // 6
  uint16_t StatusDelay = 0;       // 7: 0..9999 ms
  uint8_t ShortcutMode = 0;       // 8
  StoredDate UninstallerDate;     // 9
  std::u16string Publisher;       // 10
  std::u16string DisplayName;     // 11
  std::u16string Description;     // 12
  uint8_t Bitness = 0;            // 13
  uint8_t SharedFolderBase = 0;   // 14
  std::u16string SharedPath;      // 15
  std::u16string SharedSubfolder; // 16
  std::u16string ProductStartMenu;   // 17
  std::string DisplayVersion;        // 18
  std::u16string DefaultInstallDir;  // 19
  std::u16string ProductRegistry;    // 20
  std::u16string Registry2;          // 21
  std::string RegistryFile;          // 22: file image
  uint32_t BitmapSize = 0;           // 23: 0..100
  uint32_t StretchMode = 0;          // 24
  std::u16string GreetingLink;       // 25
  std::vector<std::string> LicenseTexts;  // 26: 0..20, RTF (8-bit) or UTF-16 bytes
  std::vector<std::string> ReadmeTexts;   // 27: 0..20
  std::u16string UninstallSubdir;    // 28
  std::string UninstallerName;       // 29
  std::u16string UninstallKey;       // 30
  std::string InstallPathValue;      // 31
  std::u16string BannerCaption;      // 32
  uint8_t SideBitmapFrame = 0;       // 33
  uint32_t TitleColor = 0;           // 34
  uint8_t TitleShadow = 0;           // 35
  uint8_t TitlePosition = 0;         // 36
  std::string TitleFont;             // 37
  uint32_t TopColor = 0;             // 38
  uint32_t BottomColor = 0;          // 39
  std::string BackgroundBitmap;      // 40: file image
  uint32_t BitmapTPI = 0;            // 40: present only with a bitmap
  uint8_t CopyrightPos = 0;          // 41: 0 = no copyright line, the four below absent
  uint32_t CopyrightColor = 0;       // 41
  double CopyrightSize = 0;          // 41
  std::u16string CopyrightText;      // 41
  std::string CopyrightFont;         // 41
  std::u16string PrerequisiteKey;    // 42: only with ProductFlagsLow 0x10000
  std::u16string PrerequisiteName;   // 42
  std::string PrerequisiteVersion;   // 42
  std::string StartSound;            // 43: WAVE file image
  std::u16string DesktopFolder;      // 44
  std::string DesktopFolderIcon;     // 45: file image
  std::string PreInstallBatch;       // 46
  std::string PostInstallBatch;      // 46
  std::string ExitBatch;             // 46
  std::string UninstallBatch1;       // 47
  std::string UninstallBatch2;       // 47
  std::string UpgradeBatch;          // 47
  std::string ReinstallBatch;        // 48
  // 49: 20 reserved bytes, read and ignored.
  uint32_t ExcludedSystems = 0;      // 50
  uint8_t ArchiveFromFile = 0;       // 51
  std::string LaunchProgram;         // 52: narrow path form
  std::u16string OpenFile1;          // 53
  std::u16string OpenFile2;          // 54
  std::string StartURL;              // 55
  std::string BeginURL;              // 56
  std::string NewInstallURL;         // 57
  std::string UpgradeURL;            // 58
  std::string DowngradeURL;          // 59
  std::string ReinstallURL;          // 60
  std::string NotifyURL;             // 61
  std::string LinkURL;               // 62
  std::string MinimumInstalledVersion;  // 63
  std::string NoDowngradeBelow;      // 64
  std::u16string Password;           // 65
  std::string MustUninstallBelow;    // 66
  std::string FirewallRules;         // 67
  std::u16string AddToPathSubfolder; // 68
  uint64_t AdditionalDiskSpace = 0;  // 69
  // 69: layout style of the Greeting, Language, License, Readme, ChooseDir,
  // StartMenu, Progress and Summary pages, in this order.
  std::array<uint32_t, 8> PageStyles{};
  std::string UninstallerIcon;       // 70: only with ProductFlagsLow 0x4
  std::vector<FileDeletion> FileDeletions;        // 71: at most 1000
  std::vector<FileAssociation> FileAssociations;  // 72: 0..1000
  std::vector<ShortcutEntry> Shortcuts;           // 73: 0..1000
  std::u16string RootShortcutTarget; // 74
  std::u16string RootShortcutName;   // 74
  std::u16string PinTarget;          // 74
  std::u16string PinName;            // 74
  std::vector<UninstallData> UninstallValues;     // 75: 0..1000
  std::string SupportOffer;          // 76
  std::string ProductIcon;           // 77: file image
  std::vector<AutoCloseRule> AutoCloseRules;      // 78: at most 1000
  // 79..82: LanguageCount (1..200) and StringCount (1..10000) are the sizes of
  // these; StringTable.Text(id, language).
  std::vector<std::u16string> LanguageNames;
  TextTable StringTable;
  // 83: end marker.

  // Not stored; set by the reader: the last language named exactly "English", else 0.
  size_t DefaultLanguage = 0;
};

// Page order of InstallerConfig::PageStyles.
enum class PageStyleIndex : size_t {
  Greeting, Language, License, Readme, ChooseDir, StartMenu, Progress, Summary
};

inline constexpr uint32_t kConfigEndMarker = 0xD3E82B97u;
inline constexpr char kFileDeletionEnd[] = "~~THE END~~";
inline constexpr char kAutoCloseEnd[] = "~~THE~END~~";


}  // namespace tformat
