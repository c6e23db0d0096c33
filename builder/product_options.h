// The named behaviour options of a project and the flag bits they stand for,
// so project files say "single_instance = true" instead of a raw bit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tbuild {

enum class FlagWord { Low, High, Flags2 };

struct ProductOption {
  std::string_view name;
  FlagWord word;
  uint32_t bit;
  bool byDefault;
  std::string_view meaning;  // one line for the documentation and `--list-options`
};

std::span<const ProductOption> ProductOptions();
const ProductOption* FindProductOption(std::string_view name);

}  // namespace tbuild
