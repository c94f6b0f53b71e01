// TKuraBlobCompressor: the engine's compression of blob contents, whole
// buffers in the zlib stream format (RFC 1950) at levels 1 to 9.
//
// The engine's compression events may replace the defaults; when assigned,
// OnCompress / OnDecompress receive the input and fill the output, and
// return false on failure.
//
// Failures: 15001 when compressing fails, 15002 when the input is not a
// complete zlib stream (or trailing bytes follow it), naming the table.
// Decompression output grows in steps with the data, so a forged stream
// can make it no larger than what it really inflates to.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kura {

class TKuraBlobCompressor {
 public:
  using TCompressEvent =
      std::function<bool(std::span<const uint8_t> in, std::vector<uint8_t>& out, int level)>;
  using TDecompressEvent =
      std::function<bool(std::span<const uint8_t> in, std::vector<uint8_t>& out)>;

  explicit TKuraBlobCompressor(std::string tableName) : FTableName(std::move(tableName)) {}

  std::vector<uint8_t> Compress(std::span<const uint8_t> in, int level) const;
  std::vector<uint8_t> Decompress(std::span<const uint8_t> in) const;

  TCompressEvent OnCompress;
  TDecompressEvent OnDecompress;

 private:
  std::vector<uint8_t> Deflate(std::span<const uint8_t> in, int level) const;
  std::vector<uint8_t> Inflate(std::span<const uint8_t> in) const;

  std::string FTableName;
};

}  // namespace kura
