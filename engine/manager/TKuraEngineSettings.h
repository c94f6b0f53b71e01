// TKuraEngineSettings: the engine component's settings with their defaults
// and the rules applied when one is set (TKuraEngineInstance checks that
// the engine is inactive first).
//
//   | setting                        | default      | rule on setting              |
//   |--------------------------------|--------------|------------------------------|
//   | EngineVersion                  | 4.50 Build 5 | setting it does nothing      |
//   | EngineSignature                | KURA_SIG     |                              |
//   | LockFileName                   | kura.lck     |                              |
//   | MaxTableDataBufferSize/Count   | 32768 / 8192 | below 8192 / 16 -> 8192 / 16 |
//   | MaxTableIndexBufferSize/Count  | 65536 / 8192 | below 32768 / 8 -> those     |
//   | MaxTableBlobBufferSize/Count   | 32768 / 8192 | below 8192 / 32 -> those     |
//   | the twelve table extensions    | see below    | "." put in front if missing  |
//   | TableFilterIndexThreshhold     | 1 (percent)  | above 100: ignored           |
//   | Table*LockTimeout (seconds)    | 90           |                              |
//   | TableMaxReadLockCount          | 100          | 0: ignored                   |
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/manager/TKuraFunction.h"
#include "engine/table/TKuraBufferSettings.h"
#include "engine/table/TKuraTableExtensions.h"

namespace kura {

enum class TKuraEngineType { etClient, etServer };

struct TKuraEngineSettings {
  std::string EngineVersion = "4.50 Build 5";
  TKuraEngineType EngineType = TKuraEngineType::etClient;
  std::string EngineSignature = "KURA_SIG";
  std::vector<TKuraFunction> Functions;
  bool FilterRecordCounts = true;
  std::string LockFileName = "kura.lck";
  TKuraBufferSettings Buffers;
  bool StoreActive = true;
  TKuraTableExtensions Extensions;
  bool CreateTempTablesInDatabase = false;
  uint8_t TableFilterIndexThreshhold = 1;
  uint16_t TableReadLockTimeout = 90;
  uint16_t TableWriteLockTimeout = 90;
  uint16_t TableTransLockTimeout = 90;
  uint16_t TableMaxReadLockCount = 100;

  static constexpr uint64_t MinDataBufferSize = 8192;
  static constexpr uint32_t MinDataBufferCount = 16;
  static constexpr uint64_t MinIndexBufferSize = 32768;
  static constexpr uint32_t MinIndexBufferCount = 8;
  static constexpr uint64_t MinBlobBufferSize = 8192;
  static constexpr uint32_t MinBlobBufferCount = 32;

  // "." + value unless it already starts with ".".
  static std::string NormalExtension(const std::string& value);
};

}  // namespace kura
