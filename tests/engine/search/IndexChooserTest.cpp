// Which index serves a list of fields: locate's first match in position
// order, and the smallest index starting with one field.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/search/TKuraIndexChooser.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {
namespace {

// Builds a definition named "F" plus its number; all other members keep their defaults.
TKuraFieldDefinition Field(int16_t number, uint8_t type, uint16_t dataSize) {
  TKuraFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = "F" + std::to_string(number);
  field.DataType = type;
  field.DataSize = dataSize;
  return field;
}

// The descending flag applies both to the index as a whole and to each key field; the case flag
// applies to the whole index.
TKuraIndexDefinition Index(std::vector<int16_t> fields, bool caseInsensitive = false,
                           bool descending = false) {
  TKuraIndexDefinition index;
  index.KeyFieldCount = uint8_t(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    index.KeyFields[i] = fields[i];
    index.KeyDescendingFields[i] = descending;
  }
  index.KeyCaseInsensitive = caseInsensitive;
  index.KeyDescending = descending;
  return index;
}

constexpr int16_t kNum = 1;
constexpr int16_t kName = 2;
constexpr int16_t kDay = 3;
constexpr int16_t kCode = 4;  // a long string

class IndexChooserTest : public ::testing::Test {
 protected:
  // The Name field is 21 bytes and Code is 41 bytes; their sizes set the index key sizes that
  // IndexForField compares.
  std::vector<TKuraFieldDefinition> Fields{Field(kNum, dtInteger, 4), Field(kName, dtString, 21),
                                           Field(kDay, dtDate, 4), Field(kCode, dtString, 41)};
  // Vector position is the index number the chooser returns. Locate takes the first match by
  // position, so index 1 comes before index 3 for a plain Name lookup.
  std::vector<TKuraIndexDefinition> Indexes{
      Index({kNum}),               // 0 primary
      Index({kName, kNum}),        // 1 case-sensitive, two fields
      Index({kName}, true),        // 2 case-insensitive
      Index({kName}),              // 3 case-sensitive, smaller than 1
      Index({kDay}, false, true),  // 4 descending
      Index({kDay}),               // 5
      Index({kCode}, true),        // 6
  };
  TKuraIndexChooser Chooser{Indexes, Fields};
};

TEST_F(IndexChooserTest, LocateTakesTheFirstIndexWhoseLeadingFieldsMatch) {
  struct TCase {
    std::vector<int16_t> Fields;
    bool CaseInsensitive;
    bool MatchDescending;
    std::optional<size_t> Expected;
  };
  // With MatchDescending set, the index's direction must equal the candidate's ascending one, so 5
  // is chosen instead of 4. Code has only a case-insensitive index, and an empty field list
  // matches nothing.
  const TCase cases[] = {
      {{kNum}, false, false, 0},
      {{kNum}, true, false, 0},  // case matters only for strings
      {{kName}, false, false, 1},
      {{kName}, true, false, 2},
      {{kName, kNum}, false, false, 1},
      {{kName, kNum}, true, false, std::nullopt},
      {{kNum, kName}, false, false, std::nullopt},  // order counts
      {{kDay}, false, false, 4},                    // descending does not matter to locate
      {{kDay}, false, true, 5},
      {{kCode}, false, false, std::nullopt},
      {{}, false, false, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Fields) + (c.CaseInsensitive ? " ci" : "") +
                 (c.MatchDescending ? " desc" : ""));
    EXPECT_EQ(Chooser.IndexAvailableForFields(c.Fields, c.CaseInsensitive, c.MatchDescending),
              c.Expected);
  }
}

TEST_F(IndexChooserTest, WholeMatchNeedsEqualFieldCounts) {
  // A one-field candidate matches the two-field index 1 only when the third argument allows a
  // leading-part match; index 3 has exactly one field and matches whole.
  const TKuraIndexDefinition candidate =
      TKuraIndexChooser::Candidate(std::vector<int16_t>{kName}, false);
  EXPECT_TRUE(Chooser.CompareIndexDefinitions(candidate, Indexes[1], true, false));
  EXPECT_FALSE(Chooser.CompareIndexDefinitions(candidate, Indexes[1], false, false));
  EXPECT_TRUE(Chooser.CompareIndexDefinitions(candidate, Indexes[3], false, false));
}

// The third argument accepts either case setting; with it, Code finds its case-insensitive index
// 6, which a case-sensitive request cannot use.
TEST_F(IndexChooserTest, SmallestIndexStartingWithAFieldWinsEarliestOnATie) {
  EXPECT_EQ(Chooser.IndexForField(kName, false, false), 3u);  // not 1: bigger key
  EXPECT_EQ(Chooser.IndexForField(kName, true, false), 2u);
  EXPECT_EQ(Chooser.IndexForField(kName, true, true), 2u);  // any: 2 and 3 tie, 2 first
  EXPECT_EQ(Chooser.IndexForField(kDay, true, false), 4u);  // not a string: case ignored
  EXPECT_EQ(Chooser.IndexForField(kCode, false, false), std::nullopt);
  EXPECT_EQ(Chooser.IndexForField(kCode, false, true), 6u);
}

TEST_F(IndexChooserTest, LocateUsesAnIndexOnlyWithoutARangeElsewhere) {
  // The second argument flags a range. Without one, index 2 qualifies; with one, it qualifies only
  // when the third argument is also 2.
  EXPECT_TRUE(TKuraIndexChooser::UsableForLocate(2, false, 0));
  EXPECT_TRUE(TKuraIndexChooser::UsableForLocate(2, true, 2));
  EXPECT_FALSE(TKuraIndexChooser::UsableForLocate(2, true, 0));
}

}  // namespace
}  // namespace kura
