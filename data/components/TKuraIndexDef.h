// TKuraIndexDef: an index description of a table component, with what the
// engine keeps for an index beyond its fields and options: the key
// compression and whether the index keeps no key statistics.
//
// Every change is reported to the owning collection (TKuraIndexDefs), which
// tells its table that the definitions were changed by hand.
#pragma once

#include <cstdint>
#include <functional>

#include "data/framework/TIndexDef.h"

namespace kura {

// The engine's key compression codes 0..3.
enum class TIndexCompression : uint8_t { icNone, icDuplicateByte, icTrailingByte, icFull };

class TKuraIndexDef : public TIndexDef {
 public:
  using TIndexDef::TIndexDef;

  TIndexCompression Compression() const { return FCompression; }
  void SetCompression(TIndexCompression value);
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  void SetNoKeyStatistics(bool value);

  // Set by the owning collection.
  void SetOnChange(std::function<void()> notify) { FOnChange = std::move(notify); }

 protected:
  void Changed() override;

 private:
  TIndexCompression FCompression = TIndexCompression::icNone;
  bool FNoKeyStatistics = false;
  std::function<void()> FOnChange;
};

}  // namespace kura
