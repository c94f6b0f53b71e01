#include "sql/select/TKuraImageRows.h"

#include <algorithm>

#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDataTypes.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {

TKuraImageRows::TKuraImageRows(std::vector<TKuraFieldDefinition> fields) {
  size_t offset = TKuraRecord::FieldsOffset;
  for (size_t i = 0; i < fields.size(); ++i) {
    TKuraFieldDefinition& field = fields[i];
    field.FieldNum = int16_t(i + 1);
    field.DataSize = KuraDataSize(field.DataType, field.SubType, field.Length);
    field.Offset = uint16_t(offset);
    offset += field.DataSize + 1;
  }
  FRowSize = offset;
  FFields = std::make_unique<TKuraRecordFields>(std::move(fields), uint16_t(offset));
}

void TKuraImageRows::CopyColumn(size_t pos, size_t table, const TKuraFieldDefinition& source) {
  const TKuraFieldDefinition& target = FFields->Field(pos);
  FCopies.push_back({table, source.Offset, target.Offset, uint16_t(target.DataSize + 1)});
}

void TKuraImageRows::Add(const TKuraRowSource& source) {
  const size_t at = FBytes.size();
  FBytes.resize(at + FRowSize);
  uint8_t* row = FBytes.data() + at;
  for (const TCopy& copy : FCopies) {
    const uint8_t* from = source.Table(copy.Table).Current().data() + copy.From;
    std::copy_n(from, copy.Size, row + copy.To);
  }
  ++FCount;
}

void TKuraImageRows::Clear() {
  FBytes.clear();
  FCount = 0;
}

}  // namespace kura
