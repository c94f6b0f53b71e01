// TKuraIndexMaintainer: keeps every index of a table in step with a record
// write: the primary and secondary trees (slots 0..IndexCount) and the
// full-text index (slot 31).
//
// Check first, change second: CheckUniqueKeys only looks; the caller runs
// it before any slot or page changes, so a duplicate leaves the table as
// it was. The change steps (Insert, Remove, Replace) raise only on a
// corrupt index (8965), a duplicate that appeared anyway (9729, after the
// trees already changed are put back) or a failing file.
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
#include <span>
#include <string>
#include <vector>

#include "engine/index/TKuraIndexFile.h"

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
