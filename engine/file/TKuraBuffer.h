// TKuraBuffer: one cached block of a buffered file (a record slot, an index
// page or a blob block), identified by its block number (from 1).
//
// The block's bytes FBuffer are BufferSize() of its file long. Read takes
// the block from its on-disk image (IOBlockSize() bytes in the file's read
// area) and Write puts the on-disk image into the write area; derived
// blocks override them to split off a block header and to decrypt and
// encrypt. The base class copies min(BufferSize, IOBlockSize) bytes and
// writes zeros into the rest of an on-disk image that is longer.
//
// DiskImage: a block whose on-disk image is exactly its bytes (no header,
// no cipher) may return them here; the file then writes them straight from
// the block without copying through the write area. Default: none.
//
// State (owned by TKuraBufferedFile, which serialises all access):
//   FIsDirty    the bytes differ from the file
//   FWriteFlag  queued in the file's write list
//   FUseCount   pins; a pinned block is never evicted nor reused
//   FSlot       the block's slot in its file's pool and recency list
#pragma once

#include <cstdint>
#include <vector>

namespace kura {

class TKuraBufferedFile;

class TKuraBuffer {
 public:
  TKuraBuffer(TKuraBufferedFile& bufferedFile, uint32_t bufferSize);
  virtual ~TKuraBuffer();
  TKuraBuffer(const TKuraBuffer&) = delete;
  TKuraBuffer& operator=(const TKuraBuffer&) = delete;

  // Copies the bytes of another block of the same size.
  virtual void Copy(const TKuraBuffer& source);
  // Copies the block's bytes out to / in from `bytes` (BufferSize long).
  virtual void CopyBuffer(void* bytes) const;
  virtual void CopyToBuffer(const void* bytes);
  // Clears the bytes (a new block).
  virtual void Initialize();
  virtual void Read(const unsigned char* diskImage);
  virtual void Write(unsigned char* diskImage) const;
  virtual bool IsEqualTo(const TKuraBuffer& other) const;
  virtual bool IsEqualToBuffer(const void* bytes) const;
  virtual const unsigned char* DiskImage() const { return nullptr; }

  uint32_t Number() const { return FNumber; }
  unsigned char* Data() { return FBuffer.data(); }
  const unsigned char* Data() const { return FBuffer.data(); }
  uint32_t BufferSize() const { return FBufferSize; }
  bool IsDirty() const { return FIsDirty; }
  // Marks the block changed; it is written by the next flush after release.
  void SetDirty() { FIsDirty = true; }
  bool IsQueued() const { return FWriteFlag; }
  uint16_t UseCount() const { return FUseCount; }
  TKuraBufferedFile& BufferedFile() const { return FBufferedFile; }

 protected:
  TKuraBufferedFile& FBufferedFile;
  std::vector<unsigned char> FBuffer;
  uint32_t FBufferSize;

 private:
  friend class TKuraBufferedFile;

  bool FIsDirty = false;
  bool FWriteFlag = false;
  uint16_t FUseCount = 0;
  uint32_t FNumber = 0;
  uint32_t FSlot = 0;
};

}  // namespace kura
