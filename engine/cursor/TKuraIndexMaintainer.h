// TKuraIndexMaintainer: keeps every index of a table in step with a record
// write: the primary and secondary trees (slots 0..IndexCount) and the
// full-text index (slot 31).
//
// A change (CheckUniqueKeys with an old image, Replace) first compares the
// bytes each key is built from (TKuraKeyBuilder::SameSource); only an index
// whose key fields changed has its old and new keys built and compared.
//
// Check first, change second: CheckUniqueKeys (PrepareInsert for a new
// record) only looks; the caller runs it before any slot or page changes,
// so a duplicate leaves the table as it was. PrepareInsert builds every
// key of the record once and keeps, per unique index, the path its check
// descended; Insert then puts each key in where the check looked (a tree
// that changed in between is descended again, see TKuraIndexTree::Locate).
// The change steps (Insert, Remove, Replace) raise only on a corrupt index
// (8965), a duplicate that appeared anyway (9729, after the trees already
// changed are put back) or a failing file.
//
// Full-text keys are (field, upper-cased word, record ID) with the
// record's physical number; a change applies the difference between the
// old and the new words, so unchanged words cost nothing. The text of a
// field comes from the caller (TTextSource), which knows where memo
// contents live.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraIndexTree.h"

namespace kura {

class TKuraIndexMaintainer {
 public:
  // The text of field `pos` of `record` (strings and memos).
  using TTextSource = std::function<std::string(size_t pos, std::span<const uint8_t> record)>;

  TKuraIndexMaintainer(TKuraIndexFile& file, std::string tableName, TTextSource textSource);

  // 9729 naming the index ("Primary" for slot 0) when a unique index
  // already holds `newImage`'s key under another entry. With `oldImage`
  // (a change) only indexes whose key differs are looked at.
  void CheckUniqueKeys(std::span<const uint8_t> newImage,
                       std::span<const uint8_t> oldImage = {}) const;
  void Insert(std::span<const uint8_t> record, uint32_t recordNumber);

  // A new record's keys for slots 0..IndexCount and, for the unique ones
  // checked, the trees that located them (only those: a tree object holds
  // a whole path, and one block of them per record made the allocator
  // consolidate its free lists under a transaction's growing cache).
  class TInsertion {
   private:
    friend class TKuraIndexMaintainer;
    std::vector<std::vector<uint8_t>> FKeys;
    std::vector<std::pair<size_t, TKuraIndexTree>> FLocated;
  };
  // With `checkUnique`: 9729 as CheckUniqueKeys when a unique index holds
  // the key already. Changes nothing.
  TInsertion PrepareInsert(std::span<const uint8_t> record, bool checkUnique);
  // The same into `insertion`, whose key buffers and list keep their memory
  // from one record to the next (the appends of a thread share one).
  // Whatever it held before is replaced; the trees left in it after Insert
  // hold no pages, are only ever used by the next PrepareInsert, and their
  // destruction touches nothing of the file they were made for.
  void PrepareInsert(std::span<const uint8_t> record, bool checkUnique, TInsertion& insertion);
  // Inserts the prepared keys of `record` (which must be the record they
  // were built from) and its full-text keys.
  void Insert(TInsertion& insertion, std::span<const uint8_t> record, uint32_t recordNumber);
  void Remove(std::span<const uint8_t> record);
  using TTextKeys = std::set<std::vector<uint8_t>>;
  // True when any index changed. `oldTextKeys`: the old image's full-text
  // keys when its texts can no longer be read (memo contents already
  // overwritten); computed from `oldImage` when null.
  bool Replace(std::span<const uint8_t> oldImage, std::span<const uint8_t> newImage,
               uint32_t recordNumber, const TTextKeys* oldTextKeys = nullptr);

  bool HasTextIndex() const;
  // The full-text keys of a record (sorted, no duplicates).
  TTextKeys TextKeys(std::span<const uint8_t> record) const;

 private:
  std::vector<uint8_t> KeyOf(size_t slot, std::span<const uint8_t> record) const;
  // Whether the two images have the same key in `slot`: compared on the
  // bytes it is built from, built only when those differ.
  bool SameKey(size_t slot, std::span<const uint8_t> a, std::span<const uint8_t> b) const;
  void InsertText(std::span<const uint8_t> record, uint32_t recordNumber);
  void RemoveText(std::span<const uint8_t> record);
  bool ReplaceText(const TTextKeys& oldKeys, std::span<const uint8_t> newImage,
                   uint32_t recordNumber);
  [[noreturn]] void RaiseKeyViolation(size_t slot) const;

  TKuraIndexFile& FFile;
  std::string FTableName;
  TTextSource FTextSource;
};

}  // namespace kura
