/*
 * Supplies the default composite TKuraOS operations, the process-wide active implementation and
 * the wildcard matcher that ListFolder uses. The active pointer starts at a TKuraPosixOS built on
 * first use, and KuraSetOS swaps it atomically. The default described open, gather write and
 * scatter read are built only from the implementation's own primitives.
 */
#include "engine/os/TKuraOS.h"

#include <atomic>

#include "engine/os/TKuraPosixOS.h"

namespace kura {

namespace {

TKuraOS& DefaultOS() {
  static TKuraPosixOS os;
  return os;
}

std::atomic<TKuraOS*>& ActiveOS() {
  // Initialised once, on first call, to the POSIX implementation, so KuraOS() never returns a null
  // reference.
  static std::atomic<TKuraOS*> active{&DefaultOS()};
  return active;
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int TKuraOS::OpenDescribed(const std::string& path, const TKuraOpenFlags& flags,
                           TKuraOSHandle& handle, TKuraFileAttributes& attributes) {
  attributes = {};
  handle = KuraInvalidOSHandle;
  // On any failure the caller gets KuraInvalidOSHandle; when the attributes cannot be read, the
  // handle just opened is closed again so nothing stays open.
  if (int rc = Open(path, flags, handle)) {
    handle = KuraInvalidOSHandle;
    return rc;
  }
  if (int rc = GetAttributes(path, attributes)) {
    Close(handle);
    handle = KuraInvalidOSHandle;
    return rc;
  }
  return 0;
}

int TKuraOS::WriteGatherAt(TKuraOSHandle handle, const TKuraIOSlice* slices, size_t count,
                           int64_t offset, size_t& done) {
  done = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t written = 0;
    int rc = WriteAt(handle, slices[i].Data, slices[i].Size, offset + static_cast<int64_t>(done),
                     written);
    // done already counts the partial bytes of a failing slice, and each slice starts at offset
    // plus done.
    done += written;
    if (rc != 0) return rc;
  }
  return 0;
}

int TKuraOS::ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                           int64_t offset, size_t& done) {
  done = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t got = 0;
    int rc =
        ReadAt(handle, targets[i].Data, targets[i].Size, offset + static_cast<int64_t>(done), got);
    done += got;
    // A short read is the end of the file: later targets stay unread and the code of that read (0)
    // is returned.
    if (rc != 0 || got < targets[i].Size) return rc;
  }
  return 0;
}

TKuraOS& KuraOS() {
  return *ActiveOS().load(std::memory_order_acquire);
}

TKuraOS& KuraSetOS(TKuraOS& os) {
  return *ActiveOS().exchange(&os, std::memory_order_acq_rel);
}

// "*.*" matches names without a dot too. Iterative matcher with one backtrack point (the last '*'):
// linear in practice, never exponential.
bool KuraMatchWildcard(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;  // the traditional "every file" mask
  size_t n = 0, m = 0;
  size_t starMask = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string::npos) {
      // Backtrack: the last '*' swallows one more name character. For name "abxbd" and mask
      // "a*bd", 'b' first pairs at 1, 'x' fails, and the retries from 2 and 3 end in a match.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace kura
