// Reads the inflated configuration stream into an InstallerConfig.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "format/config_record.h"

namespace tformat {

struct ConfigReadOptions {
  // The adjustments made while reading: silent-mode flags, the product name
  // from the command line, the defaults of empty fields, line breaks of the
  // string table and the placeholders of BannerCaption. Off gives the stored
  // values (inspection, round trips); hooks are still called.
  bool applyAdjustments = true;
  bool silentMode = false;
  std::optional<std::u16string> productName;  // from the command line
  // The header's configuration checksum, verified over the whole buffer after
  // DialogPosition (25). Not checked when absent.
  std::optional<uint32_t> expectedChecksum;
  // The checksum of the whole stream when it was computed while inflating;
  // then compared with expectedChecksum instead of summing the stream again.
  std::optional<uint32_t> streamChecksum;
  std::u16string windowsFolder;  // replaces "<os>" in BannerCaption
};

// The side effects that belong to the engine, called at their place in the
// stream with the fields read so far. Default: nothing.
class ConfigHooks {
 public:
  virtual ~ConfigHooks() = default;
  // ProductFlags read and adjusted for silent mode (the engine clears
  // ProductFlags2 bit 0x400 where unsupported).
  virtual void AfterProductFlags(InstallerConfig&) {}
  virtual void AfterRunMode(InstallerConfig&) {}  // apply RunMode, dialog placement
  // Fields up to DialogPosition read; the background window may be created.
  // Runs before the checksum check.
  virtual void AfterDialogPosition(InstallerConfig&) {}
  virtual void AfterBitness(InstallerConfig&) {}  // switch off redirection
  virtual void AfterDisplayVersion(InstallerConfig&) {}
  // DefaultInstallDir read; `tookDisplayName` when it was empty and now holds
  // DisplayName ("<os>" and variables apply only to a stored value).
  virtual void ResolveDefaultInstallDir(InstallerConfig&, bool /*tookDisplayName*/) {}
  virtual void AfterDesktopFolder(InstallerConfig&) {}  // %DesktopShortcuts%
};

// Returns 0 or the corruption code of the first violated rule; the record then
// holds what was read up to that point. The string table keeps a share of the
// stream and refers to its texts where they are.
int ReadConfiguration(std::shared_ptr<const std::vector<uint8_t>> stream, InstallerConfig& config,
                      const ConfigReadOptions& options = {}, ConfigHooks* hooks = nullptr);
// The same over a copy of `stream`.
int ReadConfiguration(std::span<const uint8_t> stream, InstallerConfig& config,
                      const ConfigReadOptions& options = {}, ConfigHooks* hooks = nullptr);

// Pure parts of the adjustments, usable on their own.
void ApplySilentModeFlags(InstallerConfig& config);
std::u16string NormalizeLineBreaks(const std::u16string& text);  // lone CR/LF, LF CR -> CR LF
size_t DefaultLanguageIndex(const std::vector<std::u16string>& names);
// "<product>", "<description>", "<os>", in this order, every occurrence, ignoring case.
std::u16string ReplaceProductPlaceholders(const std::u16string& text, const std::u16string& product,
                                          const std::u16string& description,
                                          const std::u16string& windowsFolder);

}  // namespace tformat
