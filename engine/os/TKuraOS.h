// TKuraOS: everything the engine asks of the operating system, behind one
// narrow interface, so that the engine runs on POSIX, in memory (tests and
// memory databases) and under fault injection with the same code above.
//
// Conventions:
//   - Every operation returns 0 on success or an errno-style number
//     (ENOENT, EACCES, EIO, ENOSPC, ...). Nothing here throws; the file
//     layer above maps the numbers to engine codes.
//   - A handle is an open file description. Offsets and sizes are 64-bit
//     bytes. Transfers report the bytes actually moved in `done`, also on
//     failure (a disk that fills up mid-write has written `done` bytes).
//   - Byte-range locks are exclusive, never wait and belong to the handle
//     (not to the process or thread): closing one handle of a file never
//     releases the locks of another handle, and a process that ends loses
//     its locks. Ranges may lie anywhere in [0, 2^63), far beyond the end of
//     the file. A refused lock returns EAGAIN.
//   - Share modes: an exclusive open fails with EACCES while any other handle
//     (of this or another process) has the file open, and every open fails
//     with EACCES while an exclusive handle exists.
//   - Paths are UTF-8 and absolute; names in folders are case-sensitive at
//     this level (case-insensitive lookup is the file layer's business).
//
// The active implementation is process-wide (KuraOS()); tests swap it with
// TKuraScopedOS. Objects that open a handle keep a reference to the
// implementation that issued it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kura {

using TKuraOSHandle = int64_t;
inline constexpr TKuraOSHandle KuraInvalidOSHandle = -1;

struct TKuraOpenFlags {
  bool Write = false;      // read and write access (else read only)
  bool Create = false;     // create the file when it is missing
  bool Truncate = false;   // empty an existing file
  bool Exclusive = false;  // no other handle may have the file open
};

// One piece of a gather write.
struct TKuraIOSlice {
  const void* Data;
  size_t Size;
};

// One piece of a scatter read.
struct TKuraIOTarget {
  void* Data;
  size_t Size;
};

struct TKuraFileAttributes {
  bool Exists = false;
  bool IsDirectory = false;
  bool ReadOnly = false;  // no write permission for anyone
  int64_t Size = 0;
};

class TKuraOS {
 public:
  virtual ~TKuraOS() = default;

  // Files through a handle.
  virtual int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) = 0;
  // Open, also describing the file that was opened (what GetAttributes
  // would say of it), so that opening an existing file asks the system
  // about its path once. The default opens and then asks by path.
  virtual int OpenDescribed(const std::string& path, const TKuraOpenFlags& flags,
                            TKuraOSHandle& handle, TKuraFileAttributes& attributes);
  virtual int Close(TKuraOSHandle handle) = 0;
  // Reads up to `count` bytes at `offset`; done < count only at end of file
  // or on failure.
  virtual int ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
                     size_t& done) = 0;
  virtual int WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
                      size_t& done) = 0;
  // Writes the slices back to back from `offset`, in as few system calls as
  // the system allows. The default writes them one by one.
  virtual int WriteGatherAt(TKuraOSHandle handle, const TKuraIOSlice* slices, size_t count,
                            int64_t offset, size_t& done);
  // Reads back to back from `offset` into the targets, in as few system
  // calls as the system allows; done < the targets' total only at end of
  // file or on failure. The default reads them one by one.
  virtual int ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                            int64_t offset, size_t& done);
  virtual int GetSize(TKuraOSHandle handle, int64_t& size) = 0;
  virtual int Truncate(TKuraOSHandle handle, int64_t size) = 0;
  // Makes the written data durable (fdatasync).
  virtual int Sync(TKuraOSHandle handle) = 0;
  virtual int LockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) = 0;
  virtual int UnlockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) = 0;

  // Paths.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int GetAttributes(const std::string& path, TKuraFileAttributes& attributes) = 0;
  virtual int SetReadOnly(const std::string& path, bool readOnly) = 0;
  // Names (without folder) of the files in `folder` matching `mask`
  // (KuraMatchWildcard), sorted.
  virtual int ListFolder(const std::string& folder, const std::string& mask,
                         std::vector<std::string>& names) = 0;
  // The temporary folder, with a trailing separator.
  virtual std::string TempFolder() = 0;

  // Time and threads.
  virtual uint64_t TickCount() = 0;  // milliseconds, monotonic
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual uint64_t ThreadID() = 0;
};

// The process-wide implementation (POSIX unless a test replaced it).
TKuraOS& KuraOS();
// Replaces the process-wide implementation and returns the previous one.
TKuraOS& KuraSetOS(TKuraOS& os);

// True when `name` matches `mask`: '*' any run of characters, '?' one
// byte; letters compare without regard to ASCII case.
bool KuraMatchWildcard(const std::string& name, const std::string& mask);

}  // namespace kura
