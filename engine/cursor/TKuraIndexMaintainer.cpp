/*
 * Keeps a table's index file in step with record writes. Each slot from 0 to IndexCount gets one
 * key, built by TKuraKeyBuilder from that slot's layout. Slot TextSlot gets a set of full-text
 * keys from TKuraTextIndexer, over texts fetched through FTextSource. Uniqueness is checked before
 * anything changes, and the trees PrepareInsert located are reused by Insert. Replace touches only
 * slots whose key changed, and for full text applies only the difference between the old and new
 * key sets.
 */
#include "engine/cursor/TKuraIndexMaintainer.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

TKuraIndexMaintainer::TKuraIndexMaintainer(TKuraIndexFile& file, std::string tableName,
                                           TTextSource textSource)
    : FFile(file), FTableName(std::move(tableName)), FTextSource(std::move(textSource)) {}

std::vector<uint8_t> TKuraIndexMaintainer::KeyOf(size_t slot,
                                                 std::span<const uint8_t> record) const {
  return TKuraKeyBuilder(FFile.Layout(slot)).GetKeyValues(record);
}

void TKuraIndexMaintainer::RaiseKeyViolation(size_t slot) const {
  // Slot 0 is reported as "Primary"; every other slot by its definition's IndexName.
  const std::string name = slot == 0 ? "Primary" : FFile.GetIndexDefinition(slot).IndexName;
  KuraRaise(KURA_KEYVIOL, {.TableName = FTableName, .IndexName = name});
}

bool TKuraIndexMaintainer::SameKey(size_t slot, std::span<const uint8_t> a,
                                   std::span<const uint8_t> b) const {
  const TKuraKeyBuilder builder(FFile.Layout(slot));
  // Equal source bytes settle it without building keys; different bytes may still build equal
  // keys, so only then are both keys built and compared.
  return builder.SameSource(a, b) || builder.GetKeyValues(a) == builder.GetKeyValues(b);
}

void TKuraIndexMaintainer::CheckUniqueKeys(std::span<const uint8_t> newImage,
                                           std::span<const uint8_t> oldImage) const {
  // The bound is inclusive: with IndexCount 2, slots 0, 1 and 2 are checked.
  for (size_t slot = 0; slot <= FFile.IndexCount(); ++slot) {
    if (!FFile.Layout(slot).Unique()) continue;
    // For a change, a key equal to the old image's is skipped, since the lookup would find the
    // record's own entry and raise.
    if (!oldImage.empty() && SameKey(slot, newImage, oldImage)) continue;
    const std::vector<uint8_t> key = KeyOf(slot, newImage);
    TKuraIndexPosition position;
    if (TKuraIndexTree(FFile, slot).FindKey(key.data(), position)) RaiseKeyViolation(slot);
  }
}

void TKuraIndexMaintainer::Insert(std::span<const uint8_t> record, uint32_t recordNumber) {
  // No uniqueness check, so no tree is kept and every slot is inserted by a fresh descent.
  TInsertion insertion = PrepareInsert(record, false);
  Insert(insertion, record, recordNumber);
}

TKuraIndexMaintainer::TInsertion TKuraIndexMaintainer::PrepareInsert(
    std::span<const uint8_t> record, bool checkUnique) {
  TInsertion insertion;
  PrepareInsert(record, checkUnique, insertion);
  return insertion;
}

// Each key is built into its kept buffer (GetKeyValues clears all KeySize
// bytes first); a tree is made in place, since it carries a whole path.
void TKuraIndexMaintainer::PrepareInsert(std::span<const uint8_t> record, bool checkUnique,
                                         TInsertion& insertion) {
  const size_t count = size_t(FFile.IndexCount()) + 1;
  insertion.FKeys.resize(count);
  // FKeys is resized rather than cleared, so each inner buffer keeps its memory for the next
  // record.
  insertion.FLocated.clear();
  for (size_t slot = 0; slot < count; ++slot) {
    const TKuraKeyLayout& layout = FFile.Layout(slot);
    std::vector<uint8_t>& key = insertion.FKeys[slot];
    key.resize(layout.KeySize());
    TKuraKeyBuilder(layout).GetKeyValues(record, key.data());
    // Only unique slots get a located tree, appended in ascending slot order; Insert relies on
    // that order in its single pass.
    if (!checkUnique || !layout.Unique()) continue;
    TKuraIndexTree& tree = insertion.FLocated
                               .emplace_back(std::piecewise_construct, std::forward_as_tuple(slot),
                                             std::forward_as_tuple(FFile, slot))
                               .second;
    // Raising here, before any tree changes, leaves every index as it was.
    if (tree.Locate(key.data())) RaiseKeyViolation(slot);
  }
}

