/*
 * Picks an index position for a list of fields. Candidate turns the field numbers into a
 * definition shaped like an index. CompareIndexDefinitions tests that definition against one
 * stored index. IndexAvailableForFields and IndexForField scan only the positions below the
 * text-index slot. IsString looks up a field's type in the table's field definitions for the
 * case-flag rule.
 */
#include "engine/search/TKuraIndexChooser.h"

#include <algorithm>

#include "engine/index/TKuraKeyLayout.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// Positions 0..30: the full-text index never serves a field list.
size_t SearchableSlots(std::span<const TKuraIndexDefinition> indexes) {
  return std::min(indexes.size(), TKuraIndexDefinition::TextIndexSlot);
}

}  // namespace

TKuraIndexDefinition TKuraIndexChooser::Candidate(std::span<const int16_t> fieldNumbers,
                                                  bool caseInsensitive) {
  TKuraIndexDefinition candidate;
  // Fields beyond MaxKeyFields are dropped; the descending flags stay as a default-constructed
  // definition has them.
  const size_t count = std::min(fieldNumbers.size(), TKuraIndexDefinition::MaxKeyFields);
  candidate.KeyFieldCount = uint8_t(count);
  std::copy_n(fieldNumbers.begin(), count, candidate.KeyFields.begin());
  candidate.KeyCaseInsensitive = caseInsensitive;
  return candidate;
}

// A linear search over the field definitions; an unknown field number counts as not a string, so
// its case flag is never compared.
bool TKuraIndexChooser::IsString(int16_t field) const {
  for (const TKuraFieldDefinition& def : FFields) {
    if (def.FieldNum == field) {
      return def.DataType == dtString || (def.DataType == dtBlob && def.SubType == sbMemo);
    }
  }
  return false;
}

bool TKuraIndexChooser::CompareIndexDefinitions(const TKuraIndexDefinition& candidate,
                                                const TKuraIndexDefinition& index,
                                                bool partialFieldsMatch,
                                                bool descendingFieldsMatch) const {
  const size_t count = candidate.KeyFieldCount;
  // An empty candidate matches nothing, and so does an empty index slot, since its key field count
  // of 0 is below any count of 1 or more.
  if (count == 0 || index.KeyFieldCount < count) return false;
  // Example: candidate {2} against index {2, 5} matches only when partialFieldsMatch is set.
  if (!partialFieldsMatch && index.KeyFieldCount != count) return false;
  bool anyString = false;
  for (size_t i = 0; i < count; ++i) {
    if (candidate.KeyFields[i] != index.KeyFields[i]) return false;
    anyString = anyString || IsString(candidate.KeyFields[i]);
    if (descendingFieldsMatch && candidate.KeyDescendingFields[i] != index.KeyDescendingFields[i]) {
      return false;
    }
  }
  // The case flag is checked only once at least one compared field is a string or memo, so an
  // all-numeric candidate matches either flag.
  if (anyString && candidate.KeyCaseInsensitive != index.KeyCaseInsensitive) return false;
  return !descendingFieldsMatch || candidate.KeyDescending == index.KeyDescending;
}

std::optional<size_t> TKuraIndexChooser::IndexAvailableForFields(
    std::span<const int16_t> fieldNumbers, bool caseInsensitive, bool matchDescending) const {
  const TKuraIndexDefinition candidate = Candidate(fieldNumbers, caseInsensitive);
  for (size_t pos = 0; pos < SearchableSlots(FIndexes); ++pos) {
    // Partial matching is always on here, so the first index that starts with the fields wins even
    // if it has more key fields.
    if (CompareIndexDefinitions(candidate, FIndexes[pos], true, matchDescending)) return pos;
  }
  return std::nullopt;
}

std::optional<size_t> TKuraIndexChooser::IndexForField(int16_t field, bool caseInsensitive,
                                                       bool anyIndex) const {
  // With anyIndex set, or for a non-string field, indexes of either case flag qualify.
  const bool caseMatters = !anyIndex && IsString(field);
  std::optional<size_t> best;
  uint32_t bestSize = 0;
  for (size_t pos = 0; pos < SearchableSlots(FIndexes); ++pos) {
    const TKuraIndexDefinition& index = FIndexes[pos];
    if (index.KeyFieldCount == 0 || index.KeyFields[0] != field) continue;
    if (caseMatters && index.KeyCaseInsensitive != caseInsensitive) continue;
    const uint32_t size = TKuraKeyLayout::ComputeKeySize(index, FFields);
    // An index whose key size comes out as 0 is never chosen.
    if (size == 0) continue;
    // The strict less-than keeps the earlier position on equal sizes: sizes 12 at position 1 and
    // 12 at position 3 give position 1.
    if (!best || size < bestSize) {
      best = pos;
      bestSize = size;
    }
  }
  return best;
}

}  // namespace kura
