/*
 * Compresses and decompresses whole blob buffers. It uses the OnCompress and OnDecompress events
 * when they are assigned and zlib otherwise. Every failure raises a compress or uncompress error
 * naming the table.
 */
#include "engine/blobs/TKuraBlobCompressor.h"

#include <zlib.h>

#include <algorithm>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

constexpr size_t kInflateStart = 64 * 1024;

// Ends the zlib stream whatever way the function leaves.
struct TInflateStream {
  z_stream Stream{};
  bool Started = false;
  ~TInflateStream() {
    if (Started) inflateEnd(&Stream);
  }
};

}  // namespace

std::vector<uint8_t> TKuraBlobCompressor::Compress(std::span<const uint8_t> in, int level) const {
  // The level is checked before the event is consulted, so a custom compressor also sees only
  // levels 1 through 9.
  if (level < 1 || level > 9) KuraRaise(KURA_COMPRESS, {.TableName = FTableName});
  if (!OnCompress) return Deflate(in, level);
  std::vector<uint8_t> out;
  if (!OnCompress(in, out, level)) KuraRaise(KURA_COMPRESS, {.TableName = FTableName});
  return out;
}

std::vector<uint8_t> TKuraBlobCompressor::Decompress(std::span<const uint8_t> in) const {
  if (!OnDecompress) return Inflate(in);
  std::vector<uint8_t> out;
  if (!OnDecompress(in, out)) KuraRaise(KURA_UNCOMPRESS, {.TableName = FTableName});
  return out;
}

std::vector<uint8_t> TKuraBlobCompressor::Deflate(std::span<const uint8_t> in, int level) const {
  // compressBound gives zlib's worst-case size for this input, and the buffer is shrunk to the
  // real output afterwards.
  uLongf size = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, in.data(), uLong(in.size()), level) != Z_OK) {
    KuraRaise(KURA_COMPRESS, {.TableName = FTableName});
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> TKuraBlobCompressor::Inflate(std::span<const uint8_t> in) const {
  TInflateStream z;
  if (inflateInit(&z.Stream) != Z_OK) KuraRaise(KURA_UNCOMPRESS, {.TableName = FTableName});
  z.Started = true;
  // The first guess is the larger of 64 KiB and four times the input. For example, 1000 input
  // bytes give 65536 and 100000 give 400000.
  std::vector<uint8_t> out(std::max(kInflateStart, in.size() * 4));
  z.Stream.next_in = const_cast<Bytef*>(in.data());
  z.Stream.avail_in = uInt(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (z.Stream.total_out == out.size()) out.resize(out.size() * 2);
    z.Stream.next_out = out.data() + z.Stream.total_out;
    // avail_out is a uInt, so each call is offered at most 1 GiB of the remaining space.
    z.Stream.avail_out = uInt(std::min<size_t>(out.size() - z.Stream.total_out, 1u << 30));
    rc = inflate(&z.Stream, Z_NO_FLUSH);
    // No output room while input remains only means the buffer is full. The loop continues and
    // doubles it.
    if (rc == Z_BUF_ERROR && z.Stream.avail_in > 0 && z.Stream.avail_out == 0) rc = Z_OK;
  }
  // Success needs the stream end with every input byte consumed, so a truncated stream or trailing
  // bytes raise an error.
  if (rc != Z_STREAM_END || z.Stream.avail_in != 0) {
    KuraRaise(KURA_UNCOMPRESS, {.TableName = FTableName});
  }
  out.resize(z.Stream.total_out);
  return out;
}

}  // namespace kura
