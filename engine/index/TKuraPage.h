// TKuraPage: one cached index page. The block bytes (TKuraBuffer) hold the
// page as read; once bound to its index's key layout (Bind) the page keeps
// its header in members and its entries expanded, and the expanded form is
// the authority until the page is written (Write encodes it again).
//
// On disk (IndexPageSize bytes, enciphered as one buffer when the table is):
//
//   | Offset | Size | Field          | Meaning                                 |
//   |--------|------|----------------|-----------------------------------------|
//   | 0      | 1    | PageType       | 0 root internal, 1 internal, 2 leaf,    |
//   |        |      |                | 3 root leaf, 4 full-text parameters     |
//   | 1      | 2    | NumberOfKeys   | entries on the page                     |
//   | 3      | 4    | LeftNumber     | left neighbour on the level, 0 = none   |
//   | 7      | 4    | RightNumber    | right neighbour; free pages: next free  |
//   | 11     | 2    | CompressedSize | entry bytes of a compressed leaf, else 0|
//   | 13     | ...  | entries        |                                         |
//
// Internal entries: key, child page (4), lower key count (4, absent with
// NoKeyStatistics). Leaf entries by compression (KS = key size, d = bytes
// shared with the previous key (0 for the first, at most 254), t = trailing
// zero bytes (at most 254); in a non-unique index the 4-byte record-ID
// suffix is kept apart and t counts the zeros before it):
//
//   | Mode       | Entry                                         | Bytes          |
//   |------------|-----------------------------------------------|----------------|
//   | NONE       | key, record                                   | KS + 4         |
//   | DUPBYTE    | d, key[d..KS), record                         | KS - d + 5     |
//   | TRAILBYTE  | t, key[0..KS-t) (non-unique: key[0..KS-4-t),  | KS - t + 5     |
//   |            |   key[KS-4..KS)), record                      |                |
//   | FULL       | d, t, key[d..KS-t) (non-unique with KS-d >= 5:| KS - d - t + 6 |
//   |            |   key[d..KS-4-t), key[KS-4..KS)), record      |                |
//
// Expanded entry (stride KS + 10): key, number (child or record), lower key
// count, d, t. Integers in the expanded form are native.
//
// Positions count from 1. Setters mark the page dirty only on a change.
// Anything that does not decode (a type above 4, more entries than fit, a
// prefix count past the key, entries past the page) raises 8965.
//
// Lazy expansion (Bind with `lazy`, for read-only searches): a compressed
// leaf's entries decode front to back only (each one's shared prefix comes
// from the one before), so a search that stops at the first key not below
// its own needs only the entries up to there. A lazily bound leaf expands
// entries as they are asked for (every entry accessor expands up to the
// entry it reads; ExpandedCount() tells how far it got). Invariants:
//   - entries 1 .. ExpandedCount() are expanded; the rest are zeros;
//   - a page that is not fully expanded was never changed: every setter,
//     and anything that writes, measures or moves entries, expands the
//     whole page first (raising 8965 before any change when the rest does
//     not decode), so the block bytes stay the page's authority until then;
//   - the end check of a compressed leaf (the entries use exactly
//     CompressedSize bytes) is made when the last entry is expanded; a
//     plain Bind (every path that walks or changes pages) expands all, so
//     such a path meets a bad page exactly as before;
//   - a lazy Bind of a compressed leaf does not even allocate the expanded
//     form: the first expansion does (zeroed, as above).
//
// Stored scan (ScanStored, a lookup in a leaf none of whose entries is
// expanded, keys in plain byte order): the search runs over the stored
// entries themselves and expands nothing. With m the bytes the last entry
// passed shares with the key looked for, an entry sharing d > m bytes with
// its predecessor is below the key too and is only stepped over; one with
// d <= m agrees with the key on its first d bytes and is compared from
// byte d on straight from its stored bytes. Only the entry found is
// rebuilt (its first d bytes are the key's). Every entry stepped over gets
// the checks its expansion makes, and passing the last one makes the end
// check, so a bad leaf raises 8965 wherever the expansion would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/crypto/TKuraTableCipher.h"
#include "engine/file/TKuraBuffer.h"
#include "engine/index/TKuraKeyLayout.h"

namespace kura {

enum TKuraPageType : uint8_t {
  ptRootInternal = 0,
  ptInternal = 1,
  ptLeaf = 2,
  ptRootLeaf = 3,
  ptTextParams = 4
};

class TKuraPage : public TKuraBuffer {
 public:
  static constexpr uint32_t HeaderSize = 13;

  TKuraPage(TKuraBufferedFile& file, uint32_t pageSize, const TKuraTableCipher* cipher,
            const std::string* tableName);

  void Read(const unsigned char* diskImage) override;
  void Write(unsigned char* diskImage) const override;
  void Initialize() override;

