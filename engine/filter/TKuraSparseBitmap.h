// TKuraSparseBitmap: a set of the numbers 1..BitCount (at most 2^31 - 1)
// whose memory follows the populated ranges: a radix tree of fixed shape.
//
//   | level | node covers  | children cover | 256-bit bitmap says          |
//   |-------|--------------|----------------|------------------------------|
//   | 0     | 2^31 numbers | 16,777,216     | child k holds a set number   |
//   | 1     | 16,777,216   | 65,536         | child k holds a set number   |
//   | 2     | 65,536       | 256            | child k holds a set number   |
//   | 3     | 256 (leaf)   | -              | the numbers themselves       |
//
// Number n lies at offset n - 1; at each level the child index is the
// offset divided by the children's span, the remainder goes down. Children
// are created on first use (their array grows in steps of 32). Invariant:
// an inner node's bit k is set exactly when child k exists and holds at
// least one set number, so searches skip empty subtrees by the presence
// bits alone. With Minimal set (the default) a child that becomes empty is
// destroyed; otherwise it is cleared and kept for reuse.
//
// Numbers outside 1..BitCount are ignored by every operation. Searches and
// set operations mean the same as in TKuraBitmap.
//
// Stored objects: a set created with ownsObjects keeps one object per set
// number (SetBit with an object, Object, NextBitSet with an object). The
// set owns them: an object is destroyed when its number is cleared by any
// operation (ClearBit, AndBits, NotBits, ClearBits, shrinking) unless it
// was taken out first (TakeObject). Copies carry the numbers, not the
// objects.
//
// Not thread-safe; a set belongs to its filter or cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/filter/TKuraBitmap.h"

namespace kura {

class TKuraSparseBitmap {
 public:
  static constexpr uint32_t MaxBitCount = 0x7FFFFFFF;

  // What a set that owns objects stores with a number.
  struct TObject {
    virtual ~TObject() = default;
  };

  explicit TKuraSparseBitmap(uint32_t bitCount = 0, bool minimal = true, bool ownsObjects = false);
  ~TKuraSparseBitmap();
  TKuraSparseBitmap(const TKuraSparseBitmap& other);
  TKuraSparseBitmap& operator=(const TKuraSparseBitmap& other);
  TKuraSparseBitmap(TKuraSparseBitmap&&) noexcept;
  TKuraSparseBitmap& operator=(TKuraSparseBitmap&&) noexcept;

  uint32_t BitCount() const { return FBitCount; }
  // Growing adds clear numbers; shrinking clears the cut ones. Counts above
  // MaxBitCount are cut to it.
  void SetBitCount(uint32_t bitCount);
  bool Minimal() const { return FMinimal; }
  bool OwnsObjects() const { return FOwnsObjects; }

  bool BitSet(uint32_t n) const;
  void SetBit(uint32_t n);
  void ClearBit(uint32_t n);
  uint32_t TotalBitsSet() const;
  bool Empty() const;

  // Sets n and stores `object` with it (replacing one stored before); the
  // object is dropped when the set does not own objects or n is outside.
  void SetBit(uint32_t n, std::unique_ptr<TObject> object);
  // The object stored with set number n, null when there is none.
  TObject* Object(uint32_t n) const;
  bool NextBitSet(uint32_t& n, TObject*& object) const;
  // Clears n and hands its object to the caller instead of destroying it.
  std::unique_ptr<TObject> TakeObject(uint32_t n);

  bool NextBitSet(uint32_t& n) const;
  bool PriorBitSet(uint32_t& n) const;
  bool NextBitClear(uint32_t& n) const;
  bool PriorBitClear(uint32_t& n) const;
  bool NextBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const;
  bool PriorBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const;

  void AndBits(const TKuraSparseBitmap& source);
  void OrBits(const TKuraSparseBitmap& source);
  void NotBits();
  void ClearBits();
  void SetBits();
  void Assign(const TKuraSparseBitmap& source) { *this = source; }

  // Nodes in the tree (the root included); shows how memory follows use.
  size_t NodeCount() const;

 private:
  struct TNode;
  using TNodePtr = std::unique_ptr<TNode>;

  static uint32_t ChildShift(uint8_t level) { return 24u - 8u * level; }
  static TNodePtr NewNode(uint8_t level, TNode* upper);
  TNode* Leaf(uint32_t offset) const;
  static void PruneObjects(TNode& leaf);
  static TNodePtr Clone(const TNode& node, TNode* upper);
  TNode* Child(TNode& node, uint32_t k, bool create) const;
  void DropChild(TNode& node, uint32_t k);
  static bool NodeEmpty(const TNode& node);
  static uint32_t CountNode(const TNode& node);
  static size_t CountNodes(const TNode& node);
  static std::optional<uint32_t> NextSetIn(const TNode& node, uint32_t from);
  static std::optional<uint32_t> PriorSetIn(const TNode& node, uint32_t to);
  static std::optional<uint32_t> NextClearIn(const TNode* node, uint8_t level, uint32_t from);
  static std::optional<uint32_t> PriorClearIn(const TNode* node, uint8_t level, uint32_t to);
  void AndNode(TNode& node, const TNode& source);
  void OrNode(TNode& node, const TNode& source);
  void NotNode(TNode& node, uint32_t base);
  void ClearFrom(TNode& node, uint32_t from);

  uint32_t FBitCount = 0;
  bool FMinimal = true;
  bool FOwnsObjects = false;
  TNodePtr FRootNode;
};

}  // namespace kura
