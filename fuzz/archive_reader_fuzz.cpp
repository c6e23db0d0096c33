// Every input ends in its records or a corruption code. Layout of an input:
// byte 0 bit 0 compressed, bit 1 enciphered, bit 2 small limits (records
// streamed in small pieces), bit 3 every data read twice (a rewind between);
// byte 1 record count (0..15);
// then one i32 data size per record; the rest is the archive data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "format/archive.h"
#include "format/checksum.h"
#include "format/stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t count = data[1] & 0x0F;
  if (size < 2 + 4 * count) return 0;
  std::vector<int32_t> table(count);
  for (size_t i = 0; i < count; ++i) table[i] = int32_t(tformat::LoadU32(data + 2 + 4 * i));
  const std::span<const uint8_t> archive(data + 2 + 4 * count, size - 2 - 4 * count);

  tformat::Blowfish cipher;
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  cipher.SetPayloadKey(std::span<const uint8_t, 8>(key));
  const tformat::ArchiveEncoding encoding{(data[0] & 1) != 0, (data[0] & 2) ? &cipher : nullptr};

  tformat::ArchiveReader reader(archive, table, encoding);
  if (data[0] & 4) reader.SetLimits(64, 16);
  const int reads = (data[0] & 8) ? 2 : 1;
  uint32_t sum = 0;
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    tformat::InstallFile record;
    int code = reader.Next(record);
    if (code < 0) std::abort();
    if (code != 0) return 0;
    sum += tformat::ConfigChecksum(record.Data.data(), record.Data.size());  // touch the view
    for (int read = 0; read < reads && code == 0; ++read) {
      tformat::ChecksumAccumulator pieces;
      std::span<const uint8_t> piece;
      uint64_t total = 0;
      while ((code = reader.ReadData(piece)) == 0 && !piece.empty()) {
        pieces.Add(piece);  // touch every piece
        total += piece.size();
      }
      if (code < 0 || (code == 0 && total != reader.DataSize())) std::abort();
      sum += pieces.Result();
      if (code == 0) code = reader.RewindData();
    }
    if (code != 0) return 0;
  }
  (void)sum;
  if (reader.Finish() < 0) std::abort();
  return 0;
}
