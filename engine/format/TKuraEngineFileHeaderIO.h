// TKuraEngineFileHeaderIO: TKuraHeaderIO on an engine file (TKuraEngineFile,
// usually the table's buffered data, index or blob file itself). It does not
// own the file; the file must stay open while the header code uses it.
//
// Transfers are the engine file's positioned ReadAt/WriteAt, which hold the
// shared file object's section and raise 9217/9218 naming the file.
#pragma once

#include "engine/file/TKuraEngineFile.h"
#include "engine/format/TKuraHeaderIO.h"

namespace kura {

class TKuraEngineFileHeaderIO : public TKuraHeaderIO {
 public:
  explicit TKuraEngineFileHeaderIO(TKuraEngineFile& file) : FFile(file) {}

  const std::string& FileName() const override { return FFile.FileName(); }
  int64_t GetSize() override { return FFile.GetSize(); }
  void ReadAt(int64_t position, std::span<uint8_t> buffer) override {
    FFile.ReadAt(position, buffer.data(), int64_t(buffer.size()));
  }
  void WriteAt(int64_t position, std::span<const uint8_t> buffer) override {
    FFile.WriteAt(position, buffer.data(), int64_t(buffer.size()));
  }
  void Truncate(int64_t size) override { FFile.Truncate(size); }
  void Flush() override { FFile.Flush(); }

 private:
  TKuraEngineFile& FFile;
};

}  // namespace kura
