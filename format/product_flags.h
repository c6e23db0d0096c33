// The configuration's flag words, one name for each bit: ProductFlagsLow,
// ProductFlagsHigh and the header's ProductFlags2. The engine acts on them,
// the builder sets them (its option names follow each comment).
#pragma once

#include <cstdint>

namespace tformat {

// ProductFlagsLow.
inline constexpr uint32_t kLowMustUninstallOlder = 0x1;          // must_uninstall_older
inline constexpr uint32_t kLowUninstallerStartMenuShortcut = 0x2;  // uninstaller_start_menu_shortcut
// Look for a previous installation, register the product for uninstallation
// and use a shared folder; the configuration stores field 70 only with it.
inline constexpr uint32_t kLowUninstallSupport = 0x4;            // uninstall_registration
inline constexpr uint32_t kLowAskBeforeEachFont = 0x10;         // uninstaller: ask before removing each font
inline constexpr uint32_t kLowCompressedBlocks = 0x20;           // set by the builder: archive blocks are deflated
inline constexpr uint32_t kLowKeepLog = 0x40;                    // always_keep_log
inline constexpr uint32_t kLowChooseFolderPage = 0x80;           // choose_folder_page
inline constexpr uint32_t kLowSingleInstance = 0x100;            // single_instance
inline constexpr uint32_t kLowRestartOnLockedNewFile = 0x800;    // replace_at_restart_always
inline constexpr uint32_t kLowAddToPath = 0x1000;                // add_to_path
// The stored form of "a restart is needed"; the engine keeps it in its run
// state instead and never changes the loaded configuration.
inline constexpr uint32_t kLowRestartRequired = 0x4000;
inline constexpr uint32_t kLowBackgroundBitmap = 0x8000;         // set by the builder: a background picture is stored
inline constexpr uint32_t kLowPrerequisite = 0x10000;
// Uninstaller: ask before deleting each shared file whose count reached zero.
inline constexpr uint32_t kLowAskBeforeSharedFileRemoval = 0x20000;            // set by the builder: fields 42 present
inline constexpr uint32_t kLowVerifyWrites = 0x40000;            // verify_written_files
inline constexpr uint32_t kLowClearAttributesOnRetry = 0x80000;  // clear_read_only_on_overwrite
inline constexpr uint32_t kLowLogEveryFile = 0x100000;           // verbose_log
inline constexpr uint32_t kLowNoCancelDuringProgress = 0x200000;  // no_cancel_during_progress
inline constexpr uint32_t kLowNoCompletionMessage = 0x400000;    // no_finish_page
inline constexpr uint32_t kLowPreInstallBatchOption = 0x800000;  // pre_install_batch_option
inline constexpr uint32_t kLowPostInstallBatchOption = 0x1000000;  // post_install_batch_option
inline constexpr uint32_t kLowExitBatchHidden = 0x2000000;       // exit_batch_hidden
inline constexpr uint32_t kLowNoPreviousInstallQuestion = 0x10000000;  // no_previous_install_question
inline constexpr uint32_t kLowNoBackgroundWindow = 0x20000000;   // no_background_window
inline constexpr uint32_t kLowConfirmFolder = 0x80000000;        // confirm_folder

// ProductFlagsHigh.
inline constexpr uint32_t kHighVerifyImage = 0x1;                // set by the builder: the image checksum is checked
inline constexpr uint32_t kHighUninstallerDesktopShortcut = 0x2;  // uninstaller_desktop_shortcut
inline constexpr uint32_t kHighStartMenuPage = 0x4;              // start_menu_page
inline constexpr uint32_t kHighErrorBoxesInAutomaticMode = 0x8;  // errors_in_automatic_mode
inline constexpr uint32_t kHighCompareVersions = 0x10;           // version_question
inline constexpr uint32_t kHighRefuseNetworkFolders = 0x20;      // refuse_network_folders
inline constexpr uint32_t kHighUninstallerShortcutInUninstallFolder = 0x40;  // uninstaller_shortcut_in_uninstall_folder
inline constexpr uint32_t kHighWholeScreen = 0x100;              // maximize_background
inline constexpr uint32_t kHighAskRestartInAutomaticMode = 0x200;  // ask_restart_in_automatic_mode
inline constexpr uint32_t kHighKeepTitleOnLanguageChange = 0x400;  // keep_title_on_language_change
inline constexpr uint32_t kHighNoGreetingPage = 0x800;           // no_greeting_page
inline constexpr uint32_t kHighMinimumVersion = 0x1000;          // minimum_installed_version_question
inline constexpr uint32_t kHighWriteReadmes = 0x4000;            // write_readme_files
inline constexpr uint32_t kHighWriteLicences = 0x8000;           // write_license_files
inline constexpr uint32_t kHighQuietStatus = 0x20000;            // hide_destinations: status line without file paths
inline constexpr uint32_t kHighInstallFolderRights = 0x40000;    // full_rights_on_install_folder
inline constexpr uint32_t kHighProgressWindow = 0x80000;         // progress_window
inline constexpr uint32_t kHighProgramIconInDialogs = 0x100000;  // program_icon_in_dialogs
inline constexpr uint32_t kHighRestartMarker = 0x200000;         // restart_marker
inline constexpr uint32_t kHighRefuseRemovableDrives = 0x800000;  // refuse_removable_drives
inline constexpr uint32_t kHighNoRegistrationOnRemovable = 0x1000000;  // removable_no_uninstall_registration
inline constexpr uint32_t kHighOfferLogView = 0x2000000;         // offer_view_log
inline constexpr uint32_t kHighDesktopFolderDefaultsToName = 0x4000000;  // desktop_folder_defaults_to_name
inline constexpr uint32_t kHighLogShortcut = 0x8000000;          // log_shortcut
inline constexpr uint32_t kHighUpgradeBatchOption = 0x10000000;  // upgrade_batch_option
inline constexpr uint32_t kHighReinstallBatchOption = 0x20000000;  // reinstall_batch_option
inline constexpr uint32_t kHighSharedFolderRights = 0x40000000;  // shared_folder_full_rights

// ProductFlags2 (the payload header's flag word).
inline constexpr uint32_t kFlags2ReinstallBatchSameVersionOnly = 0x1;  // reinstall_batch_same_version_only
inline constexpr uint32_t kFlags2RestorePoint = 0x2;             // restore_point
inline constexpr uint32_t kFlags2LaunchChecked = 0x4;            // launch_checked
inline constexpr uint32_t kFlags2OpenFile1Checked = 0x8;         // open_file1_checked
inline constexpr uint32_t kFlags2OpenFile2Checked = 0x10;        // open_file2_checked
inline constexpr uint32_t kFlags2UninstallerImage = 0x20;        // set by the builder: the uninstaller image is derived
inline constexpr uint32_t kFlags2PreInstallBatchTitle = 0x40;    // batch_titles
inline constexpr uint32_t kFlags2PostInstallBatchTitle = 0x80;   // batch_titles
inline constexpr uint32_t kFlags2UpgradeBatchTitle = 0x100;      // batch_titles
inline constexpr uint32_t kFlags2ReinstallBatchTitle = 0x200;    // batch_titles
inline constexpr uint32_t kFlags2ButtonPictures = 0x400;         // button_pictures
inline constexpr uint32_t kFlags2NoShortcutsOnRemovableMedia = 0x800;  // removable_no_shortcuts
inline constexpr uint32_t kFlags2Enciphered = 0x1000;            // set by the builder: archive blocks are enciphered
inline constexpr uint32_t kFlags2RecordInstallPathValue = 0x2000;
inline constexpr uint32_t kFlags2NoRegistryOnRemovable = 0x8000;  // removable_no_registry_entries
inline constexpr uint32_t kFlags2RefuseNonAsciiFolder = 0x10000;  // refuse_non_ascii_folder
inline constexpr uint32_t kFlags2NoAssociationsOnRemovableMedia = 0x20000;  // removable_no_associations
inline constexpr uint32_t kFlags2NoFirewallOnRemovableMedia = 0x80000;  // removable_no_firewall
// The finish page's program starts with the installer's rights, not through
// the desktop shell.
inline constexpr uint32_t kFlags2LaunchElevated = 0x100000;  // launch_elevated

}  // namespace tformat
