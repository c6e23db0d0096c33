// The disk-space estimate of an installation.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tess {

// The uninstaller image, every file rounded up to whole clusters, and the
// product's additional space.
uint64_t EstimateRequiredSpace(uint64_t uninstaller_image_size, std::span<const int32_t> block_table,
                               uint64_t cluster_size, uint64_t additional);

// The cluster size of the path's drive; 4096 when the system does not say.
uint64_t ClusterSize(std::wstring_view path);

// The estimate for the current payload on the drive of `install_dir`.
uint64_t RequiredSpace(std::wstring_view install_dir);

}  // namespace tess
