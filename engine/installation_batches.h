// The installation's batches around the product's files: pre-installation,
// upgrade and reinstall before the archive is read, post-installation after
// the uninstall data, the exit batch at the end of the run.
#pragma once

#include <string>
#include <string_view>

namespace tess {

void RunPreInstallationBatches();
void RunPostInstallationBatch();
void RunExitBatch();

// A configured batch text followed by the one given on the command line
// (ANSI): the configured text is made to end with CR LF first. The result is
// in the batch runner's form (code page 1252, or "|" and UTF-8).
std::string CombinedBatchText(std::string_view configured, std::string_view command_line);

}  // namespace tess
