// TKuraExpressionFilter: a dataset's Filter text laid over its cursor: the
// expression is prepared once for the table (a bad text raises 10051 when
// the filter is built) and asked about each candidate record image. It is
// active while the dataset's filters are on.
//
// Candidates are tested record by record; the index-backed record sets the
// filter could build are not used here.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "data/framework/DataSetTypes.h"
#include "engine/cursor/IKuraCursorFilter.h"
#include "engine/filter/TKuraFilter.h"

namespace kura {

class TKuraDataSet;
class TKuraTableManager;

class TKuraExpressionFilter : public IKuraCursorFilter {
 public:
  TKuraExpressionFilter(const TKuraDataSet& dataSet, const QString& text, TFilterOptions options,
                        TKuraTableManager& table);

  const QString& Text() const { return FText; }
  TFilterOptions Options() const { return FOptions; }

  bool Active() const override;
  bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                    std::span<const uint8_t> record) override;

 private:
  const TKuraDataSet& FDataSet;
  QString FText;
  TFilterOptions FOptions;
  TKuraFilter FFilter;
};

}  // namespace kura
