// TRecordBuffer: one buffered row of a dataset.
//
//   part              | owner         | content
//   ------------------+---------------+------------------------------------
//   record            | record source | the row in the source's own form
//                     |               | (a subclass of TRecordBuffer)
//   CalcValues        | framework     | one value per calculated or lookup
//                     |               | field; invalid = NULL
//   RecNo             | record source | 1-based number of the row in the
//                     |               | current order, 0 for a new row
//   Flag              | both          | bfCurrent for a stored row;
//                     |               | bfInserted / bfEOF for a new row
//   Bookmark          | record source | the row's bookmark, empty for a
//                     |               | new row
//
// The framework never looks into the record part; it copies buffers whole
// through Clone.
#pragma once

#include <QVariant>
#include <memory>
#include <vector>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TRecordBuffer {
 public:
  TRecordBuffer() = default;
  virtual ~TRecordBuffer();
  virtual std::unique_ptr<TRecordBuffer> Clone() const = 0;

  std::vector<QVariant> CalcValues;
  int RecNo = 0;
  TBookmarkFlag Flag = TBookmarkFlag::bfCurrent;
  TBookmark Bookmark;

 protected:
  TRecordBuffer(const TRecordBuffer&) = default;
  TRecordBuffer& operator=(const TRecordBuffer&) = default;
};

}  // namespace kura
