/*
 * Ties the name of each product option to the flag word and mask that stand for it, with a boolean
 * and a line of description. One constant table holds everything: ProductOptions hands out the
 * whole of it for walking through, and FindProductOption picks one row by name. Nothing here
 * changes at run time, so both can be called in any order and from several threads. A mask means
 * something only together with its word, since the flags are spread over three words, Low, High
 * and Flags2.
 */
#include "builder/product_options.h"

#include "format/product_flags.h"

namespace tbuild {
namespace {

using W = FlagWord;

// Bits the builder sets from other settings (compression, prerequisite,
// background bitmap, cipher, image checksum, uninstaller image) are not options.
constexpr ProductOption kOptions[] = {
    {"must_uninstall_older", W::Low, tformat::kLowMustUninstallOlder, false, "an installed version below must_uninstall_below (or any, when empty) must be uninstalled first"},
    {"uninstaller_start_menu_shortcut", W::Low, tformat::kLowUninstallerStartMenuShortcut, true, "start-menu shortcut to the uninstaller"},
    {"uninstall_registration", W::Low, tformat::kLowUninstallSupport, true, "look for a previous installation and register the product for uninstallation"},
    {"always_keep_log", W::Low, tformat::kLowKeepLog, false, "write Install.log also after a run without errors"},
    {"choose_folder_page", W::Low, tformat::kLowChooseFolderPage, true, "show the page to choose the installation folder"},
    {"single_instance", W::Low, tformat::kLowSingleInstance, false, "only one installer may run at a time"},
    {"replace_at_restart_always", W::Low, tformat::kLowRestartOnLockedNewFile, false, "a file that cannot be written is replaced at the next restart even when it did not exist before"},
    {"add_to_path", W::Low, tformat::kLowAddToPath, false, "add add_to_path_folder to the system PATH"},
    {"verify_written_files", W::Low, tformat::kLowVerifyWrites, false, "read every written file back and compare it"},
    {"clear_read_only_on_overwrite", W::Low, tformat::kLowClearAttributesOnRetry, false, "clear read-only, hidden and system attributes of a file that cannot be overwritten"},
    {"verbose_log", W::Low, tformat::kLowLogEveryFile, false, "log every written file and shortcut"},
    {"no_cancel_during_progress", W::Low, tformat::kLowNoCancelDuringProgress, false, "disable Cancel on the progress window"},
    {"no_finish_page", W::Low, tformat::kLowNoCompletionMessage, false, "end a successful installation without the finish page"},
    {"pre_install_batch_option", W::Low, tformat::kLowPreInstallBatchOption, false, "run the pre-installation batch with batch option 0x800001"},
    {"post_install_batch_option", W::Low, tformat::kLowPostInstallBatchOption, false, "run the post-installation batch with its batch option"},
    {"exit_batch_hidden", W::Low, tformat::kLowExitBatchHidden, false, "run the exit batch hidden"},
    {"no_previous_install_question", W::Low, tformat::kLowNoPreviousInstallQuestion, false, "no question about the previous installation"},
    {"no_background_window", W::Low, tformat::kLowNoBackgroundWindow, true, "no full-screen background window"},
    {"confirm_folder", W::Low, tformat::kLowConfirmFolder, false, "ask before installing into the chosen folder"},
    {"uninstaller_desktop_shortcut", W::High, tformat::kHighUninstallerDesktopShortcut, false, "desktop shortcut to the uninstaller"},
    {"start_menu_page", W::High, tformat::kHighStartMenuPage, true, "show the page to choose the start-menu folder"},
    {"errors_in_automatic_mode", W::High, tformat::kHighErrorBoxesInAutomaticMode, false, "show error messages in automatic mode too"},
    {"version_question", W::High, tformat::kHighCompareVersions, true, "compare versions with a previous installation and ask"},
    {"refuse_network_folders", W::High, tformat::kHighRefuseNetworkFolders, false, "refuse network folders as installation folder"},
    {"uninstaller_shortcut_in_uninstall_folder", W::High, tformat::kHighUninstallerShortcutInUninstallFolder, false, "shortcut to the uninstaller in the uninstall data folder"},
    {"maximize_background", W::High, tformat::kHighWholeScreen, false, "maximise the background window and place the progress window within the whole screen"},
    {"ask_restart_in_automatic_mode", W::High, tformat::kHighAskRestartInAutomaticMode, false, "ask the restart question in automatic mode too"},
    {"keep_title_on_language_change", W::High, tformat::kHighKeepTitleOnLanguageChange, false, "the language page leaves the window title alone"},
    {"no_greeting_page", W::High, tformat::kHighNoGreetingPage, false, "no greeting page"},
    {"minimum_installed_version_question", W::High, tformat::kHighMinimumVersion, false, "ask when the installed version is below minimum_installed_version"},
    {"write_readme_files", W::High, tformat::kHighWriteReadmes, false, "write the read-me texts as readme.txt into the installation folder"},
    {"write_license_files", W::High, tformat::kHighWriteLicences, false, "write the licence texts as eula.txt into the installation folder"},
    {"hide_destinations", W::High, tformat::kHighQuietStatus, false, "progress shows a general status text instead of each destination"},
    {"full_rights_on_install_folder", W::High, tformat::kHighInstallFolderRights, false, "grant full rights on the installation folder"},
    {"progress_window", W::High, tformat::kHighProgressWindow, true, "show the progress window"},
    {"program_icon_in_dialogs", W::High, tformat::kHighProgramIconInDialogs, true, "dialogs and message boxes carry the program icon"},
    {"restart_marker", W::High, tformat::kHighRestartMarker, false, "create reboot.dat in the installation folder, deleted at the next restart"},
    {"refuse_removable_drives", W::High, tformat::kHighRefuseRemovableDrives, false, "refuse removable, CD-ROM and RAM-disk drives"},
    {"removable_no_uninstall_registration", W::High, tformat::kHighNoRegistrationOnRemovable, false, "no uninstall registration for an installation on removable media"},
    {"offer_view_log", W::High, tformat::kHighOfferLogView, false, "the finish page offers to view the installation log"},
    {"desktop_folder_defaults_to_name", W::High, tformat::kHighDesktopFolderDefaultsToName, false, "an empty desktop_folder means the product name"},
    {"log_shortcut", W::High, tformat::kHighLogShortcut, false, "start-menu shortcut to the installation log"},
    {"upgrade_batch_option", W::High, tformat::kHighUpgradeBatchOption, false, "run the upgrade batch with batch option 0x10000001"},
    {"reinstall_batch_option", W::High, tformat::kHighReinstallBatchOption, false, "run the reinstall batch with batch option 0x20000001"},
    {"shared_folder_full_rights", W::High, tformat::kHighSharedFolderRights, false, "grant full rights on the shared folder too"},
    {"reinstall_batch_same_version_only", W::Flags2, tformat::kFlags2ReinstallBatchSameVersionOnly, false, "run the reinstall batch only when the same version is reinstalled"},
    {"removable_no_registry_entries", W::Flags2, tformat::kFlags2NoRegistryOnRemovable, false, "skip the registry entries and the merge file on an installation onto removable media"},
    {"restore_point", W::Flags2, tformat::kFlags2RestorePoint, false, "create a system restore point before installing"},
    {"launch_checked", W::Flags2, tformat::kFlags2LaunchChecked, false, "the finish page's launch choice starts checked"},
    {"open_file1_checked", W::Flags2, tformat::kFlags2OpenFile1Checked, false, "the finish page's first document choice starts checked"},
    {"open_file2_checked", W::Flags2, tformat::kFlags2OpenFile2Checked, false, "the finish page's second document choice starts checked"},
    {"batch_titles", W::Flags2, tformat::kFlags2PreInstallBatchTitle | tformat::kFlags2PostInstallBatchTitle | tformat::kFlags2UpgradeBatchTitle | tformat::kFlags2ReinstallBatchTitle, false, "run the batches under their titles (\"Pre-Installation Batch\", ...)"},
    {"button_pictures", W::Flags2, tformat::kFlags2ButtonPictures, false, "page buttons show small pictures"},
    {"removable_no_shortcuts", W::Flags2, tformat::kFlags2NoShortcutsOnRemovableMedia, false, "no shortcuts for an installation on removable media"},
    {"removable_no_associations", W::Flags2, tformat::kFlags2NoAssociationsOnRemovableMedia, false, "no file associations for an installation on removable media"},
    {"refuse_non_ascii_folder", W::Flags2, tformat::kFlags2RefuseNonAsciiFolder, false, "refuse installation folders with characters above 127"},
    {"removable_no_firewall", W::Flags2, tformat::kFlags2NoFirewallOnRemovableMedia, false, "no firewall exceptions for an installation on removable media"},
    {"launch_elevated", W::Flags2, tformat::kFlags2LaunchElevated, false, "the finish page's program starts with the installer's rights, not the signed-in user's"},
};

}  // namespace

// Returns a view of the table itself, not a copy. The table has static storage, so the span and
// pointers to its rows stay valid as long as the program runs, and the caller frees nothing. Rows
// come in table order, those of Low first, then High, then Flags2, and not sorted by name; moving
// a row changes the order for whoever walks the span. A mask may hold more than one bit:
// batch_titles joins four flags, so code that sets or tests an option has to treat the mask as a
// whole.
std::span<const ProductOption> ProductOptions() { return kOptions; }

// Looks a name up by walking the table from the top, which is enough for a short list that needs
// no index kept in step with it. The result points into the table, so two lookups of the same name
// give the same address and the row must not be freed. For example, "batch_titles" passes the rows
// of Low and High, matches among those of Flags2 and yields a single row for its four flags. A
// null result means that there is no such option, so the caller has to test for it before reading
// the row.
const ProductOption* FindProductOption(std::string_view name) {
  // The reference matters: the address of o is returned below, and with a copy it would point at a
  // loop variable that is gone once the function returns.
  for (const auto& o : kOptions) {
    // Compares the whole text, with case: "Restore_Point" does not find restore_point, and
    // "uninstall_registration" does not stop at removable_no_uninstall_registration, which merely
    // ends the same way. The first match wins, so names have to stay unique; a second row with the
    // same name would never be reached from here, though it would still show up in ProductOptions.
    if (o.name == name) return &o;
  }
  // An empty name ends here too, as no row has one, and so does the name of a flag constant, since
  // rows are found by option name only: verbose_log is known, kLowLogEveryFile is not. Bits the
  // builder sets from other settings have no row either. Reporting the unknown name is left to the
  // caller, as this function has no position in the project to give.
  return nullptr;
}

}  // namespace tbuild
