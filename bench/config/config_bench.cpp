// Reading the configuration record against inflating its block, on a stored
// configuration block of about 50 MB (a product with many languages and long
// texts, half text-like, half random). Prints both times and their ratio.
//
//   config_bench [stored-MB] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "format/config_block.h"
#include "format/config_reader.h"
#include "format/config_writer.h"
#include "format/payload_header.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole words are added until the length is reached, so the result can run a little past `chars`.
std::u16string TextLike(std::mt19937& rng, size_t chars) {
  static const char16_t* words[] = {u"install", u"folder", u"the ", u"setup", u"program", u"files",
                                    u"please", u"wait", u"while", u"is", u"copied", u"to", u"your",
                                    u"computer", u"licence", u"agreement", u"read", u"carefully"};
  std::u16string out;
  while (out.size() < chars) {
    out += words[rng() % std::size(words)];
    out += (rng() % 11 == 0) ? u"\r\n" : u" ";
  }
  return out;
}

std::u16string RandomText(std::mt19937& rng, size_t chars) {
  std::u16string out(chars, u' ');
  // The values run from 0x4E00 to 0x9DFF, well below the surrogates at 0xD800.
  for (auto& ch : out) ch = char16_t(0x4E00 + rng() % 0x5000);  // no NUL, no surrogates
  return out;
}