// A tree that refuses a key after the check (it cannot, short of a
// corrupt index) gets the keys already inserted taken out again.
void TKuraIndexMaintainer::Insert(TInsertion& insertion, std::span<const uint8_t> record,
                                  uint32_t recordNumber) {
  // slot lives outside the try so the handler knows how far it got: a failure at slot 2 deletes
  // the keys of slots 1 and 0, then rethrows.
  size_t slot = 0;
  auto located = insertion.FLocated.begin();
  try {
    for (; slot < insertion.FKeys.size(); ++slot) {
      const uint8_t* key = insertion.FKeys[slot].data();
      // located advances only when its slot is reached, matching FLocated's ascending order.
      if (located != insertion.FLocated.end() && located->first == slot) {
        (located++)->second.InsertLocated(key, int32_t(recordNumber));
      } else {
        TKuraIndexTree(FFile, slot).InsertKey(key, int32_t(recordNumber));
      }
    }
  } catch (...) {
    while (slot-- > 0) TKuraIndexTree(FFile, slot).DeleteKey(insertion.FKeys[slot].data());
    throw;
  }
  // Full-text keys are inserted only after every slot's key went in.
  InsertText(record, recordNumber);
}

void TKuraIndexMaintainer::Remove(std::span<const uint8_t> record) {
  for (size_t slot = 0; slot <= FFile.IndexCount(); ++slot) {
    // The key is rebuilt from `record`, so it must be the image the entries were made from.
    const std::vector<uint8_t> key = KeyOf(slot, record);
    TKuraIndexTree(FFile, slot).DeleteKey(key.data());
  }
  RemoveText(record);
}

bool TKuraIndexMaintainer::Replace(std::span<const uint8_t> oldImage,
                                   std::span<const uint8_t> newImage, uint32_t recordNumber,
                                   const TTextKeys* oldTextKeys) {
  // The old text keys are taken before any tree changes.
  const TTextKeys oldKeys = oldTextKeys ? *oldTextKeys : TextKeys(oldImage);
  bool changed = false;
  for (size_t slot = 0; slot <= FFile.IndexCount(); ++slot) {
    // Unchanged source bytes mean the same key; the slot is skipped without building either key.
    if (TKuraKeyBuilder(FFile.Layout(slot)).SameSource(oldImage, newImage)) continue;
    const std::vector<uint8_t> oldKey = KeyOf(slot, oldImage);
    const std::vector<uint8_t> newKey = KeyOf(slot, newImage);
    // Different source bytes can still build equal keys; nothing is replaced then.
    if (oldKey == newKey) continue;
    TKuraIndexTree(FFile, slot).ReplaceKey(oldKey.data(), newKey.data(), int32_t(recordNumber));
    changed = true;
  }
  // ReplaceText is evaluated first so it always runs; `changed ||` first would short-circuit and
  // skip it.
  return ReplaceText(oldKeys, newImage, recordNumber) || changed;
}

// --- Full-text index ---------------------------------------------------------

bool TKuraIndexMaintainer::HasTextIndex() const {
  return FFile.GetIndexDefinition(TKuraIndexFile::TextSlot).KeyFieldCount > 0;
}

TKuraIndexMaintainer::TTextKeys TKuraIndexMaintainer::TextKeys(
    std::span<const uint8_t> record) const {
  TTextKeys keys;
  if (!HasTextIndex()) return keys;
  const TKuraIndexDefinition& def = FFile.GetIndexDefinition(TKuraIndexFile::TextSlot);
  const TKuraTextIndexer indexer(TKuraTextIndexer::ReadParams(FFile), FFile.Collator());
  const auto recordID = static_cast<int32_t>(KuraGetInt(record.data() + 5, dtInteger));
  for (size_t k = 0; k < def.KeyFieldCount; ++k) {
    const int16_t field = def.KeyFields[k];
    // Field numbers of zero or below are skipped.
    if (field <= 0) continue;
    const std::string text = FTextSource(size_t(field), record);
    // The set merges duplicates: a word occurring twice in one field yields one key.
    for (auto& key : indexer.Keys(field, text, recordID)) keys.insert(std::move(key));
  }
  return keys;
}

// A table without a full-text index (most) makes no tree and no key set.
void TKuraIndexMaintainer::InsertText(std::span<const uint8_t> record, uint32_t recordNumber) {
  if (!HasTextIndex()) return;
  TKuraIndexTree tree(FFile, TKuraIndexFile::TextSlot);
  for (const auto& key : TextKeys(record)) tree.InsertKey(key.data(), int32_t(recordNumber));
}

void TKuraIndexMaintainer::RemoveText(std::span<const uint8_t> record) {
  if (!HasTextIndex()) return;
  TKuraIndexTree tree(FFile, TKuraIndexFile::TextSlot);
  for (const auto& key : TextKeys(record)) tree.DeleteKey(key.data());
}

bool TKuraIndexMaintainer::ReplaceText(const TTextKeys& oldKeys, std::span<const uint8_t> newImage,
                                       uint32_t recordNumber) {
  const auto newKeys = TextKeys(newImage);
  // Equal sets touch no tree and report no change.
  if (oldKeys == newKeys) return false;
  TKuraIndexTree tree(FFile, TKuraIndexFile::TextSlot);
  // Only the difference is applied: old {a, b} and new {b, c} delete a and insert c, leaving b
  // alone.
  for (const auto& key : oldKeys) {
    if (!newKeys.contains(key)) tree.DeleteKey(key.data());
  }
  for (const auto& key : newKeys) {
    if (!oldKeys.contains(key)) tree.InsertKey(key.data(), int32_t(recordNumber));
  }
  return true;
}

}  // namespace kura
