// Byte layouts of the headers and definitions: every member at its offset,
// text widths refused or shortened at character boundaries, malformed
// length bytes refused on reading.
#include <gtest/gtest.h>

#include <iterator>

#include "tests/support/EngineErrorCode.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/format/KuraFormatBytes.h"
#include "engine/format/TKuraBlobHeader.h"
#include "engine/format/TKuraDataHeader.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "engine/format/TKuraIndexHeader.h"

namespace kura {
namespace {

// Fixed-size byte blocks shaped like the engine's slots: 512 bytes for file headers, 768 for field
// and index definitions, and 8 for the bounds test.
template <size_t N>
using TBytes = std::array<uint8_t, N>;

using test::CodeOf;

// Each member gets a distinct value, so a shifted offset shows up. Multi-byte values such as
// 0x01020304 and 0xFFF8 also show the byte order, and 1024 and 256 fill the high byte of their
// 16-bit slots.
TEST(DataHeaderLayout, MembersAtTheirOffsets) {
  TKuraDataHeader h;
  h.UpdateStamp = -2;
  h.VersionNum = 6;
  h.FileSignature.fill(0xAB);
  h.NextFreeRecord = 0x01020304;
  h.NextEndingRecord = 7;
  h.LastRecordID = 8;
  h.LastAutoIncID = 9;
  h.RecordCount = 10;
  h.RecordLength = 0xFFF8;
  h.FieldCount = 1024;
  h.BlobFieldCount = 256;
  h.BlobBlockSize = 65536;
  h.LastBlobSignature = 11;
  h.IndexPageSize = 16384;
  h.LastUpdated = -1.5;
  h.Description = "abc";
  h.Encrypted = true;
  h.Digest.fill(0xCD);
  h.LocaleID = 1041;
  h.UserMajorVersion = 3;
  h.UserMinorVersion = 4;
  h.IsDirty = true;
  TBytes<512> b;
  h.Encode(b);
  EXPECT_EQ(KuraGetI32(b, 0), -2);
  // No member assigned above covers bytes 4 to 7, and they come out zero.
  EXPECT_EQ(KuraGetU32(b, 4), 0u);
  EXPECT_EQ(b[8], 6);
  // FileSignature takes the 16 bytes from 9 to 24, so NextFreeRecord starts at 25.
  EXPECT_EQ(b[9], 0xAB);
  EXPECT_EQ(b[24], 0xAB);
  EXPECT_EQ(KuraGetU32(b, 25), 0x01020304u);
  EXPECT_EQ(b[25], 0x04);  // little-endian
  EXPECT_EQ(KuraGetI32(b, 29), 7);
  EXPECT_EQ(KuraGetI32(b, 33), 8);
  EXPECT_EQ(KuraGetI32(b, 37), 9);
  EXPECT_EQ(KuraGetI32(b, 41), 10);
  EXPECT_EQ(KuraGetU16(b, 45), 0xFFF8);
  EXPECT_EQ(KuraGetU16(b, 47), 1024);
  EXPECT_EQ(KuraGetU16(b, 49), 256);
  EXPECT_EQ(KuraGetI32(b, 51), 65536);
  EXPECT_EQ(KuraGetI32(b, 55), 11);
  EXPECT_EQ(KuraGetI32(b, 59), 16384);
  EXPECT_EQ(KuraGetF64(b, 63), -1.5);
  // Description is a length byte at 71 followed by a 100-byte text area from 72 to 171, which puts
  // Encrypted at 172.
  EXPECT_EQ(b[71], 3);
  EXPECT_EQ(b[72], 'a');
  EXPECT_EQ(b[172], 1);
  // The 16-byte digest runs from 173 to 188.
  EXPECT_EQ(b[173], 0xCD);
  EXPECT_EQ(b[188], 0xCD);
  EXPECT_EQ(KuraGetU32(b, 189), 1041u);
  EXPECT_EQ(KuraGetU16(b, 193), 3);
  EXPECT_EQ(KuraGetU16(b, 195), 4);
  EXPECT_EQ(b[197], 1);
  // Everything from 198 to the end of the 512-byte block is expected to be zero.
  for (size_t i = 198; i < 512; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;

  TKuraDataHeader back;
  ASSERT_TRUE(back.Decode(b));
  EXPECT_FALSE(back.IsDirty);  // ignored when read
  // Decode leaves IsDirty false, so it is set again to make the second encoding comparable byte
  // for byte with the first.
  back.IsDirty = true;
  TBytes<512> again;
  back.Encode(again);
  EXPECT_EQ(again, b);
}

TEST(DataHeaderLayout, DescriptionShortenedAtACharacterBoundary) {
  TKuraDataHeader h;
  // 33 three-byte characters and one more byte: 100 bytes fit only 33
  // whole characters (99 bytes) plus the ASCII byte; with the ASCII byte
  // first, the 34th character would be cut in the middle and is dropped.
  h.Description = "x";
  for (int i = 0; i < 34; ++i) h.Description += "\xE6\x97\xA5";
  TBytes<512> b;
  h.Encode(b);
  // "x" plus 33 whole characters is exactly 1 + 99 = 100 bytes, so the length byte records the
  // full capacity.
  EXPECT_EQ(b[71], 100);
  TKuraDataHeader back;
  ASSERT_TRUE(back.Decode(b));
  EXPECT_EQ(back.Description.size(), 100u);
  EXPECT_EQ(back.Description, h.Description.substr(0, 100));
  // This time the text starts with three ASCII bytes. "x", two spaces and 33 characters make 102
  // bytes. A cut at 100 would split the 33rd character, so the text stops after 32 whole
  // characters, at 3 + 96 = 99 bytes.
  h.Description = "x" + std::string(2, ' ');
  for (int i = 0; i < 33; ++i) h.Description += "\xE6\x97\xA5";  // 102 bytes
  h.Encode(b);
  ASSERT_TRUE(back.Decode(b));
  EXPECT_EQ(back.Description.size(), 99u);  // never ends inside a character
}

TEST(DataHeaderLayout, DescriptionLengthByteOutOfRangeIsRefused) {
  TBytes<512> b{};
  // A length of 101 exceeds the 100-byte text area, so Decode reports failure instead of reading
  // past it.
  b[71] = 101;
  TKuraDataHeader h;
  EXPECT_FALSE(h.Decode(b));
}

// Both root page arrays hold 32 four-byte entries: RootPages from 34 to 161 and DataRootPages from
// 162 to 289. Entries 0 and 31 check both ends.
TEST(IndexAndBlobHeaderLayout, MembersAtTheirOffsets) {
  TKuraIndexHeader ih;
  ih.UpdateStamp = 5;
  ih.VersionNum = 6;
  ih.NextFreePage = 3;
  ih.NextEndingPage = 9;
  ih.IndexCount = 30;
  ih.RootPages[0] = 1;
  ih.RootPages[31] = 2;
  ih.DataRootPages[31] = 4;
  TBytes<512> b;
  ih.Encode(b);
  EXPECT_EQ(KuraGetI32(b, 25), 3);
  EXPECT_EQ(KuraGetI32(b, 29), 9);
  // IndexCount is a single byte right after NextEndingPage.
  EXPECT_EQ(b[33], 30);
  EXPECT_EQ(KuraGetI32(b, 34), 1);
  EXPECT_EQ(KuraGetI32(b, 34 + 31 * 4), 2);
  EXPECT_EQ(KuraGetI32(b, 162 + 31 * 4), 4);
  TKuraIndexHeader back;
  back.Decode(b);
  EXPECT_EQ(back.RootPages, ih.RootPages);
  EXPECT_EQ(back.DataRootPages, ih.DataRootPages);

  TKuraBlobHeader bh;
  bh.VersionNum = 6;
  bh.NextFreeBlock = 12;
  bh.NextEndingBlock = 13;
  bh.IsDirty = true;
  // b still holds the index header's root pages. The zero check from 34 on shows that the blob
  // Encode rewrites the whole block, not only its own members.
  bh.Encode(b);
  EXPECT_EQ(b[8], 6);
  EXPECT_EQ(KuraGetI32(b, 25), 12);
  EXPECT_EQ(KuraGetI32(b, 29), 13);
  // The blob header stores IsDirty at 33 when encoding.
  EXPECT_EQ(b[33], 1);
  for (size_t i = 34; i < 512; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

// Sets every stored member to a distinct non-zero value, so layout and round-trip checks can tell
// each member's offset apart.
TKuraFieldDefinition FullField() {
  TKuraFieldDefinition f;
  f.FieldNum = 3;
  f.FieldName = "Kingaku";
  f.Description = "amount";
  f.DataType = 8;
  f.Decimals = 2;
  f.DataSize = 34;
  f.DataDecimals = 2;
  f.Offset = 0x1234;
  f.Required = true;
  f.CharCase = 2;
  f.Minimum = "0";
  f.Maximum = "1000";
  f.Default = "5.5";
  f.Compression = 9;
  f.Hidden = true;
  f.ExpressionField = true;  // never stored
  f.FieldOrigin = "t.f";
  return f;
}

TEST(FieldDefinitionLayout, MembersAtTheirOffsetsAndZerosElsewhere) {
  TBytes<768> b;
  // Prefilling with 0xEE shows which bytes Encode writes, including the zeros it must put into
  // unused space.
  b.fill(0xEE);
  FullField().Encode(b, "t");
  EXPECT_EQ(KuraGetU16(b, 0), 3);
  // Each text is a length byte followed by its capacity. The name has 60 bytes (3 to 62) and the
  // description 100 (64 to 163). Minimum, Maximum and Default each have 100 bytes after their
  // length bytes at 176, 277 and 378.
  EXPECT_EQ(b[2], 7);
  EXPECT_EQ(b[3], 'K');
  EXPECT_EQ(b[63], 6);
  EXPECT_EQ(b[164], 8);
  EXPECT_EQ(b[168], 2);
  EXPECT_EQ(KuraGetU16(b, 169), 34);
  EXPECT_EQ(b[171], 2);
  EXPECT_EQ(KuraGetU16(b, 172), 0x1234);
  EXPECT_EQ(b[174], 1);
  EXPECT_EQ(b[175], 2);
  EXPECT_EQ(b[176], 1);
  EXPECT_EQ(b[277], 4);
  EXPECT_EQ(b[378], 3);
  EXPECT_EQ(b[479], 9);
  // Hidden sits at 485. Both the bytes between Compression at 479 and Hidden, and every byte after
  // it, must be zero.
  EXPECT_EQ(b[485], 1);
  for (size_t i = 480; i < 768; ++i) {
    if (i != 485) {
      ASSERT_EQ(b[i], 0) << "byte " << i;
    }
  }
  TKuraFieldDefinition back;
  ASSERT_TRUE(back.Decode(b));
  EXPECT_EQ(back.Default, "5.5");
  // ExpressionField is not part of the layout, so it reads back false even though FullField set
  // it.
  EXPECT_FALSE(back.ExpressionField);
  TBytes<768> again;
  back.Encode(again, "t");
  EXPECT_EQ(again, b);
}

TEST(FieldDefinitionLayout, TextThatDoesNotFitIsRefusedNotCut) {
  // 57 ASCII bytes plus one three-byte character fill the 60-byte name exactly, without splitting
  // a character.
  std::string sixtyBytes(57, 'a');
  sixtyBytes += "\xE6\x97\xA5";  // 60 bytes, the last a whole character
  struct TCase {
    const char* What;
    std::function<void(TKuraFieldDefinition&)> Change;
    uint16_t Code;
  };
  // 58 'a' bytes plus a three-byte character make 61 bytes. Unlike the data header description, an
  // oversized field text is refused rather than shortened. Each member has its own error code: an
  // overlong description gives KURA_INVALIDFLDTYPE and an overlong minimum gives
  // KURA_INVALIDVCHKSTRUCT.
  const TCase cases[] = {
      {"name of 60 bytes", [&](auto& f) { f.FieldName = sixtyBytes; }, 0},
      {"name of 61 bytes", [&](auto& f) { f.FieldName = sixtyBytes + "b"; }, KURA_INVALIDFIELDNAME},
      {"name ending in a cut character",
       [&](auto& f) { f.FieldName = std::string(58, 'a') + "\xE6\x97\xA5"; },
       KURA_INVALIDFIELDNAME},
      {"description of 101 bytes", [](auto& f) { f.Description = std::string(101, 'd'); },
       KURA_INVALIDFLDTYPE},
      {"minimum of 101 bytes", [](auto& f) { f.Minimum = std::string(101, '1'); },
       KURA_INVALIDVCHKSTRUCT},
      {"default of 100 bytes", [](auto& f) { f.Default = std::string(100, '1'); }, 0},
  };
  for (const TCase& c : cases) {
    TKuraFieldDefinition f = FullField();
    c.Change(f);
    TBytes<768> b;
    b.fill(0xEE);
    EXPECT_EQ(CodeOf([&] { f.Encode(b, "t"); }), c.Code) << c.What;
    if (c.Code != 0) {
      // The first byte still holding 0xEE shows that a refused text is caught before Encode writes
      // the start of the block.
      EXPECT_EQ(b[0], 0xEE) << c.What << ": nothing written";
    }
  }
}

TEST(FieldDefinitionLayout, MalformedLengthBytesAreRefused) {
  // These are the five length bytes: name, description, minimum, maximum and default. 200 exceeds
  // both the 60-byte and the 100-byte capacities.
  for (size_t offset : {2, 63, 176, 277, 378}) {
    TBytes<768> b;
    FullField().Encode(b, "t");
    b[offset] = 200;
    TKuraFieldDefinition f;
    EXPECT_FALSE(f.Decode(b)) << "length byte at " << offset;
  }
}

TEST(IndexDefinitionLayout, MembersAtTheirOffsets) {
  TKuraIndexDefinition d;
  d.IndexName = "ByDate";
  d.KeySize = 0x0102;
  d.KeyDescending = true;
  d.KeyCaseInsensitive = true;
  d.KeyUnique = true;
  d.KeyCompressionType = kcTrailByte;
  d.KeyFieldCount = 2;
  d.KeyDescendingFields[1] = true;
  d.KeyFields[0] = -1;
  d.KeyFields[1] = 7;
  d.NoKeyStatistics = true;
  d.IndexChanged = true;  // in memory only
  TBytes<768> b;
  d.Encode(b, "t");
  // The name length byte is at 0 and KeySize is a 16-bit value at 61. KeyDescending,
  // KeyCaseInsensitive and KeyUnique sit at 126 to 128, the compression type at 129 (kcTrailByte
  // stored as 2) and the key field count at 130. Per-field descending flags start at 131, and
  // signed 16-bit key field numbers start at 259.
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(KuraGetU16(b, 61), 0x0102);
  EXPECT_EQ(b[126], 1);
  EXPECT_EQ(b[127], 1);
  EXPECT_EQ(b[128], 1);
  EXPECT_EQ(b[129], 2);
  EXPECT_EQ(b[130], 2);
  EXPECT_EQ(b[131], 0);
  EXPECT_EQ(b[132], 1);
  EXPECT_EQ(KuraGetI16(b, 259), -1);
  EXPECT_EQ(KuraGetI16(b, 261), 7);
  EXPECT_EQ(b[515], 1);
  // IndexChanged is not stored: 516 stays zero and Decode resets the member to false.
  EXPECT_EQ(b[516], 0);
  for (size_t i = 518; i < 768; ++i) ASSERT_EQ(b[i], 0);
  TKuraIndexDefinition back;
  ASSERT_TRUE(back.Decode(b));
  EXPECT_EQ(back.KeyFields, d.KeyFields);
  EXPECT_EQ(back.KeyDescendingFields, d.KeyDescendingFields);
  EXPECT_FALSE(back.IndexChanged);
}

// Every key field slot, the last ones included, with values whose high
// byte matters (negative, 0x7fff, -0x8000): each lies little-endian at
// 259 + 2 * i, each descending flag at 131 + i, and any non-zero flag byte
// reads back as set.
TEST(IndexDefinitionLayout, EveryKeyFieldSlotRoundTrips) {
  TKuraIndexDefinition d;
  const int16_t samples[] = {-2, -1, 0, 1, 0x1234, 0x7fff, -0x8000, 0x0100};
  for (size_t i = 0; i < TKuraIndexDefinition::MaxKeyFields; ++i) {
    // XOR with the slot number makes slots differ even where the eight samples repeat, so a
    // swapped or shifted slot fails. i % 3 spreads set and unset flags over the array.
    d.KeyFields[i] = int16_t(samples[i % std::size(samples)] ^ int16_t(i));
    d.KeyDescendingFields[i] = i % 3 == 0;
  }
  d.KeyFieldCount = uint8_t(TKuraIndexDefinition::MaxKeyFields);
  TBytes<768> b;
  d.Encode(b, "t");
  for (size_t i = 0; i < TKuraIndexDefinition::MaxKeyFields; ++i) {
    ASSERT_EQ(KuraGetI16(b, 259 + 2 * i), d.KeyFields[i]) << i;
    ASSERT_EQ(b[131 + i], d.KeyDescendingFields[i] ? 1 : 0) << i;
  }
  EXPECT_EQ(b[515], 0);  // NoKeyStatistics, right after the last key field, stays unset
  // 131 + 127 is the last descending flag byte.
  b[131 + 127] = 0x80;   // a flag byte other than 1
  TKuraIndexDefinition back;
  ASSERT_TRUE(back.Decode(b));
  EXPECT_EQ(back.KeyFields, d.KeyFields);
  EXPECT_TRUE(back.KeyDescendingFields[127]);
  // 127 % 3 is 1, so the original flag was false. Copying it back lets the whole arrays be
  // compared.
  back.KeyDescendingFields[127] = d.KeyDescendingFields[127];
  EXPECT_EQ(back.KeyDescendingFields, d.KeyDescendingFields);
}

// An unused slot (every byte Decode reads zero; what lies past them never
// counted) decodes to the default definition, whatever the object held
// before; a single non-zero byte anywhere Decode reads, at each member's
// offset, is decoded as that member (it encodes back to the same bytes).
TEST(IndexDefinitionLayout, UnusedSlotsDecodeToTheDefaultAndAnyByteSetIsDecoded) {
  // A tail of 0 leaves the block all zero. 516, 600 and 767 put a byte past the last member Decode
  // reads, and that byte must not change the result.
  for (size_t tail : {size_t(0), size_t(516), size_t(600), size_t(767)}) {
    TBytes<768> b{};
    if (tail != 0) b[tail] = 7;
    // Starting from a non-default definition shows that Decode overwrites every member, not only
    // those whose bytes are non-zero.
    TKuraIndexDefinition d = TKuraIndexDefinition::TextIndex(std::vector<int16_t>{3});
    d.IndexChanged = true;
    ASSERT_TRUE(d.Decode(b)) << tail;
    EXPECT_EQ(d.IndexName, "");
    EXPECT_EQ(d.KeySize, 0);
    EXPECT_FALSE(d.NoKeyStatistics);
    EXPECT_FALSE(d.IndexChanged);
    TBytes<768> out;
    d.Encode(out, "t");
    EXPECT_EQ(out, TBytes<768>{}) << tail;
  }
  // The offsets lie at the edges of members and between them. A byte that Decode skipped or placed
  // elsewhere would not encode back to the same position.
  for (size_t at : {size_t(0), size_t(61), size_t(62), size_t(63), size_t(64), size_t(65),
                    size_t(126), size_t(127), size_t(128), size_t(129), size_t(130), size_t(131),
                    size_t(258), size_t(259), size_t(514), size_t(515)}) {
    TBytes<768> b{};
    b[at] = 1;
    TKuraIndexDefinition d;
    ASSERT_TRUE(d.Decode(b)) << at;
    TBytes<768> out;
    d.Encode(out, "t");
    EXPECT_EQ(out, b) << "byte " << at;
  }
}

TEST(IndexDefinitionLayout, OverlongNameIsRefusedWith10022) {
  TKuraIndexDefinition d;
  // 61 bytes is one over the 60-byte name capacity.
  d.IndexName = std::string(61, 'i');
  TBytes<768> b{};
  EXPECT_EQ(CodeOf([&] { d.Encode(b, "t"); }), KURA_INVALIDINDEXNAME);
}

TEST(FormatBytes, AccessOutsideTheBufferThrows) {
  TBytes<8> b{};
  // Reading 4 bytes at offset 5 of an 8-byte buffer would need bytes 5 to 8. Out-of-range reads
  // and writes throw instead of touching memory past the end.
  EXPECT_THROW(KuraGetLE(b, 5, 4), std::out_of_range);
  EXPECT_THROW(KuraPutLE(b, 9, 1, 0), std::out_of_range);
  EXPECT_THROW(KuraGetShortString(b, 4, 5), std::out_of_range);
  // Offset 4 with width 4 ends exactly at the last byte and is allowed.
  EXPECT_EQ(KuraGetLE(b, 4, 4), 0u);
}

}  // namespace
}  // namespace kura
