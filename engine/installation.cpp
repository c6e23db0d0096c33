/*
 * Runs an installation as a fixed table of steps, which RunInstallation walks once from top to
 * bottom. Small adapter functions give the engine's steps the one signature the table needs. Only
 * the step for the product files uses the InstallationRun it receives; the others work on state
 * kept elsewhere, such as the lists collected while the files are written. The order of the table
 * therefore carries the dependencies between steps, and moving a row can leave a step without its
 * input.
 */
#include "engine/installation.h"

#include "corelib/font_table.h"
#include "engine/applet_registration.h"
#include "engine/associations.h"
#include "engine/driver_installation.h"
#include "engine/firewall_exceptions.h"
#include "engine/folder_rights.h"
#include "engine/font_registration.h"
#include "engine/generated_files.h"
#include "engine/install_files.h"
#include "engine/install_lists.h"
#include "engine/installation_batches.h"
#include "engine/package_installation.h"
#include "engine/parent_folders.h"
#include "engine/path_entry.h"
#include "engine/registry_entries.h"
#include "engine/restore_point.h"
#include "engine/run_end.h"
#include "engine/server_registration.h"
#include "engine/shared_file_counts.h"
#include "engine/shortcuts.h"
#include "engine/type_library_registration.h"
#include "engine/uninstall_information.h"
#include "engine/uninstall_registration.h"
#include "run/progress.h"
#include "run/running_log.h"
#include "uninstall/conditional_deletion.h"

namespace tess {
namespace {

void LoadArchiveAndInstallFiles(InstallationRun& run) {
  // The archive is stored in the run, not in a local variable, so it stays alive until
  // RunInstallation returns.
  run.archive.emplace(ArchiveData::Load(run.own_file));
  // Rules for the installation clear the way before the first file is written.
  ConditionalDeletionPass(true);
  // Fonts, packages and applets are handled as soon as their file is written.
  InstallFileHandlers& handlers = FileHandlers();
  // InstallFiles receives only the archive and finds these through the shared FileHandlers object,
  // so they must be set before it is called. The conditional_deletions handler is not set here
  // because that pass has just been called directly.
  handlers.font = RegisterFont;
  handlers.package = InstallPackage;
  handlers.applet = RegisterApplet;
  handlers.font_change = qx::BroadcastFontChange;
  InstallFiles(*run.archive);
}

// This and the following adapters ignore their argument; it is there only to match the function
// pointer in InstallationStep.
void SharedFileCounts(InstallationRun&) { CountSharedFiles(); }
void Servers(InstallationRun&) { RegisterServers(); }
void TypeLibraries(InstallationRun&) { RegisterTypeLibraries(); }
void Drivers(InstallationRun&) { InstallDrivers(); }

void Shortcuts(InstallationRun&) { CreateShortcuts(); }
void Associations(InstallationRun&) { InstallAssociations(); }
void UninstallerIcon(InstallationRun&) { PlaceUninstallerIcon(); }
void RegistryEntries(InstallationRun&) { ApplyRegistryEntries(); }
void UninstallRegistration(InstallationRun&) { RegisterUninstall(); }
void GeneratedTextFiles(InstallationRun&) { WriteGeneratedTextFiles(); }
void ParentFolders(InstallationRun&) { RecordCreatedParentFolders(); }
// Comes after the package and parent-folder work in the table, because both add entries for the
// uninstaller that have to exist before its data is written.
void UninstallInformation(InstallationRun&) { WriteUninstallInformation(); }
void EndOfRun(InstallationRun&) { FinishInstallationRun(); }
void RestorePointBegin(InstallationRun&) { BeginInstallationRestorePoint(); }
// Placed after the post-installation batch, so the restore point begun in the first step spans
// that batch too.
void RestorePointCommit(InstallationRun&) { CommitInstallationRestorePoint(); }
void FolderRights(InstallationRun&) { GrantConfiguredFolderRights(); }
// Runs before the archive is loaded and before the conditional deletions, so these batches see the
// destination as it was before any product file was written.
void PreInstallationBatches(InstallationRun&) { RunPreInstallationBatches(); }
void PostInstallationBatch(InstallationRun&) { RunPostInstallationBatch(); }
void FirewallExceptions(InstallationRun&) { AddFirewallExceptions(); }
void PathEntry(InstallationRun&) { AddProductFolderToPath(); }

// The installation, top to bottom. Each step reports its failures to the
// error log and the run goes on; only damaged archive data stops it.
constexpr InstallationStep kSequence[] = {
    {"restore point", std::nullopt, 2, RestorePointBegin},
    {"folder rights", std::nullopt, 2, FolderRights},
    {"pre-installation batches", std::nullopt, 2, PreInstallationBatches},
    {"product files", std::nullopt, 2, LoadArchiveAndInstallFiles},  // moves progress from 21 to 92
    {"shared-file counts", std::nullopt, 92, SharedFileCounts},
    {"self-registering libraries", std::nullopt, 93, Servers},
    {"type libraries", std::nullopt, 94, TypeLibraries},
    {"drivers", std::nullopt, 94, Drivers},
    {"uninstaller icon", std::nullopt, 95, UninstallerIcon},
    {"shortcuts", std::nullopt, 95, Shortcuts},
    {"registry entries", tformat::kStrStatusWritingRegistry, 97, RegistryEntries},
    {"file associations", std::nullopt, 97, Associations},
    {"firewall exceptions", std::nullopt, 97, FirewallExceptions},
    {"uninstall registration", std::nullopt, 98, UninstallRegistration},
    {"read-me and licence files", tformat::kStrStatusUpdatingPath, 98, GeneratedTextFiles},
    {"PATH entry", std::nullopt, 98, PathEntry},
    {"folders above the installation folder", std::nullopt, 98, ParentFolders},
    {"uninstall information", tformat::kStrStatusComplete, 100, UninstallInformation},
    {"post-installation batch", std::nullopt, 100, PostInstallationBatch},
    {"restore point commit", std::nullopt, 100, RestorePointCommit},
    {"end of the run", std::nullopt, 100, EndOfRun},
};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const InstallationStep> InstallationSequence() { return kSequence; }

ExitCode RunInstallation(HANDLE own_file) {
  InstallationRun run;
  run.own_file = own_file;
  for (const InstallationStep& step : kSequence) {
    // A step without a status requests no new text. The shortcuts step, for example, moves the
    // progress to 95 but leaves the status line alone.
    if (step.status) ShowStatusString(*step.status);
    // Set before the step runs, so it marks a start and not an end. The product files start at 2,
    // move the bar themselves, and the next row sets 92.
    SetProgress(step.progress);
    step.run(run);
  }
  // Read after the last step, so a failure that any step added to the error log changes the exit
  // code although the run went on to its end.
  return ErrorLog().empty() ? kExitInstalled : kExitCompletedWithErrors;
}

}  // namespace tess
