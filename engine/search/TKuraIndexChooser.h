// TKuraIndexChooser: which index serves a list of fields (locate, filter
// optimisation).
//
// CompareIndexDefinitions(candidate, index, partialFields, descending):
// matches when the candidate's key fields are the index's leading key
// fields in the same order (with partialFields off the counts must be
// equal too); when a candidate field is a string (or memo), the index's
// case-insensitive flag equals the candidate's; when descending matters,
// the overall and every field's descending flag are equal.
//
// IndexAvailableForFields: a candidate of the given fields in the given
// order is tried against the indexes in position order (primary first,
// empty slots skipped); the first match wins.
//
// IndexForField (the cursor's ChangeToIndexForFields): among the indexes
// whose first key field is `field` and whose case-insensitive flag equals
// the one asked (unless `anyIndex` or the field is not a string), the one
// with the smallest key size, the earliest on a tie.
//
// UsableForLocate: a locate may use index `chosen` only without a range or
// with the range on that same index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"

namespace kura {

class TKuraIndexChooser {
 public:
  // `indexes[i]` is the definition at index position i (0 primary); a slot
  // with no key fields is empty. `fields` are the table's field definitions.
  TKuraIndexChooser(std::span<const TKuraIndexDefinition> indexes,
                    std::span<const TKuraFieldDefinition> fields)
      : FIndexes(indexes), FFields(fields) {}

  static TKuraIndexDefinition Candidate(std::span<const int16_t> fieldNumbers,
                                        bool caseInsensitive);
  bool CompareIndexDefinitions(const TKuraIndexDefinition& candidate,
                               const TKuraIndexDefinition& index, bool partialFieldsMatch,
                               bool descendingFieldsMatch) const;
  std::optional<size_t> IndexAvailableForFields(std::span<const int16_t> fieldNumbers,
                                                bool caseInsensitive,
                                                bool matchDescending = false) const;
  std::optional<size_t> IndexForField(int16_t field, bool caseInsensitive, bool anyIndex) const;
  static bool UsableForLocate(size_t chosen, bool rangeInEffect, size_t currentIndex) {
    return !rangeInEffect || chosen == currentIndex;
  }

 private:
  bool IsString(int16_t field) const;

  std::span<const TKuraIndexDefinition> FIndexes;
  std::span<const TKuraFieldDefinition> FFields;
};

}  // namespace kura
