/*
 * Runs the configured batches around the installation, joining the command line's text to the
 * pre-installation, post-installation and exit batches. The upgrade and reinstall batches take the
 * configured text alone and depend on what was found of a previous installation. CombinedBatchText
 * settles the encoding, so both parts reach RunBatch as one text.
 */
#include "engine/installation_batches.h"

#include "corelib/code_page.h"
#include "run/batch_runner.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/previous_installation.h"
#include "run/run_settings.h"

namespace tess {
namespace {

// The slots of the command line's batch texts (/b1: /b2: /b3:).
constexpr int kPreInstallSlot = 0;
constexpr int kPostInstallSlot = 1;
constexpr int kExitSlot = 2;

const wchar_t* TitleIf(uint32_t flag, const wchar_t* title) {
  return (Payload().product_flags2 & flag) ? title : nullptr;
}

// Empty text stays empty, so a missing configured batch does not put a blank line before the
// command line's part.
void EndWithCrLf(std::string& text) {
  if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
}

}  // namespace

std::string CombinedBatchText(std::string_view configured, std::string_view command_line) {
  std::string text(configured);
  EndWithCrLf(text);
  if (command_line.empty()) return text;
  const std::wstring extra = qx::AnsiToWide(command_line);
  // ASCII bytes are the same in code page 1252, so plain appending is enough when the addition is
  // ASCII and the configured text has no "|". For example, "a" and "b" give "a", CR LF, "b".
  if (text.starts_with('|') || !qx::IsAscii(extra)) {
    // One encoding for the whole: "|" and UTF-8 holds both parts.
    std::wstring whole;
    // The marker is cut off before decoding and put back once in front of the joined text.
    if (text.starts_with('|')) whole = qx::Utf8ToWide(std::string_view(text).substr(1));
    else qx::CodePageToWide(text, qx::kCodePageWestern, whole);
    return "|" + qx::WideToUtf8(whole + extra);
  }
  return text + std::string(command_line);
}

void RunPreInstallationBatches() {
  const auto& c = Config();
  const RunSettings& s = Settings();
  RunBatch(CombinedBatchText(c.PreInstallBatch, s.extra_batch[kPreInstallSlot]),
           c.ProductFlagsLow & tformat::kLowPreInstallBatchOption,
           TitleIf(tformat::kFlags2PreInstallBatchTitle, L"Pre-Installation Batch"));
  const PreviousInstallation& previous = Previous();
  if (previous.version_result == kVersionOlderInstalled)
    RunBatch(c.UpgradeBatch, c.ProductFlagsHigh & tformat::kHighUpgradeBatchOption,
             TitleIf(tformat::kFlags2UpgradeBatchTitle, L"Upgrade Batch"));
  const bool same_only = Payload().product_flags2 & tformat::kFlags2ReinstallBatchSameVersionOnly;
  // Without the same-version flag any found key is enough. An older installation with its key
  // present then runs the upgrade batch first and the reinstall batch after it.
  if (previous.key_found && (previous.version_result == kVersionSame || !same_only))
    RunBatch(c.ReinstallBatch, c.ProductFlagsHigh & tformat::kHighReinstallBatchOption,
             TitleIf(tformat::kFlags2ReinstallBatchTitle, L"Reinstall Batch"));
}

void RunPostInstallationBatch() {
  RunBatch(CombinedBatchText(Config().PostInstallBatch, Settings().extra_batch[kPostInstallSlot]),
           Config().ProductFlagsLow & tformat::kLowPostInstallBatchOption,
           TitleIf(tformat::kFlags2PostInstallBatchTitle, L"Post-Installation Batch"));
}

void RunExitBatch() {
  RunBatch(CombinedBatchText(Config().ExitBatch, Settings().extra_batch[kExitSlot]),
           Config().ProductFlagsLow & tformat::kLowExitBatchHidden, nullptr);
}

}  // namespace tess
