// TKuraSparseBitmap: see the header for the tree's shape. Internally every
// walk works on 0-based offsets (number - 1) relative to the node's start;
// a node of level L has children of span 2^(24 - 8L).
#include "engine/filter/TKuraSparseBitmap.h"

#include <algorithm>

#include "engine/filter/KuraBitSteps.h"

namespace kura {

// Upper is the parent node, null at the root; Level fixes how many bits of the offset each child
// index takes.
struct TKuraSparseBitmap::TNode {
  uint8_t Level = 0;
  TKuraBitmap Bits{256};  // leaf: the numbers; inner: bit k + 1 = child k non-empty
  TNode* Upper = nullptr;
  std::vector<TNodePtr> Nodes;                    // inner nodes only; grown in steps of 32
  std::vector<std::unique_ptr<TObject>> Objects;  // leaves of an owning set: 256 once used
};

namespace {

// Level 3 nodes are leaves holding the numbers directly; at levels 0 to 2 the bitmap marks
// non-empty children.
constexpr uint8_t kLeafLevel = 3;
constexpr uint32_t kNodeStep = 32;

// Level 0 children each cover 2^24 offsets, so 128 of them span the 2^31 offsets below
// MaxBitCount; deeper nodes use all 256.
uint32_t ChildLimit(uint8_t level) {
  return level == 0 ? 128 : 256;
}

}  // namespace

// FBitCount starts at 0, so SetBitCount here only raises the count and never needs to clear
// anything.
TKuraSparseBitmap::TKuraSparseBitmap(uint32_t bitCount, bool minimal, bool ownsObjects)
    : FMinimal(minimal), FOwnsObjects(ownsObjects), FRootNode(NewNode(0, nullptr)) {
  SetBitCount(bitCount);
}

TKuraSparseBitmap::~TKuraSparseBitmap() = default;
TKuraSparseBitmap::TKuraSparseBitmap(TKuraSparseBitmap&&) noexcept = default;
TKuraSparseBitmap& TKuraSparseBitmap::operator=(TKuraSparseBitmap&&) noexcept = default;

// Clone copies only the children whose presence bit is set, so cleared nodes kept for reuse are
// not duplicated; stored objects are not copied.
TKuraSparseBitmap::TKuraSparseBitmap(const TKuraSparseBitmap& other)
    : FBitCount(other.FBitCount),
      FMinimal(other.FMinimal),
      FRootNode(Clone(*other.FRootNode, nullptr)) {}

TKuraSparseBitmap& TKuraSparseBitmap::operator=(const TKuraSparseBitmap& other) {
  if (this != &other) {
    FBitCount = other.FBitCount;
    FRootNode = Clone(*other.FRootNode, nullptr);
  }
  return *this;
}

TKuraSparseBitmap::TNodePtr TKuraSparseBitmap::NewNode(uint8_t level, TNode* upper) {
  auto node = std::make_unique<TNode>();
  node->Level = level;
  node->Upper = upper;
  return node;
}

// Copies each child whose presence bit is set, giving it the new parent; Objects stays empty in
// the copy.
TKuraSparseBitmap::TNodePtr TKuraSparseBitmap::Clone(const TNode& node, TNode* upper) {
  TNodePtr copy = NewNode(node.Level, upper);
  copy->Bits = node.Bits;
  copy->Nodes.resize(node.Nodes.size());
  for (size_t k = 0; k < node.Nodes.size(); ++k) {
    if (node.Nodes[k] && node.Bits.BitSet(uint32_t(k + 1))) {
      copy->Nodes[k] = Clone(*node.Nodes[k], copy.get());
    }
  }
  return copy;
}

// Creating child 40 of a node whose array is empty resizes the array to (40 / 32 + 1) * 32 = 64
// slots. Creating the child does not set its presence bit; the caller does that.
TKuraSparseBitmap::TNode* TKuraSparseBitmap::Child(TNode& node, uint32_t k, bool create) const {
  if (k < node.Nodes.size() && node.Nodes[k]) return node.Nodes[k].get();
  if (!create) return nullptr;
  if (k >= node.Nodes.size()) node.Nodes.resize((k / kNodeStep + 1) * kNodeStep);
  node.Nodes[k] = NewNode(uint8_t(node.Level + 1), &node);
  return node.Nodes[k].get();
}

// Always clears the presence bit first. With Minimal off, the child and its subtree stay allocated
// but emptied, with their objects destroyed, so a later SetBit reuses them.
void TKuraSparseBitmap::DropChild(TNode& node, uint32_t k) {
  node.Bits.ClearBit(k + 1);
  if (k >= node.Nodes.size() || !node.Nodes[k]) return;
  if (FMinimal) {
    node.Nodes[k].reset();
  } else {
    node.Nodes[k]->Bits.ClearBits();
    node.Nodes[k]->Objects.clear();
    for (uint32_t j = 0; j < node.Nodes[k]->Nodes.size(); ++j) DropChild(*node.Nodes[k], j);
  }
}

bool TKuraSparseBitmap::NodeEmpty(const TNode& node) {
  return node.Bits.Empty();
}

// Shrinking clears offsets at and above the new count: offset bitCount is number bitCount + 1.
void TKuraSparseBitmap::SetBitCount(uint32_t bitCount) {
  bitCount = std::min(bitCount, MaxBitCount);
  if (bitCount < FBitCount) ClearFrom(*FRootNode, bitCount);
  FBitCount = bitCount;
}

// Example for n = 70,000, offset 69,999: level 0 gives k = 0; level 1 gives k = 1 and remainder
// 4,463; level 2 gives k = 17 and remainder 111; leaf bit 112 is tested.
bool TKuraSparseBitmap::BitSet(uint32_t n) const {
  if (n < 1 || n > FBitCount) return false;
  uint32_t o = n - 1;
  const TNode* node = FRootNode.get();
  while (node->Level < kLeafLevel) {
    const uint32_t shift = ChildShift(node->Level);
    // A clear presence bit means the subtree holds nothing, so a missing or kept-empty child is
    // never dereferenced.
    const uint32_t k = o >> shift;
    if (!node->Bits.BitSet(k + 1)) return false;
    node = node->Nodes[k].get();
    o &= (1u << shift) - 1;
  }
  return node->Bits.BitSet(o + 1);
}

// Walks down the same way as BitSet, creating each missing child, then sets the presence bits
// along the path.
void TKuraSparseBitmap::SetBit(uint32_t n) {
  if (n < 1 || n > FBitCount) return;
  uint32_t o = n - 1;
  TNode* node = FRootNode.get();
  while (node->Level < kLeafLevel) {
    const uint32_t shift = ChildShift(node->Level);
    const uint32_t k = o >> shift;
    TNode* child = Child(*node, k, true);
    node->Bits.SetBit(k + 1);
    node = child;
    o &= (1u << shift) - 1;
  }
  node->Bits.SetBit(o + 1);
}

// Records the path so that empty nodes can be removed from their parents on the way back up.
void TKuraSparseBitmap::ClearBit(uint32_t n) {
  if (n < 1 || n > FBitCount) return;
  uint32_t o = n - 1;
  TNode* path[kLeafLevel + 1];
  uint32_t index[kLeafLevel];
  TNode* node = FRootNode.get();
  while (node->Level < kLeafLevel) {
    const uint32_t shift = ChildShift(node->Level);
    const uint32_t k = o >> shift;
    if (!node->Bits.BitSet(k + 1)) return;
    path[node->Level] = node;
    index[node->Level] = k;
    node = node->Nodes[k].get();
    o &= (1u << shift) - 1;
  }
  node->Bits.ClearBit(o + 1);
  // The leaf's offset is already below 256 here; the number's object is destroyed along with its
  // bit.
  if (!node->Objects.empty()) node->Objects[o & 255].reset();
  // Empty nodes leave their parents' presence bits, bottom up.
  for (int level = kLeafLevel - 1; level >= 0 && node->Bits.Empty(); --level) {
    // Each parent that empties in turn loses its own presence bit in its parent. The walk stops at
    // the first node that still holds a number, and the root itself is never dropped.
    DropChild(*path[level], index[level]);
    node = path[level];
  }
}

// Sums the leaf counts, following presence bits only; the bitmap's bit m names child m - 1.
uint32_t TKuraSparseBitmap::CountNode(const TNode& node) {
  if (node.Level == kLeafLevel) return node.Bits.TotalBitsSet();
  uint32_t total = 0;
  for (uint32_t m = 0; node.Bits.NextBitSet(m);) total += CountNode(*node.Nodes[m - 1]);
  return total;
}

uint32_t TKuraSparseBitmap::TotalBitsSet() const {
  return CountNode(*FRootNode);
}

bool TKuraSparseBitmap::Empty() const {
  return FRootNode->Bits.Empty();
}

// Counts every allocated child, including cleared nodes kept when Minimal is off, so it measures
// memory rather than content.
size_t TKuraSparseBitmap::CountNodes(const TNode& node) {
  size_t total = 1;
  for (const TNodePtr& child : node.Nodes) {
    if (child) total += CountNodes(*child);
  }
  return total;
}

size_t TKuraSparseBitmap::NodeCount() const {
  return CountNodes(*FRootNode);
}

// --- Stored objects ---

// The leaf holding offset `offset`, null when its path holds nothing.
TKuraSparseBitmap::TNode* TKuraSparseBitmap::Leaf(uint32_t offset) const {
  // Same descent as BitSet but on an offset. Callers check BitSet(n) first, so they never get null
  // here.
  TNode* node = FRootNode.get();
  while (node->Level < kLeafLevel) {
    const uint32_t shift = ChildShift(node->Level);
    const uint32_t k = offset >> shift;
    if (!node->Bits.BitSet(k + 1)) return nullptr;
    node = node->Nodes[k].get();
    offset &= (1u << shift) - 1;
  }
  return node;
}

// Destroys the objects of numbers whose bits were cleared by a bitwise operation on the leaf.
void TKuraSparseBitmap::PruneObjects(TNode& leaf) {
  for (uint32_t b = 0; b < leaf.Objects.size(); ++b) {
    if (leaf.Objects[b] && !leaf.Bits.BitSet(b + 1)) leaf.Objects[b].reset();
  }
}

void TKuraSparseBitmap::SetBit(uint32_t n, std::unique_ptr<TObject> object) {
  SetBit(n);
  // A number outside 1..BitCount is not set, so the object is destroyed when the parameter goes
  // out of scope; the same happens when the set does not own objects.
  if (!FOwnsObjects || !BitSet(n)) return;
  TNode* leaf = Leaf(n - 1);
  // A leaf's object slots are allocated all 256 at once, on the first object stored in it.
  if (leaf->Objects.empty()) leaf->Objects.resize(256);
  leaf->Objects[(n - 1) & 255] = std::move(object);
}

TKuraSparseBitmap::TObject* TKuraSparseBitmap::Object(uint32_t n) const {
  if (!BitSet(n)) return nullptr;
  const TNode* leaf = Leaf(n - 1);
  return leaf->Objects.empty() ? nullptr : leaf->Objects[(n - 1) & 255].get();
}

bool TKuraSparseBitmap::NextBitSet(uint32_t& n, TObject*& object) const {
  if (!NextBitSet(n)) return false;
  object = Object(n);
  return true;
}

std::unique_ptr<TKuraSparseBitmap::TObject> TKuraSparseBitmap::TakeObject(uint32_t n) {
  std::unique_ptr<TObject> object;
  if (BitSet(n)) {
    TNode* leaf = Leaf(n - 1);
    // The object is moved out before ClearBit, which would otherwise destroy it.
    if (!leaf->Objects.empty()) object = std::move(leaf->Objects[(n - 1) & 255]);
    ClearBit(n);
  }
  return object;
}

// --- Searches (offsets relative to the node) ---

std::optional<uint32_t> TKuraSparseBitmap::NextSetIn(const TNode& node, uint32_t from) {
  // Offset `from` is bit from + 1, so searching past bit `from` yields offsets at or after `from`.
  if (node.Level == kLeafLevel) {
    uint32_t m = from;
    if (!node.Bits.NextBitSet(m)) return std::nullopt;
    return m - 1;
  }
  const uint32_t shift = ChildShift(node.Level);
  const uint32_t k = from >> shift;
  // The child holding `from` is searched from the remainder first; later children are searched
  // from 0.
  if (node.Bits.BitSet(k + 1)) {
    if (auto r = NextSetIn(*node.Nodes[k], from & ((1u << shift) - 1))) return (k << shift) + *r;
  }
  for (uint32_t m = k + 1; node.Bits.NextBitSet(m);) {
    if (auto r = NextSetIn(*node.Nodes[m - 1], 0)) return ((m - 1) << shift) + *r;
  }
  return std::nullopt;
}

std::optional<uint32_t> TKuraSparseBitmap::PriorSetIn(const TNode& node, uint32_t to) {
  if (node.Level == kLeafLevel) {
    // Bit to + 2 is one past offset `to`, so the prior search yields offsets at or before `to`.
    uint32_t m = to + 2;
    if (!node.Bits.PriorBitSet(m)) return std::nullopt;
    return m - 1;
  }
  const uint32_t shift = ChildShift(node.Level);
  const uint32_t k = to >> shift;
  if (node.Bits.BitSet(k + 1)) {
    if (auto r = PriorSetIn(*node.Nodes[k], to & ((1u << shift) - 1))) return (k << shift) + *r;
  }
  // Starting from bit k + 1, the prior search reaches children k - 1 and below, each searched from
  // its last offset.
  for (uint32_t m = k + 1; node.Bits.PriorBitSet(m);) {
    if (auto r = PriorSetIn(*node.Nodes[m - 1], (1u << shift) - 1)) return ((m - 1) << shift) + *r;
  }
  return std::nullopt;
}

// `node` is null (or empty) where nothing is set below.
std::optional<uint32_t> TKuraSparseBitmap::NextClearIn(const TNode* node, uint8_t level,
                                                       uint32_t from) {
  // A missing or empty subtree is all clear, so `from` itself is the answer.
  if (!node || node->Bits.Empty()) return from;
  if (level == kLeafLevel) {
    uint32_t m = from;
    if (!node->Bits.NextBitClear(m)) return std::nullopt;
    return m - 1;
  }
  const uint32_t shift = ChildShift(level);
  const uint32_t first = from >> shift;
  // Absent children are visited too, passing null, because their offsets are all clear.
  for (uint32_t k = first; k < ChildLimit(level); ++k) {
    const TNode* child = node->Bits.BitSet(k + 1) ? node->Nodes[k].get() : nullptr;
    const uint32_t sub = k == first ? from & ((1u << shift) - 1) : 0;
    if (auto r = NextClearIn(child, uint8_t(level + 1), sub)) return (k << shift) + *r;
  }
  return std::nullopt;
}

std::optional<uint32_t> TKuraSparseBitmap::PriorClearIn(const TNode* node, uint8_t level,
                                                        uint32_t to) {
  if (!node || node->Bits.Empty()) return to;
  if (level == kLeafLevel) {
    uint32_t m = to + 2;
    if (!node->Bits.PriorBitClear(m)) return std::nullopt;
    return m - 1;
  }
  const uint32_t shift = ChildShift(level);
  const uint32_t first = to >> shift;
  // k is signed so the loop can end after child 0 without unsigned wrap-around.
  for (int64_t k = first; k >= 0; --k) {
    const TNode* child =
        node->Bits.BitSet(uint32_t(k + 1)) ? node->Nodes[size_t(k)].get() : nullptr;
    const uint32_t sub = uint32_t(k) == first ? to & ((1u << shift) - 1) : (1u << shift) - 1;
    if (auto r = PriorClearIn(child, uint8_t(level + 1), sub)) return (uint32_t(k) << shift) + *r;
  }
  return std::nullopt;
}

bool TKuraSparseBitmap::NextBitSet(uint32_t& n) const {
  // Numbers are searched strictly after n; with n as the offset, the first candidate is number n +
  // 1.
  if (n >= FBitCount) return false;
  const auto r = NextSetIn(*FRootNode, n);
  if (!r) return false;
  n = *r + 1;
  return true;
}

bool TKuraSparseBitmap::PriorBitSet(uint32_t& n) const {
  if (n <= 1 || FBitCount == 0) return false;
  // Searches strictly before n, from number n - 1 at offset n - 2, capped at the last valid
  // offset.
  const auto r = PriorSetIn(*FRootNode, std::min(n - 2, FBitCount - 1));
  if (!r) return false;
  n = *r + 1;
  return true;
}

bool TKuraSparseBitmap::NextBitClear(uint32_t& n) const {
  if (n >= FBitCount) return false;
  const auto r = NextClearIn(FRootNode.get(), 0, n);
  // The tree covers offsets past BitCount, so a clear offset found there is not a number of the
  // set.
  if (!r || *r >= FBitCount) return false;
  n = *r + 1;
  return true;
}

bool TKuraSparseBitmap::PriorBitClear(uint32_t& n) const {
  if (n <= 1 || FBitCount == 0) return false;
  const auto r = PriorClearIn(FRootNode.get(), 0, std::min(n - 2, FBitCount - 1));
  if (!r) return false;
  n = *r + 1;
  return true;
}

// Repeats the single step through KuraStepBits, which is given n, found and max.
bool TKuraSparseBitmap::NextBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const {
  return KuraStepBits(n, found, max, [this](uint32_t& m) { return NextBitSet(m); });
}

bool TKuraSparseBitmap::PriorBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const {
  return KuraStepBits(n, found, max, [this](uint32_t& m) { return PriorBitSet(m); });
}

// --- Set operations ---

void TKuraSparseBitmap::AndNode(TNode& node, const TNode& source) {
  // Leaves are intersected bitwise. Inner nodes drop every child that the source lacks or that the
  // intersection empties.
  if (node.Level == kLeafLevel) {
    node.Bits.AndBits(source.Bits);
    PruneObjects(node);
    return;
  }
  for (uint32_t m = 0; node.Bits.NextBitSet(m);) {
    const uint32_t k = m - 1;
    // Each inner node's presence bits match its existing children, so a source with this bit set
    // has child k.
    if (!source.Bits.BitSet(m)) {
      DropChild(node, k);
      continue;
    }
    AndNode(*node.Nodes[k], *source.Nodes[k]);
    if (NodeEmpty(*node.Nodes[k])) DropChild(node, k);
  }
}

void TKuraSparseBitmap::AndBits(const TKuraSparseBitmap& source) {
  AndNode(*FRootNode, *source.FRootNode);
}

// Creates each child the source has and sets its presence bit. A union cannot empty a node, so
// nothing is dropped.
void TKuraSparseBitmap::OrNode(TNode& node, const TNode& source) {
  if (node.Level == kLeafLevel) {
    node.Bits.OrBits(source.Bits);
    return;
  }
  for (uint32_t m = 0; source.Bits.NextBitSet(m);) {
    OrNode(*Child(node, m - 1, true), *source.Nodes[m - 1]);
    node.Bits.SetBit(m);
  }
}

void TKuraSparseBitmap::OrBits(const TKuraSparseBitmap& source) {
  OrNode(*FRootNode, *source.FRootNode);
  // Numbers the source has beyond this set's count are cleared again.
  if (source.FBitCount > FBitCount) ClearFrom(*FRootNode, FBitCount);
}

// base is the offset where `node` starts. Missing children are created because their clear offsets
// become set.
void TKuraSparseBitmap::NotNode(TNode& node, uint32_t base) {
  if (node.Level == kLeafLevel) {
    node.Bits.NotBits();
    // Example with FBitCount = 300 and a leaf at base 256: 44 < 256, so local offsets 44 and up,
    // which are numbers 301 and up, are cleared again.
    if (FBitCount - base < 256) ClearFrom(node, FBitCount - base);
    PruneObjects(node);
    return;
  }
  const uint32_t shift = ChildShift(node.Level);
  for (uint32_t k = 0; k < ChildLimit(node.Level); ++k) {
    const uint32_t start = base + (k << shift);
    // Children starting at or beyond the count hold no numbers and stay absent.
    if (start >= FBitCount) break;
    NotNode(*Child(node, k, true), start);
    if (NodeEmpty(*node.Nodes[k])) {
      DropChild(node, k);
    } else {
      node.Bits.SetBit(k + 1);
    }
  }
}

void TKuraSparseBitmap::NotBits() {
  if (FBitCount > 0) NotNode(*FRootNode, 0);
}

// With Minimal on, a fresh root replaces the tree and destroys every node and object at once.
void TKuraSparseBitmap::ClearBits() {
  if (FMinimal) {
    FRootNode = NewNode(0, nullptr);
  } else {
    for (uint32_t k = 0; k < FRootNode->Nodes.size(); ++k) DropChild(*FRootNode, k);
  }
}

// Inverting an empty set leaves every number from 1 to BitCount set, with no objects.
void TKuraSparseBitmap::SetBits() {
  ClearBits();
  NotBits();
}

// Clears every offset at or above `from` in `node`.
void TKuraSparseBitmap::ClearFrom(TNode& node, uint32_t from) {
  // Example with from = 1,000: levels 0 and 1 pass 1,000 down to child 0. Level 2 clears child 3
  // from its local offset 232 and drops children 4 and up.
  if (node.Level == kLeafLevel) {
    for (uint32_t b = from; b < 256; ++b) node.Bits.ClearBit(b + 1);
    PruneObjects(node);
    return;
  }
  const uint32_t shift = ChildShift(node.Level);
  const uint32_t first = from >> shift;
  const uint32_t sub = from & ((1u << shift) - 1);
  // Starting at bit `first`, the search reaches child index `first` and every set child after it.
  for (uint32_t m = first; node.Bits.NextBitSet(m);) {
    const uint32_t k = m - 1;
    // Only a child cut partway is kept, and only if it still holds a number; whole children are
    // dropped.
    if (k == first && sub > 0) {
      ClearFrom(*node.Nodes[k], sub);
      if (!NodeEmpty(*node.Nodes[k])) continue;
    }
    DropChild(node, k);
  }
}

}  // namespace kura
