/*
 * Checks that KuraDataSize turns each type, subtype and declared length into the field's value
 * size, with 0 for a rejected definition. It also checks that KuraTypeName gives the names used in
 * messages.
 */
#include "engine/types/KuraDataTypes.h"

#include <gtest/gtest.h>

namespace kura {
namespace {

struct SizeCase {
  uint8_t DataType;
  uint8_t SubType;
  uint16_t Length;
  uint16_t DataSize;  // 0 = the definition is invalid
};

TEST(KuraDataTypes, DataSizeFollowsTypeAndLength) {
  // Strings take Length+1 bytes up to 512, wide strings 2*Length+1 up to 256 (so 257 is refused),
  // and bytes take exactly Length. Fixed-size types need length 0, a subtype must fit its type,
  // and code 13 and dtUnknown give 0.
  const SizeCase cases[] = {
      {dtString, sbNone, 10, 11},
      {dtString, sbFixedChar, 512, 513},
      {dtString, sbWideChar, 256, 513},
      {dtString, sbWideChar, 257, 0},
      {dtString, sbGuid, 38, 39},
      {dtString, sbNone, 0, 0},
      {dtString, sbNone, 513, 0},
      {dtDate, sbNone, 0, 4},
      {dtBlob, sbMemo, 0, 8},
      {dtBlob, sbGraphic, 0, 8},
      {dtBoolean, sbNone, 0, 2},
      {dtSmallInt, sbNone, 0, 2},
      {dtInteger, sbAutoInc, 0, 4},
      {dtFloat, sbMoney, 0, 8},
      {dtBCD, sbNone, 0, 34},
      {dtBytes, sbNone, 512, 512},
      {dtBytes, sbRecordHash, 16, 16},
      {dtTime, sbNone, 0, 4},
      {dtTimestamp, sbNone, 0, 8},
      {dtWord, sbNone, 0, 2},
      {dtVarBytes, sbNone, 1, 1},
      {dtLargeInt, sbNone, 0, 8},
      {dtDate, sbNone, 4, 0},
      {dtInteger, sbMemo, 0, 0},
      {13, sbNone, 0, 0},
      {dtUnknown, sbNone, 0, 0},
  };
  for (const SizeCase& c : cases) {
    // The trace prints type, subtype and length as numbers, so a failing row can be found in the
    // table.
    SCOPED_TRACE(testing::Message()
                 << int(c.DataType) << "/" << int(c.SubType) << " len " << c.Length);
    EXPECT_EQ(KuraDataSize(c.DataType, c.SubType, c.Length), c.DataSize);
  }
}

TEST(KuraDataTypes, NamesUsedInMessages) {
  EXPECT_EQ(KuraTypeName(dtString, sbFixedChar), "FixedChar");
  EXPECT_EQ(KuraTypeName(dtInteger, sbAutoInc), "AutoInc");
  EXPECT_EQ(KuraTypeName(dtFloat, sbMoney), "Currency");
  EXPECT_EQ(KuraTypeName(dtBlob, sbNone), "BLOB");
  EXPECT_EQ(KuraTypeName(dtUnknown, sbNone), "NULL");
}

}  // namespace
}  // namespace kura
