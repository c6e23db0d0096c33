/*
 * Keeps a grid of small entries, each pointing either into the shared stream or at a string in
 * owned_. sizes_ says how many texts a row holds, while entries_ may cover fewer rows, so lookups
 * test sizes_ first. A row is therefore covered before its size is raised. To fill a table from a
 * stream, call ReferTo, then OpenRow for a row before Refer on it.
 */
#include "format/text_table.h"

#include <algorithm>

#include "format/stream_reader.h"

namespace tformat {

TextTable TextTable::FromRows(const std::vector<std::vector<std::u16string>>& rows) {
  TextTable table;
  size_t widest = 0;
  for (const auto& row : rows) widest = std::max(widest, row.size());
  table.Resize(rows.size(), widest);
  for (size_t id = 0; id < rows.size(); ++id) {
    // Resize gave each row the widest length; this restores the row's own.
    table.sizes_[id] = uint32_t(rows[id].size());
    for (size_t language = 0; language < rows[id].size(); ++language) {
      // A fresh entry already reads as empty, so empty texts need no owned string.
      if (!rows[id][language].empty()) table.Set(id, language, rows[id][language]);
    }
  }
  return table;
}

std::vector<std::vector<std::u16string>> TextTable::ToRows() const {
  std::vector<std::vector<std::u16string>> rows(Rows());
  for (size_t id = 0; id < rows.size(); ++id) {
    rows[id].reserve(sizes_[id]);
    for (size_t language = 0; language < sizes_[id]; ++language) rows[id].push_back(Text(id, language));
  }
  return rows;
}

std::u16string TextTable::Text(size_t id, size_t language) const {
  if (id >= sizes_.size() || language >= sizes_[id]) return {};
  const Entry& e = entries_[id * stride_ + language];
  if (e.units == kOwned) return owned_[e.offset];
  // Must come before the stream is used, since a table built without one has a null stream_.
  if (e.units == 0) return {};
  return Utf16FromLe(stream_->data() + e.offset, e.units);
}

void TextTable::Set(size_t id, size_t language, std::u16string text) {
  if (id >= sizes_.size()) sizes_.resize(id + 1, 0);
  // The stride has to be final before CoverRow and the index below use it.
  if (language >= stride_) Relayout(language + 1);
  CoverRow(id);
  // Setting language 3 in a row of one text makes its size 4, with empty texts at 1 and 2.
  sizes_[id] = std::max(sizes_[id], uint32_t(language + 1));
  Entry& e = entries_[id * stride_ + language];
  if (e.units == kOwned) {
    // Reuses the slot, so setting a text repeatedly does not grow owned_.
    owned_[e.offset] = std::move(text);
  } else {
    e = {uint32_t(owned_.size()), kOwned};
    owned_.push_back(std::move(text));
  }
}

void TextTable::Resize(size_t rows, size_t languages) {
  Relayout(languages);  // texts past `languages` go, as shortening each row would drop them
  sizes_.assign(rows, uint32_t(languages));
  entries_.resize(rows * stride_);
}

void TextTable::ReferTo(Stream stream, size_t rows, size_t languages) {
  Clear();
  stream_ = std::move(stream);
  stride_ = languages;
  sizes_.assign(rows, 0);
  entries_.reserve(rows * languages);
}

void TextTable::OpenRow(size_t id) {
  CoverRow(id);
  sizes_[id] = uint32_t(stride_);
}

void TextTable::CoverRow(size_t id) {
  if (entries_.size() < (id + 1) * stride_) entries_.resize((id + 1) * stride_);
}

void TextTable::Relayout(size_t languages) {
  if (languages == stride_) return;
  const size_t covered = stride_ ? entries_.size() / stride_ : 0;
  const size_t kept = std::min(stride_, languages);
  std::vector<Entry> relaid(covered * languages);
  for (size_t id = 0; id < covered; ++id) {
    const auto row = entries_.begin() + ptrdiff_t(id * stride_);
    // Going from 2 to 3 languages moves [1][0] from index 2 to index 3. Only entries move, so
    // their offsets into owned_ and the stream stay valid.
    std::copy(row, row + ptrdiff_t(kept), relaid.begin() + ptrdiff_t(id * languages));
  }
  entries_ = std::move(relaid);
  stride_ = languages;
}

bool TextTable::operator==(const TextTable& other) const {
  if (sizes_ != other.sizes_) return false;
  for (size_t id = 0; id < sizes_.size(); ++id) {
    for (size_t language = 0; language < sizes_[id]; ++language) {
      // Compares contents, so an owned text equals the same text held in a stream.
      if (Text(id, language) != other.Text(id, language)) return false;
    }
  }
  return true;
}

}  // namespace tformat
