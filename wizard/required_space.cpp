/*
 * Estimates the disk space an installation needs by combining the payload's block table with the
 * cluster size of the target drive.
 */
#include "wizard/required_space.h"

#include <string>

#include "corelib/path.h"
#include "corelib/win.h"
#include "payload/installer_config.h"

namespace tess {

uint64_t EstimateRequiredSpace(uint64_t uninstaller_image_size, std::span<const int32_t> block_table,
                               uint64_t cluster_size, uint64_t additional) {
  if (cluster_size == 0) cluster_size = 4096;
  uint64_t total = uninstaller_image_size + additional;
  for (const int32_t size : block_table) {
    // With clusters of 4096, a size of 5000 counts as 2 clusters, or 8192 bytes; zero and negative
    // entries add nothing.
    if (size > 0) total += (uint64_t(size) + cluster_size - 1) / cluster_size * cluster_size;
  }
  return total;
}

uint64_t ClusterSize(std::wstring_view path) {
  const size_t root_length = qx::PathRootLength(path);
  if (root_length < 2) return 4096;
  std::wstring root(path.substr(0, root_length));
  // GetDiskFreeSpaceW wants the root with its trailing backslash.
  if (root.back() != L'\\') root += L'\\';
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters) || sectors * bytes == 0)
    return 4096;
  // For example, 8 sectors of 512 bytes make 4096.
  return uint64_t(sectors) * bytes;
}

uint64_t RequiredSpace(std::wstring_view install_dir) {
  return EstimateRequiredSpace(Payload().uninstaller_image_size, Payload().block_table, ClusterSize(install_dir),
                               Config().AdditionalDiskSpace);
}

}  // namespace tess
