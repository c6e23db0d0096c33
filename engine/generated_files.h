// The read-me and licence texts of the configuration, written as files into
// the installation directory when the product asks for them.
#pragma once

#include <string>
#include <vector>

namespace tess {

// File names for the non-empty texts, in list order: `single` when there is
// only one, else "<stem>1.txt", "<stem>2.txt"...; empty texts get no name
// (their slot holds an empty name).
std::vector<std::wstring> GeneratedTextNames(const std::vector<std::string>& texts, const std::wstring& stem);

// readme.txt / readme%d.txt (high-word bit 0x4000) and eula.txt / eula%d.txt
// (high-word bit 0x8000), byte for byte, each with a removal entry.
void WriteGeneratedTextFiles();

}  // namespace tess
