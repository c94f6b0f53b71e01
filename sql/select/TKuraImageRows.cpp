/*
 * Stages result rows as fixed-size record images in chunked byte arrays. The constructor lays out
 * the fields and derives the chunk geometry. CopyColumn records one byte copy per result column,
 * and Add applies every recorded copy to the source's current row. Keep rebuilds the chunks in a
 * chosen order and length.
 */
#include "sql/select/TKuraImageRows.h"

#include <algorithm>
#include <bit>

#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDataTypes.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {

TKuraImageRows::TKuraImageRows(std::vector<TKuraFieldDefinition> fields) {
  size_t offset = TKuraRecord::FieldsOffset;
  for (size_t i = 0; i < fields.size(); ++i) {
    TKuraFieldDefinition& field = fields[i];
    // Fields are numbered from 1; each takes its value size plus one indicator byte.
    field.FieldNum = int16_t(i + 1);
    field.DataSize = KuraDataSize(field.DataType, field.SubType, field.Length);
    field.Offset = uint16_t(offset);
    offset += field.DataSize + 1;
  }
  FRowSize = offset;
  // Example: a 100-byte row gives 262144 / 100 = 2621, so bit_floor makes 2048 rows, shift 11 and
  // mask 2047. A row larger than ChunkBytes gets one row per chunk.
  FChunkRows = std::bit_floor(std::max<size_t>(1, ChunkBytes / FRowSize));
  FChunkShift = size_t(std::countr_zero(FChunkRows));
  FChunkMask = FChunkRows - 1;
  FFields = std::make_unique<TKuraRecordFields>(std::move(fields), uint16_t(offset));
}

void TKuraImageRows::CopyColumn(size_t pos, size_t table, const TKuraFieldDefinition& source) {
  const TKuraFieldDefinition& target = FFields->Field(pos);
  FCopies.push_back({table, source.Offset, target.Offset, uint16_t(target.DataSize + 1)});
}

// A new chunk comes zeroed, so the slot prefix of its rows is zero.
void TKuraImageRows::Add(const TKuraRowSource& source) {
  const size_t within = FCount & FChunkMask;
  // A chunk is added only at a chunk boundary with no chunk there yet. After Keep, a partly filled
  // last chunk is filled further.
  if (within == 0 && (FCount >> FChunkShift) == FChunks.size()) {
    FChunks.push_back(std::make_unique<uint8_t[]>(FChunkRows * FRowSize));
  }
  uint8_t* row = FChunks[FCount >> FChunkShift].get() + within * FRowSize;
  for (const TCopy& copy : FCopies) {
    const uint8_t* from = source.Table(copy.Table).Current().data() + copy.From;
    // Only the recorded copies are written; the bytes between them keep the zero of a new chunk.
    std::copy_n(from, copy.Size, row + copy.To);
  }
  ++FCount;
}

void TKuraImageRows::Keep(const std::vector<uint32_t>& order, size_t count) {
  std::vector<std::unique_ptr<uint8_t[]>> kept;
  for (size_t i = 0; i < count; ++i) {
    const size_t within = i & FChunkMask;
    if (within == 0) kept.push_back(std::make_unique<uint8_t[]>(FChunkRows * FRowSize));
    // Rows are read from the old chunks while the new ones fill, so every index in `order` must be
    // below Count.
    const std::span<const uint8_t> row = Row(order.empty() ? i : order[i]);
    std::copy(row.begin(), row.end(), kept.back().get() + within * FRowSize);
  }
  FChunks = std::move(kept);
  FCount = count;
}

void TKuraImageRows::Clear() {
  // Only the rows go; the layout and the recorded copies remain for the next rows added.
  FChunks.clear();
  FCount = 0;
}

}  // namespace kura
