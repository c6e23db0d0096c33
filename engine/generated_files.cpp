/*
 * Writes the configured read-me and licence texts into the installation folder.
 * WriteGeneratedTextFiles checks one flag for each group, and WriteTexts pairs each text with the
 * name that GeneratedTextNames put at the same index.
 */
#include "engine/generated_files.h"

#include "corelib/path.h"
#include "corelib/whole_file.h"
#include "format/product_flags.h"
#include "run/progress.h"
#include "payload/installer_config.h"
#include "uninstall/uninstall_data.h"
#include "run/install_folders.h"

namespace tess {
namespace {


void WriteTexts(const std::vector<std::string>& texts, const std::wstring& stem) {
  const std::vector<std::wstring> names = GeneratedTextNames(texts, stem);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (names[i].empty()) continue;
    const std::wstring path = qx::JoinPath(Folders().install_dir, names[i]);
    if (Config().ProductFlagsHigh & tformat::kHighQuietStatus) ShowStatusString(tformat::kStrInstalling);
    else ShowStatus(path);
    // Only a file that was written gets a removal entry; a failed write is passed over and the
    // next text follows.
    if (qx::WriteWholeFile(path, texts[i]) == 0) AddRemovalEntry(std::wstring_view(path), kRemoveFile);
  }
}

}  // namespace

std::vector<std::wstring> GeneratedTextNames(const std::vector<std::string>& texts, const std::wstring& stem) {
  // The non-empty texts are counted first because a single one gets no number.
  size_t non_empty = 0;
  for (const std::string& t : texts) non_empty += t.empty() ? 0 : 1;
  std::vector<std::wstring> names(texts.size());
  size_t number = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) continue;
    // Numbers skip empty texts: "a", "", "b" with the stem readme give readme1.txt, an empty name
    // and readme2.txt.
    names[i] = non_empty == 1 ? stem + L".txt" : stem + std::to_wstring(++number) + L".txt";
  }
  return names;
}

void WriteGeneratedTextFiles() {
  if (Config().ProductFlagsHigh & tformat::kHighWriteReadmes) WriteTexts(Config().ReadmeTexts, L"readme");
  if (Config().ProductFlagsHigh & tformat::kHighWriteLicences) WriteTexts(Config().LicenseTexts, L"eula");
}

}  // namespace tess
