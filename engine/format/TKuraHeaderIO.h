// TKuraHeaderIO: the few file operations the header and definition code of a
// table file needs, so that it stands on any file layer: the operating-system
// layer directly (TKuraOSHeaderIO), the engine's buffered files, or memory.
//
// Every operation raises an engine error naming FileName() on failure:
// a short read 9217, a short or failed write 9218, anything else the code
// the file layer maps the operating-system error to.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kura {

class TKuraHeaderIO {
 public:
  virtual ~TKuraHeaderIO() = default;

  virtual const std::string& FileName() const = 0;
  virtual int64_t GetSize() = 0;
  // Reads exactly buffer.size() bytes at `position` (9217 when fewer come).
  virtual void ReadAt(int64_t position, std::span<uint8_t> buffer) = 0;
  virtual void WriteAt(int64_t position, std::span<const uint8_t> buffer) = 0;
  // Cuts the file at `size`.
  virtual void Truncate(int64_t size) = 0;
  // Makes the written bytes durable.
  virtual void Flush() = 0;
};

}  // namespace kura
