// TBlobStream: a blob field of the row of the dataset's current state, as a
// random-access QIODevice.
//
// Reading gives the stored bytes. Writing (bmWrite, bmReadWrite) needs the
// dataset in edit or insert state and a writable field; bmWrite empties the
// blob at once. The written bytes go back into the field when the stream is
// closed (or destroyed), which marks the field changed and notifies the
// controls; an error while a destroyed stream writes back goes to the
// application's exception handler. Record sources that can stream blobs
// piecewise derive from it and override the device operations.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TField;

class TBlobStream : public QIODevice {
 public:
  TBlobStream(TField& field, TBlobStreamMode mode);
  ~TBlobStream() override;

  bool isSequential() const override { return false; }
  qint64 size() const override { return FData.size(); }
  bool seek(qint64 position) override;
  // Writes a modified blob back into the field; may raise.
  void close() override;
  // Cuts the blob at the current position.
  void Truncate();
  void SetSize(qint64 size);
  bool Modified() const { return FModified; }
  TField& Field() const { return FField; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  TField& FField;
  QByteArray FData;
  bool FModified = false;
};

}  // namespace kura
