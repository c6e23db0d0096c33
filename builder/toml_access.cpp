/*
 * Reads typed values out of one TOML table and throws a ProjectFault with the source position when
 * a value does not fit. The accessors fetch nodes through Find, which records the key, and Done
 * compares that record with the table, so it belongs after the last read. A missing key is no
 * fault: it gives nullopt or an empty list. Nested tables get readers of their own with separate
 * records, so each of them needs its own Done call.
 */
#include "builder/toml_access.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "builder/text_encoding.h"

namespace tbuild {
namespace fs = std::filesystem;

// The table and the context are held by reference and must outlive the reader and the readers made
// from it.
TableReader::TableReader(const toml::table& table, const ParseContext& context, std::string name)
    : table_(table), context_(context), name_(std::move(name)) {}

SourcePosition TableReader::PositionOf(const toml::node& at) const {
  const auto& begin = at.source().begin;
  return {context_.file, int(begin.line), int(begin.column)};
}

SourcePosition TableReader::Position() const { return PositionOf(table_); }

void TableReader::Fail(const toml::node& at, const std::string& message) const {
  auto p = PositionOf(at);
  throw ProjectFault{BuildError{message, p.file, p.line, p.column}};
}

void TableReader::FailHere(const std::string& message) const { Fail(table_, message); }

void TableReader::Done() const {
  for (auto&& [key, node] : table_) {
    if (used_.count(key.str()) == 0) {
      // The position comes from the key rather than its value, so the error points at the misspelt
      // word.
      const auto& b = key.source().begin;
      std::string where = name_.empty() ? "at the top level" : "in [" + name_ + "]";
      throw ProjectFault{BuildError{"unknown key \"" + std::string(key.str()) + "\" " + where,
                                    context_.file, int(b.line), int(b.column)}};
    }
  }
}

// For tables whose keys are free names read through Raw(), which records nothing; without this
// Done would reject them all.
void TableReader::MarkAllUsed() {
  for (auto&& [key, node] : table_) used_.insert(std::string(key.str()));
}

// The key counts as used even if its type then proves wrong. Has() does not record it, so testing
// for a key alone still leaves it unknown to Done.
const toml::node* TableReader::Find(std::string_view key) {
  const toml::node* n = table_.get(key);
  if (n) used_.insert(std::string(key));
  return n;
}

// The key must exist, since the node is used without a null test; callers check Has() first. The
// type match is also what lets them dereference the as_...() result directly.
const toml::node& TableReader::Require(std::string_view key, toml::node_type type,
                                       const char* what) {
  const toml::node* n = Find(key);
  if (n->type() != type) {
    Fail(*n, "\"" + std::string(key) + "\" must be " + what);
  }
  return *n;
}

std::optional<std::string> TableReader::String(std::string_view key) {
  if (!Has(key)) return std::nullopt;
  return Require(key, toml::node_type::string, "a string").as_string()->get();
}

std::optional<bool> TableReader::Bool(std::string_view key) {
  if (!Has(key)) return std::nullopt;
  return Require(key, toml::node_type::boolean, "true or false").as_boolean()->get();
}

std::optional<int64_t> TableReader::Integer(std::string_view key, int64_t min, int64_t max) {
  if (!Has(key)) return std::nullopt;
  const auto& n = Require(key, toml::node_type::integer, "an integer");
  int64_t v = n.as_integer()->get();
  if (v < min || v > max) {
    Fail(n, "\"" + std::string(key) + "\" = " + std::to_string(v) + " is outside its limit " +
                std::to_string(min) + ".." + std::to_string(max));
  }
  return v;
}

std::optional<double> TableReader::Float(std::string_view key) {
  const toml::node* n = Has(key) ? Find(key) : nullptr;
  if (!n) return std::nullopt;
  if (auto f = n->as_floating_point()) return f->get();
  // A whole number is accepted too, so a value written as 2 reads as 2.0 and needs no decimal
  // point.
  if (auto i = n->as_integer()) return double(i->get());
  Fail(*n, "\"" + std::string(key) + "\" must be a number");
}

std::u16string TableReader::ToUtf16(const toml::node& at, std::string_view utf8) const {
  auto wide = Utf8ToUtf16(utf8);
  if (!wide) Fail(at, "text is not valid UTF-8");
  return *wide;
}

std::string TableReader::ToCp1252(const toml::node& at, std::string_view utf8) const {
  auto narrow = Utf8ToCp1252(utf8);
  if (!narrow) {
    Fail(at, "text \"" + std::string(utf8) +
                 "\" has characters that code page 1252 cannot store (this field is 8-bit text)");
  }
  return *narrow;
}

std::optional<std::u16string> TableReader::Utf16(std::string_view key) {
  auto s = String(key);
  if (!s) return std::nullopt;
  // The lookup cannot give null here, because String has just found the key; the node is needed
  // only for its position in an error.
  return ToUtf16(*table_.get(key), *s);
}

std::optional<std::string> TableReader::Cp1252(std::string_view key) {
  auto s = String(key);
  if (!s) return std::nullopt;
  return ToCp1252(*table_.get(key), *s);
}

std::optional<std::string> TableReader::NarrowPath(std::string_view key) {
  auto s = String(key);
  if (!s) return std::nullopt;
  // The UTF-16 result is dropped: the call is made for its failure, as Utf8ToNarrowPath does not
  // check its input.
  ToUtf16(*table_.get(key), *s);  // validates the UTF-8
  return Utf8ToNarrowPath(*s);
}

fs::path TableReader::Resolve(std::string_view path) const {
  fs::path p{std::string(path)};
  return p.is_absolute() ? p : context_.baseDir / p;
}

std::string TableReader::ReadFile(const toml::node& at, const fs::path& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(at, "cannot read file " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(at, "cannot read file " + path.string());
  // Recorded only after the whole file was read, with the position of the value that named it.
  // `inputs` may be null when nobody collects them.
  if (context_.inputs) context_.inputs->push_back({path, PositionOf(at)});
  return bytes;
}

std::optional<fs::path> TableReader::Path(std::string_view key) {
  auto s = String(key);
  if (!s) return std::nullopt;
  return Resolve(*s);
}

std::optional<std::string> TableReader::FileImage(std::string_view key) {
  auto p = Path(key);
  if (!p) return std::nullopt;
  return ReadFile(*table_.get(key), *p);
}

std::optional<uint32_t> TableReader::Color(std::string_view key) {
  const toml::node* n = Has(key) ? Find(key) : nullptr;
  if (!n) return std::nullopt;
  if (auto i = n->as_integer()) {
    // A number is taken as already in the stored order, so 0xFF is full red.
    if (i->get() < 0 || i->get() > 0xFFFFFFFFll) Fail(*n, "colour value out of range");
    return uint32_t(i->get());
  }
  if (auto s = n->as_string()) {
    const std::string& t = s->get();
    unsigned r, g, b;
    char end;
    // The length test rules out short forms such as "#FFF". The trailing %c catches leftover text:
    // it would raise the count to 4.
    if (t.size() == 7 && t[0] == '#' && std::sscanf(t.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &end) == 3) {
      // Red goes into the lowest byte: "#102030" becomes 0x00302010.
      return r | g << 8 | b << 16;
    }
  }
  Fail(*n, "\"" + std::string(key) + "\" must be a colour \"#RRGGBB\" or a number");
}

std::optional<uint32_t> TableReader::Choice(std::string_view key,
                                            std::span<const std::string_view> names, uint32_t max) {
  const toml::node* n = Has(key) ? Find(key) : nullptr;
  if (!n) return std::nullopt;
  if (auto i = n->as_integer()) {
    if (i->get() < 0 || i->get() > int64_t(max)) {
      Fail(*n, "\"" + std::string(key) + "\" = " + std::to_string(i->get()) +
                   " is outside its limit 0.." + std::to_string(max));
    }
    return uint32_t(i->get());
  }
  std::string allowed;
  for (size_t k = 0; k < names.size(); ++k) {
    // An empty entry is a value without a name: it keeps the indexes of later names in step, stays
    // out of the error text and can be given only as a number.
    if (names[k].empty()) continue;
    if (auto s = n->as_string(); s && s->get() == names[k]) return uint32_t(k);
    allowed += (allowed.empty() ? "\"" : ", \"") + std::string(names[k]) + "\"";
  }
  Fail(*n, "\"" + std::string(key) + "\" must be one of " + allowed + " or a number");
}

std::vector<std::string> TableReader::StringList(std::string_view key) {
  // An absent key and an empty array both give an empty list; a caller that must tell them apart
  // has to ask Has().
  const toml::node* n = Has(key) ? Find(key) : nullptr;
  std::vector<std::string> out;
  if (!n) return out;
  if (auto s = n->as_string()) {
    out.push_back(s->get());
    return out;
  }
  const toml::array* a = n->as_array();
  if (!a) Fail(*n, "\"" + std::string(key) + "\" must be a string or an array of strings");
  for (const toml::node& e : *a) {
    auto s = e.as_string();
    if (!s) Fail(e, "\"" + std::string(key) + "\" must hold strings only");
    out.push_back(s->get());
  }
  return out;
}

std::optional<TableReader> TableReader::Table(std::string_view key) {
  if (!Has(key)) return std::nullopt;
  const auto& n = Require(key, toml::node_type::table, "a table");
  // Names are joined with dots from the top level down, so a table "b" inside "a" is reported as
  // [a.b].
  std::string name = name_.empty() ? std::string(key) : name_ + "." + std::string(key);
  return TableReader(*n.as_table(), context_, name);
}

std::vector<TableReader> TableReader::TableArray(std::string_view key) {
  std::vector<TableReader> out;
  const toml::node* n = Has(key) ? Find(key) : nullptr;
  if (!n) return out;
  const toml::array* a = n->as_array();
  if (!a) Fail(*n, "\"" + std::string(key) + "\" must be an array of tables ([[" + std::string(key) + "]])");
  std::string name = name_.empty() ? std::string(key) : name_ + "." + std::string(key);
  for (const toml::node& e : *a) {
    auto t = e.as_table();
    if (!t) Fail(e, "\"" + std::string(key) + "\" must hold tables only");
    // All elements share one name, so only the position in an error tells which of them is meant.
    out.emplace_back(*t, context_, name);
  }
  return out;
}

}  // namespace tbuild
