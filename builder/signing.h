// Signing the finished setup with an external tool: the project's [signing]
// command line, its placeholders filled, run on the written setup.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tbuild {

struct SigningSettings {
  std::string command;                  // the template: {input}, {output}, {key}
  std::optional<std::filesystem::path> key;  // {key}, resolved against the project's folder
};

// The template split into arguments (blanks separate them; double quotes keep
// blanks inside one), each placeholder replaced. No shell is involved.
std::vector<std::string> SigningArguments(const SigningSettings& signing, const std::string& input,
                                          const std::string& output);

// Signs `setup` in place: the tool writes `setup` + ".signed.partial", which
// then replaces it. On failure (the tool cannot start, ends with another code
// than 0 or writes nothing) the setup is removed too, so that no unsigned setup
// is taken for a signed one, and the message says why.
std::optional<std::string> SignSetup(const SigningSettings& signing, const std::filesystem::path& setup);

}  // namespace tbuild