  // Expands the entries for `layout` (no-op when already bound to it and
  // expanded). With `lazy` a compressed leaf expands on demand (see above).
  void Bind(const TKuraKeyLayout* layout, bool lazy = false);
  // Entries expanded so far (NumberOfKeys() once fully expanded).
  int ExpandedCount() const { return FExpanded; }
  // Expands entries up to k (at most NumberOfKeys()); 8965 when they do not
  // decode, leaving the expanded ones as they were.
  void ExpandTo(int k) const;
  // Keys below `key` (compared over `length` bytes, at most KeySize, in
  // plain byte order) on a compressed leaf with no entry expanded (see
  // Stored scan); the page stays as it is. When that is not every entry,
  // the next entry's key goes to `found` (KeySize bytes) and its number
  // to `number`.
  int ScanStored(const uint8_t* key, size_t length, uint8_t* found, int32_t& number) const;
  // Bytes entry k shares with entry k - 1, as stored (0 in the modes
  // without a shared-prefix count): its key equals the previous one's
  // over that many bytes.
  uint8_t SharedPrefix(int k) const { return Entry(k)[FLayout->KeySize() + 8]; }
  // A fresh page of `type` for `layout` (or raw, null layout), no entries.
  void Reset(const TKuraKeyLayout* layout, uint8_t type);
  const TKuraKeyLayout* Layout() const { return FLayout; }
  // The entry area of a raw page (parameter pages), PageSize - 13 bytes.
  uint8_t* RawArea() { return Data() + HeaderSize; }
  uint32_t RawAreaSize() const { return BufferSize() - HeaderSize; }

  uint8_t PageType() const { return FPageType; }
  void SetPageType(uint8_t type);
  bool IsLeaf() const { return FPageType == ptLeaf || FPageType == ptRootLeaf; }
  bool IsRoot() const { return FPageType == ptRootInternal || FPageType == ptRootLeaf; }
  uint16_t NumberOfKeys() const { return FCount; }
  int32_t LeftNumber() const { return FLeft; }
  void SetLeftNumber(int32_t value);
  int32_t RightNumber() const { return FRight; }
  void SetRightNumber(int32_t value);
  uint16_t CompressedSize() const { return uint16_t(FCompressedSize); }

  const uint8_t* GetKey(int k) const { return Entry(k); }
  int32_t GetRecordNumber(int k) const { return GetInt(k, 0); }
  void SetRecordNumber(int k, int32_t value) { SetInt(k, 0, value); }
  int32_t GetLowerKeyCount(int k) const;
  void SetLowerKeyCount(int k, int32_t value) { SetInt(k, 4, value); }
  void IncLowerKeyCount(int k) { SetInt(k, 4, GetInt(k, 4) + 1); }
  void DecLowerKeyCount(int k) { SetInt(k, 4, GetInt(k, 4) - 1); }
  // Inserts after position `after` (0..n); returns the new entry's position.
  int InsertKey(const uint8_t* key, int32_t number, int32_t lowerCount, int after);
  void UpdateKey(const uint8_t* key, int k);
  void DeleteKey(int k);
  // Moves `count` entries from position `first` to `dest` after its
  // position `destAfter`, in order.
  void MoveEntries(int first, int count, TKuraPage& dest, int destAfter);
  // Frees the page: no entries, RightNumber = `nextFree`, raw.
  void MakeFree(int32_t nextFree);

  int64_t TotalLowerKeyCount() const;
  // Keys counted by the entries before position k.
  int64_t GetPageKeyCount(int k) const;
  uint32_t MaximumKeys() const;
  bool PageDataOverflowed() const;
  bool Compressed() const { return IsLeaf() && FLayout && FLayout->Compression() != 0; }
  // Entry bytes on disk, for any page kind.
  uint32_t UsedBytes() const;

 private:
  [[noreturn]] void RaiseCorrupt() const;
  uint32_t Stride() const { return FLayout->KeySize() + 10u; }
  uint8_t* Entry(int k) {
    if (k > FExpanded) ExpandTo(k);
    return FEntries.data() + size_t(k - 1) * Stride();
  }
  const uint8_t* Entry(int k) const {
    if (k > FExpanded) ExpandTo(k);
    return FEntries.data() + size_t(k - 1) * Stride();
  }
  void ExpandAll() const {
    if (FExpanded < FCount) ExpandTo(FCount);
  }
  int32_t GetInt(int k, int at) const;
  void SetInt(int k, int at, int32_t value);
  void StoreInt(int k, int at, int32_t value);  // without marking the page dirty
  void Materialize();
  void Unbind();
  void ExpandOrUnbind();
  void DecodeHeader();
  void DecodeEntries(bool lazy);
  void DecodePlain(const uint8_t* area, uint32_t entrySize);
  void DecodeCompressed(int last) const;
  void EncodeEntries(uint8_t* area) const;
  uint32_t EncodeLeaf(int k, uint8_t* out) const;
  uint32_t Measure(int k);
  uint32_t StoredSize(int k) const;
  void Remeasure();

  const TKuraTableCipher* FCipher;
  const std::string* FTableName;
  const TKuraKeyLayout* FLayout = nullptr;
  // Expanded entries; mutable for the lazy expansion of a const page.
  mutable std::vector<uint8_t> FEntries;
  mutable int FExpanded = 0;         // entries expanded (see Lazy expansion)
  mutable uint32_t FExpandFrom = 0;  // entry-area offset of entry FExpanded + 1
  uint8_t FPageType = 0;
  uint16_t FCount = 0;
  int32_t FLeft = 0;
  int32_t FRight = 0;
  uint32_t FCompressedSize = 0;
};

}  // namespace kura
