/*
 * Works on a private copy of the blob's bytes in FData, and QIODevice reads and writes go straight
 * to it. The constructor checks that the field is a blob; write modes also need a writable field
 * and an edit or insert state. The bytes go back into the field only on close, and only when
 * FModified is set.
 */
#include "data/framework/TBlobStream.h"

#include <algorithm>
#include <cstring>

#include "data/framework/DataExceptionHandler.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/TDataSet.h"

namespace kura {

namespace {

QIODevice::OpenMode DeviceMode(TBlobStreamMode mode) {
  switch (mode) {
    case TBlobStreamMode::bmRead:
      // Unbuffered keeps pos() equal to the true offset that readData and writeData index FData
      // with.
      return QIODevice::ReadOnly | QIODevice::Unbuffered;
    case TBlobStreamMode::bmWrite:
      return QIODevice::WriteOnly | QIODevice::Unbuffered;
    default:
      return QIODevice::ReadWrite | QIODevice::Unbuffered;
  }
}

}  // namespace

TBlobStream::TBlobStream(TField& field, TBlobStreamMode mode) : FField(field) {
  if (!field.IsBlob()) DatabaseErrorFmt(SMsg::NotBlobField, field.FieldName());
  if (mode != TBlobStreamMode::bmRead) {
    const TDataSet* dataSet = field.DataSet();
    if (field.ReadOnly()) DatabaseErrorFmt(SMsg::FieldReadOnly, field.DisplayLabel());
    if (!dataSet || (dataSet->State() != TDataSetState::dsEdit &&
                     dataSet->State() != TDataSetState::dsInsert)) {
      DatabaseError(SMsg::DataSetNotEditing);
    }
  }
  if (mode == TBlobStreamMode::bmWrite) {
    // bmWrite starts with empty data. If the field held a value, it is flagged modified so that
    // closing stores the emptied blob.
    FModified = !field.IsNull();
  } else {
    FData = field.AsBytes();
  }
  QIODevice::open(DeviceMode(mode));
}

TBlobStream::~TBlobStream() {
  // A destructor must not throw, so a failed write-back goes to the data exception handler.
  try {
    if (isOpen()) close();
  } catch (...) {
    HandleDataException(std::current_exception());
  }
}

bool TBlobStream::seek(qint64 position) {
  if (position < 0) return false;
  return QIODevice::seek(position);
}

void TBlobStream::close() {
  if (!isOpen()) return;
  // The flag is cleared before the write-back, so a second close, or the destructor after a failed
  // close, does not store the bytes again.
  const bool modified = std::exchange(FModified, false);
  QIODevice::close();
  if (modified) FField.SetAsBytes(FData);
}

qint64 TBlobStream::readData(char* data, qint64 maxSize) {
  const qint64 at = pos();
  // Reading at or past the end yields 0 bytes; otherwise the count is cut to maxSize.
  const qint64 count = std::clamp<qint64>(FData.size() - at, 0, maxSize);
  if (count > 0) std::memcpy(data, FData.constData() + at, static_cast<size_t>(count));
  return count;
}

qint64 TBlobStream::writeData(const char* data, qint64 maxSize) {
  const qint64 at = pos();
  const qint64 old = FData.size();
  // A write past the end grows the buffer. Example: size 4, position 6, 2 bytes written: the
  // buffer is resized to 8 and bytes 4..5 are zeroed.
  if (at + maxSize > old) {
    FData.resize(at + maxSize);  // new bytes uninitialised: only a gap needs zeros
    if (at > old) std::memset(FData.data() + old, 0, static_cast<size_t>(at - old));
  }
  std::memcpy(FData.data() + at, data, static_cast<size_t>(maxSize));
  FModified = true;
  return maxSize;
}

void TBlobStream::Truncate() {
  SetSize(pos());
}

void TBlobStream::SetSize(qint64 size) {
  if (!isWritable()) DatabaseError(SMsg::DataSetNotEditing);
  // A negative size becomes 0, and growing fills the new bytes with zeros.
  FData.resize(std::max<qint64>(size, 0), '\0');
  FModified = true;
}

}  // namespace kura