// Languages x strings with texts of `chars` characters until the stream holds `streamBytes`.
tformat::InstallerConfig BigConfig(size_t streamBytes) {
  // The fixed seed makes the same size give the same configuration, so runs can be compared.
  std::mt19937 rng(20240501);
  tformat::InstallerConfig c;
  constexpr size_t kLanguages = 40;
  constexpr size_t kChars = 512;
  // One string in all languages takes 40 x 512 x 2 = 40960 bytes; the default 50 MB asks for a
  // stream of 95325090 bytes and so gets 2327 strings.
  size_t strings = std::clamp<size_t>(streamBytes / (kLanguages * kChars * 2), 1, 10000);
  for (size_t l = 0; l < kLanguages; ++l) c.LanguageNames.push_back(u"Language " + std::u16string(1, char16_t(u'A' + l)));
  c.StringTable.Resize(strings, kLanguages);
  for (size_t id = 0; id < strings; ++id) {
    for (size_t l = 0; l < kLanguages; ++l) {
      // Odd rows are random and even rows text-like, which gives the half and half mix.
      c.StringTable.Set(id, l, id % 2 ? RandomText(rng, kChars) : TextLike(rng, kChars));
    }
  }
  return c;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const double storedMb = argc > 1 ? std::atof(argv[1]) : 50.0;
  // At least one run is forced, also when the argument is not a number, because the medians need a
  // value.
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Random halves compress to about 0.95, text halves to about 0.1.
  size_t streamBytes = size_t(storedMb * 1048576.0 / 0.55);
  tformat::EncodedConfigBlock block;
  std::vector<uint8_t> stream;
  // Each attempt builds and encodes the whole block, then scales the stream by the miss: a block
  // 1.25 times too large divides the stream size by 1.25. Within 3 % is good enough, and after six
  // attempts the last block is used whatever its size.
  for (int attempt = 0; attempt < 6; ++attempt) {
    stream.clear();
    auto written = tformat::WriteConfiguration(BigConfig(streamBytes), stream);
    if (!written) {
      std::fprintf(stderr, "config_bench: cannot write the configuration: %s %s\n", written.name.c_str(),
                   written.reason.c_str());
      return 1;
    }
    if (!tformat::EncodeConfigBlock(stream, std::nullopt, block)) return 1;
    double ratio = double(block.stored.size()) / double(storedMb * 1048576.0);
    if (ratio > 0.97 && ratio < 1.03) break;
    streamBytes = size_t(double(streamBytes) / ratio);
  }
  if (block.stored.size() > tformat::kMaxConfigSize) {
    // Only a warning: the measurement goes on with the oversized block.
    std::fprintf(stderr, "config_bench: %zu bytes is more than a setup can hold\n", block.stored.size());
  }
  tformat::PayloadHeader header;
  header.ConfigSize = uint32_t(block.stored.size());
  header.ConfigChecksum = block.checksum;

  // The engine's read (checksum summed while inflating, adjustments), the
  // reader summing the stream itself, and two parts for a diagnosis.
  enum class Sum { WhileInflating, InReader, None };
  struct Variant {
    const char* label;
    Sum checksum;
    bool adjustments;
    std::vector<double> times;
  };
  Variant variants[] = {{"read record as the engine does", Sum::WhileInflating, true, {}},
                        {"  summing the stream in the reader", Sum::InReader, true, {}},
                        {"  without the checksum check", Sum::None, true, {}},
                        {"  without checksum and adjustments", Sum::None, false, {}}};
  size_t strings = 0, languages = 0;
  std::vector<double> inflate, inflateSumming;
  for (int r = 0; r < repeats; ++r) {
    // Both decodes, in alternating order: the second pays other page faults.
    std::vector<uint8_t> decoded;  // the summing decode's, read below
    uint32_t streamChecksum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      // Run 0 decodes plainly first and run 1 sums first. Each run does both once, so the decoded
      // bytes and the stream checksum are there for the variants below.
      const bool summing = (pass + r) % 2 == 1;
      std::vector<uint8_t> out;
      auto t0 = Clock::now();
      uint32_t* sum = summing ? &streamChecksum : nullptr;
      if (tformat::DecodeConfigBlock(block.stored, header, out, {}, sum) != 0) {
        std::fprintf(stderr, "config_bench: the block does not inflate\n");
        return 1;
      }
      (summing ? inflateSumming : inflate).push_back(Seconds(Clock::now() - t0));
      // The move comes after the clock was read, so it does not count as decoding time.
      if (summing) decoded = std::move(out);
    }
    // All variants read the same bytes through one shared, constant buffer, so the stream is not
    // inflated again for each.
    const auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(decoded));
    for (auto& v : variants) {
      tformat::InstallerConfig config;
      tformat::ConfigReadOptions options;
      // Without an expected checksum nothing is set to compare against; with it alone the reader
      // has to sum the stream, and with the stream's sum as well that work was already done while
      // inflating.
      if (v.checksum != Sum::None) options.expectedChecksum = block.checksum;
      if (v.checksum == Sum::WhileInflating) options.streamChecksum = streamChecksum;
      options.applyAdjustments = v.adjustments;
      auto t1 = Clock::now();
      int code = tformat::ReadConfiguration(shared, config, options);
      // The time is taken before `config` goes out of scope, so freeing the strings is not
      // measured.
      v.times.push_back(Seconds(Clock::now() - t1));
      if (code != 0) {
        std::fprintf(stderr, "config_bench: reading gave corruption %d\n", code);
        return 1;
      }
      strings = config.StringTable.Rows();
      languages = config.LanguageNames.size();
    }
  }
  // Takes a copy, so sorting leaves the recorded times in order; with an even count it picks the
  // upper of the two middle values, the third of four.
  auto median = [](std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  };
  const double mi = median(inflate);
  const double ms = median(inflateSumming);
  std::printf("configuration block: %zu bytes stored, %zu bytes inflated, %zu strings x %zu languages; "
              "medians of %d runs\n",
              block.stored.size(), stream.size(), strings, languages, repeats);
  std::printf("%-36s %8.3f s\n", "inflate (unmask + inflate)", mi);
  // The extra cost relative to plain inflation: 0.210 s against 0.200 s prints +5.0 %.
  std::printf("%-36s %8.3f s  %+6.1f %%\n", "  summing the checksum as it goes", ms, 100.0 * (ms - mi) / mi);
  for (auto& v : variants) {
    const double t = median(v.times);
    // Here the percentage is the reading time as a share of inflation, not a difference, and the
    // target is printed only for the variant that reads as the engine does.
    std::printf("%-36s %8.3f s  %6.1f %% of inflation%s\n", v.label, t, 100.0 * t / mi,
                v.checksum == Sum::WhileInflating && v.adjustments ? "  (target < 5 %)" : "");
  }
  return 0;
}
