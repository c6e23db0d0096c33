/*
 * Leads the user through the wizard, from the language page to the point where copying can begin.
 * Facts gathered on the way are shared through Previous() and Folders(), so the steps depend on
 * their order: the lookup of an earlier installation comes before the choice of folder, and that
 * before everything placed relative to it. An exit code ends the run, and nothing means go on.
 * Cancelling the language or greeting page returns a code, while later pages call CancelProcedure
 * and count on it to end the run.
 */
#include "wizard/interactive_run.h"

#include "corelib/drives.h"
#include "corelib/message_pump.h"
#include "corelib/path.h"
#include "engine/install_log.h"
#include "format/product_flags.h"
#include "notify/product_notifications.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/background_window.h"
#include "run/exit_procedures.h"
#include "run/install_folders.h"
#include "run/previous_installation.h"
#include "run/progress.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "wizard/automatic_run.h"
#include "wizard/folder_settling.h"
#include "wizard/folder_validation.h"
#include "wizard/install_directory.h"
#include "wizard/pages.h"
#include "wizard/previous_installation.h"
#include "wizard/previous_installation_questions.h"
#include "wizard/required_space.h"
#include "wizard/running_programs.h"
#include "wizard/run_checks.h"

#include <mmsystem.h>

#include <string>
#include <vector>

