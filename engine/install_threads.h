// How many threads read the archive data of one installation.
#pragma once

namespace tess {

// The environment variable TESSARINE_INSTALL_THREADS when it holds a number
// (1 reads the archive on the main thread alone, as on a single processor:
// for comparison and for tests), else one thread per processor; never more
// than tformat::BlockPipeline::kMaxThreads.
unsigned InstallThreads();

}  // namespace tess
