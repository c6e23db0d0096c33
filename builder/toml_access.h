// Typed reading of the project file's TOML tables with errors that name the
// file, line and column. Each table reader remembers which keys it was asked
// for, so a misspelt key is reported instead of silently ignored.
//
// Faults are thrown as ProjectFault inside the project parser only; the
// parser's entry point turns them into a BuildError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "builder/build_error.h"
#include "builder/project.h"

namespace tbuild {

struct ProjectFault {
  BuildError error;
};

struct ParseContext {
  std::string file;                // shown in errors
  std::filesystem::path baseDir;   // relative paths in the project start here
  std::vector<ProjectInput>* inputs = nullptr;  // receives every file ReadFile reads
};

class TableReader {
 public:
  TableReader(const toml::table& table, const ParseContext& context, std::string name);

  [[noreturn]] void Fail(const toml::node& at, const std::string& message) const;
  [[noreturn]] void FailHere(const std::string& message) const;  // at the table itself
  SourcePosition Position() const;
  SourcePosition PositionOf(const toml::node& at) const;
  const ParseContext& Context() const { return context_; }
  const std::string& Name() const { return name_; }

  // Fails on every key that no accessor asked for.
  void Done() const;

  const toml::node* Find(std::string_view key);
  bool Has(std::string_view key) const { return table_.contains(key); }

  std::optional<std::string> String(std::string_view key);
  std::optional<bool> Bool(std::string_view key);
  std::optional<int64_t> Integer(std::string_view key, int64_t min, int64_t max);
  std::optional<double> Float(std::string_view key);
  // Converted for storage; a text its encoding cannot hold is an error.
  std::optional<std::u16string> Utf16(std::string_view key);
  std::optional<std::string> Cp1252(std::string_view key);
  std::optional<std::string> NarrowPath(std::string_view key);
  // The bytes of the file the value names (relative to the project).
  std::optional<std::string> FileImage(std::string_view key);
  std::optional<std::filesystem::path> Path(std::string_view key);
  // A colour as "#RRGGBB" or a number; stored as 0x00BBGGRR.
  std::optional<uint32_t> Color(std::string_view key);
  // One of `names` (index = value), or a number in 0..max.
  std::optional<uint32_t> Choice(std::string_view key, std::span<const std::string_view> names,
                                 uint32_t max);
  // A string or an array of strings.
  std::vector<std::string> StringList(std::string_view key);

  std::optional<TableReader> Table(std::string_view key);
  std::vector<TableReader> TableArray(std::string_view key);
  // Each key of the table (ids of a string table, option names).
  const toml::table& Raw() const { return table_; }
  void MarkAllUsed();

  // Conversion helpers that report at `at`.
  std::u16string ToUtf16(const toml::node& at, std::string_view utf8) const;
  std::string ToCp1252(const toml::node& at, std::string_view utf8) const;
  std::string ReadFile(const toml::node& at, const std::filesystem::path& path) const;
  std::filesystem::path Resolve(std::string_view path) const;

 private:
  const toml::node& Require(std::string_view key, toml::node_type type, const char* what);

  const toml::table& table_;
  const ParseContext& context_;
  std::string name_;
  std::set<std::string, std::less<>> used_;
};

}  // namespace tbuild