namespace tess {
namespace {

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

bool IsRtfText(std::string_view text) {
  // A UTF-8 mark before the RTF header is skipped for the test alone; the view is a copy, so the
  // caller's text keeps it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text.substr(0, 5) == "{\\rtf";
}

// UTF-16 bytes with "<product>", "<description>" and "<os>" replaced.
std::string WithPlaceholdersReplaced(const std::string& bytes) {
  std::wstring text(bytes.size() / 2, L'\0');
  // The low byte comes first: E9 00 gives 0x00E9. The casts to uint8_t stop a byte above 7F from
  // being sign-extended into the high half.
  for (size_t i = 0; i < text.size(); ++i) text[i] = wchar_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  const std::wstring replaced = ReplaceProductPlaceholders(text);
  std::string out(replaced.size() * 2, '\0');
  for (size_t i = 0; i < replaced.size(); ++i) {
    out[2 * i] = char(replaced[i] & 0xFF);
    out[2 * i + 1] = char(replaced[i] >> 8);
  }
  return out;
}

std::string Utf16Bytes(const std::wstring& text) {
  std::string out(kUtf16Mark);
  for (wchar_t c : text) {
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}

// Licence or read-me pages: an extra first page from the string table, then
// the product's texts. False when one was cancelled.
bool ShowTextPages(TextPageKind kind, tformat::StringId extra, const std::vector<std::string>& texts) {
  std::vector<std::string> pages;
  // The string table's page goes in without placeholder replacement, and with a byte order mark in
  // front. An empty string adds no page.
  if (const std::wstring first = GetString(extra); !first.empty()) pages.push_back(Utf16Bytes(first));
  // RTF is passed on unchanged, since reading its single-byte text as UTF-16 pairs would garble
  // it.
  for (const std::string& text : texts) pages.push_back(IsRtfText(text) ? text : WithPlaceholdersReplaced(text));
  for (const std::string& page : pages)
    if (!ShowTextPage(kind, page)) return false;
  return true;
}

void PlayStartSound() {
  const std::string& sound = Config().StartSound;
  if (sound.empty()) return;
  // Playback goes on after the call returns, so the bytes must outlive it; they are the
  // configuration's own, not a local copy. A sound already playing is not interrupted, and no
  // default sound replaces one that fails.
  PlaySoundW(reinterpret_cast<LPCWSTR>(sound.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
}

// The folder page until a folder is accepted; Cancel runs the cancel procedure.
std::wstring ChooseFolderOnPage(std::wstring folder) {
  // A refused folder is shown again with its blanks trimmed, because the page edits this same
  // string.
  for (;;) {
    if (!ShowChooseDirPage(folder)) CancelProcedure();
    folder = std::wstring(qx::TrimBlanks(folder));
    if (AcceptChosenFolder(folder)) return folder;
  }
}

// The installation directory: from the registry, the earlier installation or
// the folder page. Nothing when the run was refused.
std::optional<std::wstring> ChooseInstallDirectory(std::optional<ExitCode>& refused) {
  const std::wstring configured = Wide(Config().DefaultInstallDir);
  std::wstring folder;
  if (IsRegistryForm(configured)) {
    const auto from_registry = InstallDirectoryFromRegistry(configured);
    if (!from_registry) return std::nullopt;
    folder = *from_registry;
  } else if (UninstallSupport() && Previous().folder_exists) {
    // The assignment is also the test: an empty result lets the run go on, a filled one reaches
    // the caller as its exit code.
    if ((refused = ApplyMustUninstallRule())) return std::nullopt;
    const auto previous = TakePreviousInstallationFolder();
    if (!previous) return std::nullopt;
    if ((refused = AskAboutPreviousInstallation())) return std::nullopt;
    // An earlier installation's folder is used directly, without the folder page and without
    // creating it, as it is known to exist.
    return previous;
  } else {
    folder = DefaultInstallDirectory();
  }
  // On this path AcceptChosenFolder has already created the folder; without the page it is created
  // below.
  if (Config().ProductFlagsLow & tformat::kLowChooseFolderPage) return ChooseFolderOnPage(folder);
  if (!CreateInstallFolder(folder)) return std::nullopt;
  return folder;
}

void ChooseStartMenuFolder() {
  InstallFolders& f = Folders();
  const PreviousInstallation& p = Previous();
  // An update keeps the Start menu folder recorded earlier, if there is one, and does not ask.
  if (p.folder_exists) {
    if (!p.start_menu.empty()) f.start_menu_folder = p.start_menu;
    return;
  }
  const auto& c = Config();
  // A name that is already set takes precedence over the product's default.
  if (f.start_menu_folder.empty()) f.start_menu_folder = ReplaceProductPlaceholders(Wide(c.ProductStartMenu));
  const bool skipped_on_removable = f.removable_media && (Payload().product_flags2 & tformat::kFlags2NoShortcutsOnRemovableMedia);
  if (!(c.ProductFlagsHigh & tformat::kHighStartMenuPage) || skipped_on_removable) return;
  if (!ShowStartMenuPage(f.start_menu_folder)) CancelProcedure();
}

}  // namespace

std::optional<ExitCode> RunInteractiveFlow() {
  const auto& c = Config();
  SetFinishPage(ShowFinishPage);
  // Asked unless there is exactly one language.
  if (c.LanguageNames.size() != 1 && !ShowLanguagePage()) return kExitCancelled;
  RedrawBackgroundWindow();
  // Lets the redrawn background appear before the start checks hold up the thread.
  qx::PumpPendingMessages();
  if (!RunStartChecks()) return kExitRefused;
  // Has to run before ChooseInstallDirectory, which reads the result through Previous().
  if (UninstallSupport()) LookUpPreviousInstallation();
  PlayStartSound();
  if (!(c.ProductFlagsHigh & tformat::kHighNoGreetingPage) && !ShowGreetingPage()) return kExitCancelled;
  if (!c.Password.empty() && !ShowPasswordPage()) CancelProcedure();
  if (!ShowTextPages(TextPageKind::kLicence, tformat::kStrExtraLicencePage, c.LicenseTexts)) CancelProcedure();
  if (!ShowTextPages(TextPageKind::kReadme, tformat::kStrExtraReadmePage, c.ReadmeTexts)) CancelProcedure();
  CloseRunningPrograms();

  InstallFolders& f = Folders();
  std::optional<ExitCode> refused;
  const std::optional<std::wstring> dir = ChooseInstallDirectory(refused);
  // A refusal without its own code, such as a missing registry folder, ends as kExitRefused.
  if (!dir) return refused.value_or(kExitRefused);
  f.install_dir = *dir;
  // Set before the next steps, because both the Start menu choice and SettleFolders read it.
  f.removable_media = qx::IsRemovableMediaCode(qx::DriveCode(f.install_dir));
  ChooseStartMenuFolder();
  RequestBeginUrl();
  CreateProgressWindow();
  // Opened before SettleFolders, which logs the folders it fails to create.
  OpenRunningLog();
  SettleFolders();
  // Calculated again for the final folder, as the figure on the page followed whatever was typed
  // there.
  RequiredSpaceEstimate() = RequiredSpace(f.install_dir);
  ShowStatusString(tformat::kStrStatusPreparingCopy);
  SetProgress(2);
  return std::nullopt;
}

}  // namespace tess
