#include "engine/index/TKuraPage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraBufferedFile.h"

namespace kura {

namespace {

constexpr uint32_t kMaxRun = 254;

uint32_t GetLE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// GetLE(p, 4) in one load where the machine is little-endian.
uint32_t GetLE32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return GetLE(p, 4);
}

void PutLE(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t CommonPrefix(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// n bytes from `from` to `to` (regions apart): up to 16 bytes as two
// overlapping words, which never touch a byte outside either region.
inline void CopyShort(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n < 4) {
    if (n > 0) to[0] = from[0];
    if (n > 1) to[1] = from[1];
    if (n > 2) to[2] = from[2];
  } else {
    std::memcpy(to, from, n);
  }
}

uint32_t TrailingZeros(const uint8_t* begin, uint32_t n) {
  uint32_t t = 0;
  while (t < n && begin[n - 1 - t] == 0) ++t;
  return t;
}

// Leaf entries first .. last in one pass, the mode's choices made at
// compile time (Dup: a shared-prefix count, Trail: a trailing-zero count)
// and the pieces of an entry moved by CopyShort, since keys are mostly a
// few bytes long: a lookup pays for this loop at every leaf it reads that
// is not cached. `in` is entry `first`'s stored bytes, `out` its zeroed
// expanded entry of `ks` + 10 bytes (entry first - 1, when there is one,
// is expanded right before it); the zeros a trailing count stands for are
// those. Returns the end of the bytes read, or null when the entries do
// not decode.
template <bool Dup, bool Trail>
const uint8_t* DecodeLeafEntries(const uint8_t* in, const uint8_t* stop, uint8_t* out, int first,
                                 int last, uint32_t ks, bool nonUnique) {
  const uint32_t stride = ks + 10;
  for (int k = first; k <= last; ++k, out += stride) {
    uint32_t d = 0, t = 0;
    if constexpr (Dup) {
      if (in == stop) return nullptr;
      d = *in++;
      if (d > ks || (k == 1 && d != 0)) return nullptr;
      if (d > 0) CopyShort(out, out - stride, d);
    }
    // The record-ID suffix of a non-unique key is stored apart (under FULL
    // only when at least five key bytes are not shared).
    const bool split = nonUnique && Trail && (!Dup || ks - d >= 5);
    const int64_t end = split ? int64_t(ks) - 4 : int64_t(ks);
    if constexpr (Trail) {
      if (in == stop) return nullptr;
      t = *in++;
      if (int64_t(d + t) > end) return nullptr;
    }
    const auto body = uint32_t(end - d - t);
    if (uint64_t(body) + (split ? 8 : 4) > uint64_t(stop - in)) return nullptr;
    CopyShort(out + d, in, body);
    in += body;
    if (split) {
      std::memcpy(out + ks - 4, in, 4);
      in += 4;
    }
    const uint32_t number = GetLE32(in);
    const uint32_t one = 1;
    std::memcpy(out + ks, &number, 4);
    std::memcpy(out + ks + 4, &one, 4);
    in += 4;
    out[ks + 8] = uint8_t(d);  // kept as stored: any valid d and t re-encode the same
    out[ks + 9] = uint8_t(t);
  }
  return in;
}

// Entry bytes from `from` on of a stored leaf entry: `body` stored bytes
// stand for key bytes from .. zeros, zeros .. stored are zeros and a split
// record-ID suffix stands for stored .. ks. Compared with `key` up to
// `length`: the first byte that differs (length when none) and the sign
// of the difference there.
struct TStoredEntry {
  const uint8_t* Body;
  uint32_t From, Zeros, Stored;
  uint8_t At(size_t j) const {
    if (j < Zeros) return Body[j - From];
    return j < Stored ? 0 : Body[Zeros - From + (j - Stored)];
  }
  size_t Mismatch(const uint8_t* key, size_t length, int& sign) const {
    for (size_t j = From; j < length; ++j) {
      const uint8_t b = At(j);
      if (b != key[j]) {
        sign = b < key[j] ? -1 : 1;
        return j;
      }
    }
    sign = 0;
    return length;
  }
  void Rebuild(const uint8_t* key, uint32_t ks, uint8_t* out) const {
    std::memcpy(out, key, From);
    for (uint32_t j = From; j < ks; ++j) out[j] = At(j);
  }
};

// The stored scan over leaf entries 1 .. n (TKuraPage, Stored scan), with
// the checks DecodeLeafEntries makes on every entry it passes. Returns the
// keys below `key` (n: all, `end` then where the entries stop, for the end
// check) or -1 when the entries do not decode.
template <bool Dup, bool Trail>
int ScanLeafEntries(const uint8_t* in, const uint8_t* stop, int n, uint32_t ks, bool nonUnique,
                    const uint8_t* key, size_t length, uint8_t* found, int32_t& number,
                    const uint8_t*& end) {
  size_t match = 0;  // bytes the last entry passed shares with `key` (< length)
  for (int k = 1; k <= n; ++k) {
    uint32_t d = 0, t = 0;
    if constexpr (Dup) {
      if (in == stop) return -1;
      d = *in++;
      if (d > ks || (k == 1 && d != 0)) return -1;
    }
    const bool split = nonUnique && Trail && (!Dup || ks - d >= 5);
    const int64_t stored = split ? int64_t(ks) - 4 : int64_t(ks);
    if constexpr (Trail) {
      if (in == stop) return -1;
      t = *in++;
      if (int64_t(d + t) > stored) return -1;
    }
    const auto body = uint32_t(stored - d - t);
    if (uint64_t(body) + (split ? 8 : 4) > uint64_t(stop - in)) return -1;
    const TStoredEntry entry{in, d, uint32_t(stored - t), uint32_t(stored)};
    in += body + (split ? 8 : 4);
    if (d > match) continue;  // shares more with a key below `key`: below too
    int sign = 0;
    const size_t j = entry.Mismatch(key, length, sign);
    if (sign >= 0) {
      entry.Rebuild(key, ks, found);
      number = int32_t(GetLE32(in - 4));
      return k - 1;
    }
    match = j;
  }
  end = in;
  return n;
}

}  // namespace

TKuraPage::TKuraPage(TKuraBufferedFile& file, uint32_t pageSize, const TKuraTableCipher* cipher,
                     const std::string* tableName)
    : TKuraBuffer(file, pageSize), FCipher(cipher), FTableName(tableName) {}

void TKuraPage::RaiseCorrupt() const {
  KuraRaise(KURA_INDEXCORRUPT, {.TableName = FTableName ? *FTableName : std::string()});
}

// --- Disk image ---

void TKuraPage::Read(const unsigned char* diskImage) {
  std::memcpy(FBuffer.data(), diskImage, FBufferSize);
  if (FCipher) FCipher->Decrypt(FBuffer.data(), FBufferSize);
  Unbind();
  DecodeHeader();
}

void TKuraPage::Unbind() {
  FLayout = nullptr;
  FEntries.clear();
  FExpanded = 0;
  FExpandFrom = 0;
}

void TKuraPage::DecodeHeader() {
  const uint8_t* b = FBuffer.data();
  FPageType = b[0];
  FCount = uint16_t(GetLE(b + 1, 2));
  FLeft = int32_t(GetLE(b + 3, 4));
  FRight = int32_t(GetLE(b + 7, 4));
  FCompressedSize = GetLE(b + 11, 2);
}

void TKuraPage::Write(unsigned char* diskImage) const {
  if (FLayout) {
    ExpandAll();
    std::memset(diskImage, 0, FBufferSize);
    EncodeEntries(diskImage + HeaderSize);
  } else {
    std::memcpy(diskImage, FBuffer.data(), FBufferSize);
  }
  diskImage[0] = FPageType;
  PutLE(diskImage + 1, FCount, 2);
  PutLE(diskImage + 3, uint32_t(FLeft), 4);
  PutLE(diskImage + 7, uint32_t(FRight), 4);
  PutLE(diskImage + 11, Compressed() ? FCompressedSize : 0, 2);
  if (FCipher) FCipher->Encrypt(diskImage, FBufferSize);
}

void TKuraPage::Initialize() {
  TKuraBuffer::Initialize();
  Unbind();
  DecodeHeader();
}

// A page not fully expanded was never changed: its block bytes are its
// image already.
void TKuraPage::Materialize() {
  if (FExpanded < FCount) return;
  std::vector<uint8_t> image(FBufferSize);
  const TKuraTableCipher* cipher = FCipher;
  FCipher = nullptr;  // the cached bytes are always plain
  Write(image.data());
  FCipher = cipher;
  std::memcpy(FBuffer.data(), image.data(), FBufferSize);
}

void TKuraPage::Bind(const TKuraKeyLayout* layout, bool lazy) {
  if (FLayout == layout) {
    if (!lazy && FExpanded < FCount) ExpandOrUnbind();
    return;
  }
  if (FLayout) Materialize();
  Unbind();
  DecodeHeader();
  if (FPageType >= ptTextParams || layout == nullptr) RaiseCorrupt();
  FLayout = layout;
  try {
    DecodeEntries(lazy);
  } catch (...) {
    Unbind();
    throw;
  }
}

// The rest of a lazily bound page; a page whose rest does not decode is
// left unbound, as a plain Bind leaves it.
void TKuraPage::ExpandOrUnbind() {
  try {
    ExpandAll();
  } catch (...) {
    Unbind();
    throw;
  }
}

void TKuraPage::ExpandTo(int k) const {
  k = std::min<int>(k, FCount);
  if (FLayout == nullptr || k <= FExpanded) return;
  DecodeCompressed(k);
}

int TKuraPage::ScanStored(const uint8_t* key, size_t length, uint8_t* found,
                          int32_t& number) const {
  const uint8_t* area = FBuffer.data() + HeaderSize;
  const uint32_t ks = FLayout->KeySize();
  const uint8_t* const stop = area + std::min<uint32_t>(FCompressedSize, RawAreaSize());
  const bool nonUnique = !FLayout->Unique();
  length = std::min<size_t>(length, ks);
  const uint8_t* end = nullptr;
  int below = -1;
  switch (FLayout->Compression()) {
    case kcDupByte:
      below = ScanLeafEntries<true, false>(area, stop, FCount, ks, nonUnique, key, length, found,
                                           number, end);
      break;
    case kcTrailByte:
      below = ScanLeafEntries<false, true>(area, stop, FCount, ks, nonUnique, key, length, found,
                                           number, end);
      break;
    case kcFull:
      below = ScanLeafEntries<true, true>(area, stop, FCount, ks, nonUnique, key, length, found,
                                          number, end);
      break;
    default:
      below = ScanLeafEntries<false, false>(area, stop, FCount, ks, nonUnique, key, length, found,
                                            number, end);
      break;
  }
  if (below < 0 || (below == FCount && uint32_t(end - area) != FCompressedSize)) RaiseCorrupt();
  return below;
}

void TKuraPage::Reset(const TKuraKeyLayout* layout, uint8_t type) {
  std::memset(FBuffer.data(), 0, FBufferSize);
  Unbind();
  FLayout = layout;
  FPageType = type;
  FCount = 0;
  FLeft = FRight = 0;
  FCompressedSize = 0;
  SetDirty();
}

void TKuraPage::MakeFree(int32_t nextFree) {
  Reset(nullptr, ptLeaf);
  FRight = nextFree;
}

// --- Decoding ---

void TKuraPage::DecodeEntries(bool lazy) {
  const uint8_t* area = FBuffer.data() + HeaderSize;
  const uint32_t ks = FLayout->KeySize();
  if (uint32_t(FCount) * 5 > RawAreaSize()) RaiseCorrupt();  // no entry is shorter
  if (Compressed()) {
    // An empty leaf is expanded at once: its end check is all there is.
    // The expanded form is allocated by the first expansion.
    if (!lazy || FCount == 0) DecodeCompressed(FCount);
    return;
  }
  FEntries.assign(size_t(FCount) * Stride(), 0);
  const bool stats = !IsLeaf() && !FLayout->NoKeyStatistics();
  FExpanded = FCount;  // a plain page expands in one go (its entries are read by position)
  DecodePlain(area, ks + (stats ? 8 : 4));
  FCompressedSize = 0;
}

void TKuraPage::DecodePlain(const uint8_t* area, uint32_t entrySize) {
  const uint32_t ks = FLayout->KeySize();
  if (uint64_t(FCount) * entrySize > RawAreaSize()) RaiseCorrupt();
  const bool stats = entrySize == ks + 8;
  for (int k = 1; k <= FCount; ++k) {
    const uint8_t* src = area + size_t(k - 1) * entrySize;
    uint8_t* e = Entry(k);
    std::memcpy(e, src, ks);
    StoreInt(k, 0, int32_t(GetLE(src + ks, 4)));
    StoreInt(k, 4, stats ? int32_t(GetLE(src + ks + 4, 4)) : 1);
  }
}

// Expands entries FExpanded + 1 .. last of a compressed leaf, from where
// the expansion stopped; reaching the last entry makes the end check. A
// failure zeroes what it wrote, so the entries past FExpanded stay zeros.
void TKuraPage::DecodeCompressed(int last) const {
  const uint8_t* area = FBuffer.data() + HeaderSize;
  const uint32_t ks = FLayout->KeySize();
  const uint8_t* const stop = area + std::min<uint32_t>(FCompressedSize, RawAreaSize());
  const bool nonUnique = !FLayout->Unique();
  if (FExpanded == 0) FEntries.assign(size_t(FCount) * Stride(), 0);
  const uint8_t* in = area + FExpandFrom;
  uint8_t* out = FEntries.data() + size_t(FExpanded) * Stride();
  const int first = FExpanded + 1;
  const uint8_t* end = nullptr;
  switch (FLayout->Compression()) {
    case kcDupByte:
      end = DecodeLeafEntries<true, false>(in, stop, out, first, last, ks, nonUnique);
      break;
    case kcTrailByte:
      end = DecodeLeafEntries<false, true>(in, stop, out, first, last, ks, nonUnique);
      break;
    case kcFull:
      end = DecodeLeafEntries<true, true>(in, stop, out, first, last, ks, nonUnique);
      break;
    default:
      end = DecodeLeafEntries<false, false>(in, stop, out, first, last, ks, nonUnique);
      break;
  }
  if (end == nullptr || (last == FCount && uint32_t(end - area) != FCompressedSize)) {
    std::memset(out, 0, size_t(last - FExpanded) * Stride());
    RaiseCorrupt();
  }
  FExpanded = last;
  FExpandFrom = uint32_t(end - area);
}

// --- Encoding ---

void TKuraPage::EncodeEntries(uint8_t* area) const {
  const uint32_t ks = FLayout->KeySize();
  if (Compressed()) {
    uint32_t pos = 0;
    for (int k = 1; k <= FCount && pos < RawAreaSize(); ++k) {
      if (pos + StoredSize(k) > RawAreaSize()) break;  // overflowed: never written so
      pos += EncodeLeaf(k, area + pos);
    }
    return;
  }
  const bool stats = !IsLeaf() && !FLayout->NoKeyStatistics();
  const uint32_t entrySize = ks + (stats ? 8 : 4);
  for (int k = 1; k <= FCount && uint64_t(k) * entrySize <= RawAreaSize(); ++k) {
    uint8_t* out = area + size_t(k - 1) * entrySize;
    std::memcpy(out, Entry(k), ks);
    PutLE(out + ks, uint32_t(GetInt(k, 0)), 4);
    if (stats) PutLE(out + ks + 4, uint32_t(GetInt(k, 4)), 4);
  }
}

uint32_t TKuraPage::EncodeLeaf(int k, uint8_t* out) const {
  const uint32_t ks = FLayout->KeySize();
  const uint8_t mode = FLayout->Compression();
  const uint8_t* e = Entry(k);
  const uint32_t d = e[ks + 8];
  const uint32_t t = e[ks + 9];
  uint32_t pos = 0;
  if (mode == kcDupByte || mode == kcFull) out[pos++] = uint8_t(d);
  if (mode == kcTrailByte || mode == kcFull) out[pos++] = uint8_t(t);
  const bool split = !FLayout->Unique() && (mode == kcTrailByte || (mode == kcFull && ks - d >= 5));
  const uint32_t end = split ? ks - 4 : ks;
  std::memcpy(out + pos, e + d, end - d - t);
  pos += end - d - t;
  if (split) {
    std::memcpy(out + pos, e + ks - 4, 4);
    pos += 4;
  }
  PutLE(out + pos, uint32_t(GetInt(k, 0)), 4);
  return pos + 4;
}

// --- Compressed sizes ---

uint32_t TKuraPage::StoredSize(int k) const {
  const uint32_t ks = FLayout->KeySize();
  const uint8_t* e = Entry(k);
  switch (FLayout->Compression()) {
    case kcDupByte:
      return ks - e[ks + 8] + 5;
    case kcTrailByte:
      return ks - e[ks + 9] + 5;
    case kcFull:
      return ks - e[ks + 8] - e[ks + 9] + 6;
    default:
      return ks + 4;
  }
}

// Sets d and t of entry k from its key and the previous one; its size.
uint32_t TKuraPage::Measure(int k) {
  const uint32_t ks = FLayout->KeySize();
  const uint8_t mode = FLayout->Compression();
  uint8_t* e = Entry(k);
  uint32_t d = 0;
  if ((mode == kcDupByte || mode == kcFull) && k > 1) {
    d = std::min(CommonPrefix(Entry(k - 1), e, ks), kMaxRun);
  }
  uint32_t t = 0;
  if (mode == kcTrailByte || mode == kcFull) {
    const bool split = !FLayout->Unique() && (mode == kcTrailByte || ks - d >= 5);
    const uint32_t end = split ? ks - 4 : ks;
    t = std::min(TrailingZeros(e + d, end - d), kMaxRun);
  }
  e[ks + 8] = uint8_t(d);
  e[ks + 9] = uint8_t(t);
  return StoredSize(k);
}

void TKuraPage::Remeasure() {
  FCompressedSize = 0;
  if (!Compressed()) return;
  for (int k = 1; k <= FCount; ++k) FCompressedSize += Measure(k);
}

// --- Entries ---

int32_t TKuraPage::GetInt(int k, int at) const {
  int32_t v;
  std::memcpy(&v, Entry(k) + FLayout->KeySize() + at, 4);
  return v;
}

void TKuraPage::StoreInt(int k, int at, int32_t value) {
  std::memcpy(Entry(k) + FLayout->KeySize() + at, &value, 4);
}

void TKuraPage::SetInt(int k, int at, int32_t value) {
  ExpandAll();
  uint8_t* p = Entry(k) + FLayout->KeySize() + at;
  int32_t old;
  std::memcpy(&old, p, 4);
  if (old == value) return;
  std::memcpy(p, &value, 4);
  SetDirty();
}

int32_t TKuraPage::GetLowerKeyCount(int k) const {
  return IsLeaf() || FLayout->NoKeyStatistics() ? 1 : GetInt(k, 4);
}

void TKuraPage::SetPageType(uint8_t type) {
  ExpandAll();
  if (type == FPageType) return;
  FPageType = type;
  if (FLayout) Remeasure();
  SetDirty();
}

void TKuraPage::SetLeftNumber(int32_t value) {
  ExpandAll();
  if (value == FLeft) return;
  FLeft = value;
  SetDirty();
}

void TKuraPage::SetRightNumber(int32_t value) {
  ExpandAll();
  if (value == FRight) return;
  FRight = value;
  SetDirty();
}

int TKuraPage::InsertKey(const uint8_t* key, int32_t number, int32_t lowerCount, int after) {
  ExpandAll();
  const size_t stride = Stride();
  const bool compressed = Compressed();
  if (compressed && after < FCount) FCompressedSize -= StoredSize(after + 1);
  FEntries.insert(FEntries.begin() + ptrdiff_t(size_t(after) * stride), stride, 0);
  ++FCount;
  FExpanded = FCount;  // expanded whole above
  const int k = after + 1;
  std::memcpy(Entry(k), key, FLayout->KeySize());
  std::memcpy(Entry(k) + FLayout->KeySize(), &number, 4);
  std::memcpy(Entry(k) + FLayout->KeySize() + 4, &lowerCount, 4);
  if (compressed) {
    FCompressedSize += Measure(k);
    if (k < FCount) FCompressedSize += Measure(k + 1);
  }
  SetDirty();
  return k;
}

void TKuraPage::UpdateKey(const uint8_t* key, int k) {
  ExpandAll();
  const uint32_t ks = FLayout->KeySize();
  if (std::memcmp(Entry(k), key, ks) == 0) return;
  const bool compressed = Compressed();
  if (compressed) {
    FCompressedSize -= StoredSize(k);
    if (k < FCount) FCompressedSize -= StoredSize(k + 1);
  }
  std::memcpy(Entry(k), key, ks);
  if (compressed) {
    FCompressedSize += Measure(k);
    if (k < FCount) FCompressedSize += Measure(k + 1);
  }
  SetDirty();
}

void TKuraPage::DeleteKey(int k) {
  ExpandAll();
  const size_t stride = Stride();
  const bool compressed = Compressed();
  if (compressed) {
    FCompressedSize -= StoredSize(k);
    if (k < FCount) FCompressedSize -= StoredSize(k + 1);
  }
  auto at = FEntries.begin() + ptrdiff_t(size_t(k - 1) * stride);
  FEntries.erase(at, at + ptrdiff_t(stride));
  --FCount;
  FExpanded = FCount;
  if (compressed && k <= FCount) FCompressedSize += Measure(k);
  SetDirty();
}

void TKuraPage::MoveEntries(int first, int count, TKuraPage& dest, int destAfter) {
  ExpandAll();
  dest.ExpandAll();
  if (count <= 0) return;
  const size_t stride = Stride();
  auto from = FEntries.begin() + ptrdiff_t(size_t(first - 1) * stride);
  auto to = from + ptrdiff_t(size_t(count) * stride);
  dest.FEntries.insert(dest.FEntries.begin() + ptrdiff_t(size_t(destAfter) * stride), from, to);
  FEntries.erase(from, to);
  FCount = uint16_t(FCount - count);
  dest.FCount = uint16_t(dest.FCount + count);
  FExpanded = FCount;
  dest.FExpanded = dest.FCount;
  Remeasure();
  dest.Remeasure();
  SetDirty();
  dest.SetDirty();
}

// --- Counts and capacity ---

int64_t TKuraPage::TotalLowerKeyCount() const {
  return GetPageKeyCount(FCount + 1);
}

// The counts are summed straight from the expanded entries (stride KS +
// 10, the count at KS + 4): every record number a lookup answers passes
// here once per internal level, for half a page of entries on average.
int64_t TKuraPage::GetPageKeyCount(int k) const {
  if (IsLeaf() || FLayout->NoKeyStatistics()) return k - 1;
  if (k <= 1) return 0;
  if (k - 1 > FExpanded) ExpandTo(k - 1);  // first: an expansion may allocate
  const size_t stride = Stride();
  const uint8_t* count = FEntries.data() + FLayout->KeySize() + 4;
  int64_t sum = 0;
  for (int i = 1; i < k; ++i, count += stride) {
    int32_t v;
    std::memcpy(&v, count, 4);
    sum += v;
  }
  return sum;
}

uint32_t TKuraPage::MaximumKeys() const {
  return IsLeaf() ? FLayout->LeafCapacity() : FLayout->InternalCapacity();
}

bool TKuraPage::PageDataOverflowed() const {
  if (Compressed()) return FCompressedSize > RawAreaSize();
  return FCount > MaximumKeys();
}

uint32_t TKuraPage::UsedBytes() const {
  if (Compressed()) return FCompressedSize;
  const bool stats = !IsLeaf() && !FLayout->NoKeyStatistics();
  return FCount * (FLayout->KeySize() + (stats ? 8u : 4u));
}

}  // namespace kura
