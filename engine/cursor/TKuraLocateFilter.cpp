/*
 * Tests records for a locate by key images. The constructor builds a key layout over the located
 * fields and turns the wanted values into a key once. AcceptRecord then turns each record into a
 * key under the same layout and accepts it when the two compare equal over FCompareLength bytes.
 */
#include "engine/cursor/TKuraLocateFilter.h"

#include "engine/search/TKuraIndexChooser.h"
#include "engine/search/TKuraSearchKey.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

namespace {

// Room for the largest key image; the layout is never stored in pages.
constexpr uint32_t kLayoutPageSize = 65536;

TKuraKeyLayout LocateLayout(TKuraTableManager& table, std::span<const int16_t> fields,
                            bool caseInsensitive) {
  TKuraIndexDefinition definition = TKuraIndexChooser::Candidate(fields, caseInsensitive);
  definition.KeyUnique = true;  // no record-ID suffix
  std::vector<TKuraFieldDefinition> definitions;
  const TKuraRecordFields& recordFields = table.DataFile().Fields();
  // Record field positions run from 1 to FieldCount, so the list holds every field's definition in
  // table order, not only the located ones.
  for (size_t pos = 1; pos <= recordFields.FieldCount(); ++pos) {
    definitions.push_back(recordFields.Field(pos));
  }
  return TKuraKeyLayout::Build(definition, definitions, kLayoutPageSize,
                               table.IndexFile().Collator(), table.ErrorTableName());
}

}  // namespace

TKuraLocateFilter::TKuraLocateFilter(TKuraTableManager& table, std::span<const int16_t> fields,
                                     std::span<const uint8_t> values, bool caseInsensitive,
                                     size_t partialLength)
    : FLayout(LocateLayout(table, fields, caseInsensitive)),
      FKey(TKuraSearchKey::FromRecord(FLayout, values)) {
  if (partialLength > 0) {
    // Only the last located field (index fields.size() - 1) is cut to partialLength bytes; with no
    // partial length FCompareLength stays 0.
    FCompareLength = TKuraSearchKey::LeadingLength(FLayout, fields.size() - 1, partialLength);
  }
}

bool TKuraLocateFilter::AcceptRecord(TKuraCursor& /*cursor*/, uint32_t /*recordNumber*/,
                                     std::span<const uint8_t> record) {
  // Built with the same layout as FKey, so case and collation treat both sides alike.
  const std::vector<uint8_t> key = TKuraSearchKey::FromRecord(FLayout, record);
  return FLayout.Compare(key.data(), FKey.data(), FCompareLength) == 0;
}

}  // namespace kura
