// The configuration's string table, [id][language]. Read from the stream, it
// is tens of megabytes of texts: the texts stay where the inflated stream
// holds them (the table shares the stream) and each costs one small entry;
// only texts the reader changed and texts set later are owned by the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tformat {

class TextTable {
 public:
  using Stream = std::shared_ptr<const std::vector<uint8_t>>;

  TextTable() = default;
  // Rows may differ in length; the writer refuses a row without one text per language.
  static TextTable FromRows(const std::vector<std::vector<std::u16string>>& rows);
  std::vector<std::vector<std::u16string>> ToRows() const;

  size_t Rows() const { return sizes_.size(); }
  bool Empty() const { return sizes_.empty(); }
  // The longest row's length; for a table read from a stream, its language count.
  size_t Languages() const { return stride_; }
  size_t RowSize(size_t id) const { return id < sizes_.size() ? sizes_[id] : 0; }
  // A copy; empty for an id or language the table does not hold.
  std::u16string Text(size_t id, size_t language) const;

  // Grows the table (new texts empty) so that it holds [id][language].
  void Set(size_t id, size_t language, std::u16string text);
  // Every row holds `languages` texts afterwards; kept texts stay.
  void Resize(size_t rows, size_t languages);
  void Clear() { *this = TextTable(); }

  // The reader's side: `rows` rows of no texts yet, each with room for
  // `languages` texts referring into `stream`.
  void ReferTo(Stream stream, size_t rows, size_t languages);
  // Row `id` now holds Languages() empty texts.
  void OpenRow(size_t id);
  // Text [id][language] is `units` UTF-16LE units at byte `offset` of the
  // stream. Both must be below 2^32; the caller stores other texts with Set.
  void Refer(size_t id, size_t language, uint32_t offset, uint32_t units) {
    entries_[id * stride_ + language] = {offset, units};
  }

  bool operator==(const TextTable& other) const;

 private:
  static constexpr uint32_t kOwned = 0xFFFFFFFFu;  // `offset` indexes owned_
  struct Entry {
    uint32_t offset = 0;
    uint32_t units = 0;
  };

  // Room for `languages` texts a row; texts beyond it go.
  void Relayout(size_t languages);
  void CoverRow(size_t id);

  Stream stream_;
  // stride_ entries a row, for the rows up to the last that holds texts: a
  // table the stream declares large but that ends early stays small.
  std::vector<Entry> entries_;
  std::vector<uint32_t> sizes_;  // texts held by each row
  size_t stride_ = 0;
  std::vector<std::u16string> owned_;
};

}  // namespace tformat
