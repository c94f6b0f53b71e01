// Header I/O straight on the OS layer.
#include "engine/format/TKuraOSHeaderIO.h"

#include "engine/error/TKuraErrorState.h"

namespace kura {

// Shared by Open and Create: a non-zero code from the OS layer is raised with the path as table
// name, so no object is built for a file that did not open.
std::unique_ptr<TKuraOSHeaderIO> TKuraOSHeaderIO::OpenWith(const std::string& path,
                                                           const TKuraOpenFlags& flags) {
  TKuraOS& os = KuraOS();
  TKuraOSHandle handle = KuraInvalidOSHandle;
  if (const int error = os.Open(path, flags, handle)) {
    KuraRaise(KuraErrors().OSError(error), {.TableName = path});
  }
  // A plain new is used because the constructor is private, which std::make_unique cannot reach.
  return std::unique_ptr<TKuraOSHeaderIO>(new TKuraOSHeaderIO(os, path, handle));
}

std::unique_ptr<TKuraOSHeaderIO> TKuraOSHeaderIO::Open(const std::string& path, bool readOnly) {
  return OpenWith(path, {.Write = !readOnly});
}

std::unique_ptr<TKuraOSHeaderIO> TKuraOSHeaderIO::Create(const std::string& path, bool exclusive) {
  return OpenWith(path, {.Write = true, .Create = true, .Truncate = true, .Exclusive = exclusive});
}

TKuraOSHeaderIO::~TKuraOSHeaderIO() {
  // The handle is closed here and nowhere else; copying is deleted, so a single object owns it.
  FOS.Close(FHandle);
}

void TKuraOSHeaderIO::RaiseOS(int error) const {
  KuraRaise(KuraErrors().OSError(error), {.TableName = FFileName});
}

int64_t TKuraOSHeaderIO::GetSize() {
  int64_t size = 0;
  if (const int error = FOS.GetSize(FHandle, size)) RaiseOS(error);
  return size;
}

void TKuraOSHeaderIO::ReadAt(int64_t position, std::span<uint8_t> buffer) {
  size_t done = 0;
  const int error = FOS.ReadAt(FHandle, buffer.data(), buffer.size(), position, done);
  // A short transfer fails too: fewer bytes than the span holds raises KURA_READERR even when the
  // OS reported no error, e.g. 100 of 512 bytes read near the end of the file.
  if (error == 0 && done == buffer.size()) return;
  if (error != 0) KuraErrors().OSError(error);
  KuraRaise(KURA_READERR, {.TableName = FFileName});
}

void TKuraOSHeaderIO::WriteAt(int64_t position, std::span<const uint8_t> buffer) {
  size_t done = 0;
  const int error = FOS.WriteAt(FHandle, buffer.data(), buffer.size(), position, done);
  // As in ReadAt, anything short of the whole span raises KURA_WRITEERR.
  if (error == 0 && done == buffer.size()) return;
  if (error != 0) KuraErrors().OSError(error);
  KuraRaise(KURA_WRITEERR, {.TableName = FFileName});
}

void TKuraOSHeaderIO::Truncate(int64_t size) {
  if (const int error = FOS.Truncate(FHandle, size)) RaiseOS(error);
}

void TKuraOSHeaderIO::Flush() {
  // Asks the OS layer to Sync the handle, so earlier writes reach the disk.
  if (const int error = FOS.Sync(FHandle)) RaiseOS(error);
}

}  // namespace kura
