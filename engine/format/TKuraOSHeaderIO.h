// TKuraOSHeaderIO: TKuraHeaderIO on one handle of the process-wide OS layer
// (KuraOS()). The handle is opened by Open/Create and closed with the object.
// Used by tools and tests that look at table files without a session.
#pragma once

#include <memory>

#include "engine/format/TKuraHeaderIO.h"
#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraOSHeaderIO : public TKuraHeaderIO {
 public:
  // Opens an existing file (read and write unless `readOnly`); 11010 when it
  // is missing, else the mapped operating-system error.
  static std::unique_ptr<TKuraOSHeaderIO> Open(const std::string& path, bool readOnly = false);
  // Creates or empties the file; exclusive unless asked otherwise.
  static std::unique_ptr<TKuraOSHeaderIO> Create(const std::string& path, bool exclusive = true);
  ~TKuraOSHeaderIO() override;
  TKuraOSHeaderIO(const TKuraOSHeaderIO&) = delete;
  TKuraOSHeaderIO& operator=(const TKuraOSHeaderIO&) = delete;

  const std::string& FileName() const override { return FFileName; }
  int64_t GetSize() override;
  void ReadAt(int64_t position, std::span<uint8_t> buffer) override;
  void WriteAt(int64_t position, std::span<const uint8_t> buffer) override;
  void Truncate(int64_t size) override;
  void Flush() override;

 private:
  TKuraOSHeaderIO(TKuraOS& os, std::string fileName, TKuraOSHandle handle)
      : FOS(os), FFileName(std::move(fileName)), FHandle(handle) {}
  static std::unique_ptr<TKuraOSHeaderIO> OpenWith(const std::string& path,
                                                   const TKuraOpenFlags& flags);
  [[noreturn]] void RaiseOS(int error) const;

  TKuraOS& FOS;  // the implementation that issued FHandle
  std::string FFileName;
  TKuraOSHandle FHandle;
};

}  // namespace kura
