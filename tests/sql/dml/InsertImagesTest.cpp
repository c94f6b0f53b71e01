// INSERT ... SELECT of plain columns copies the query's staged record
// images into the target; it must leave the target exactly as storing the
// rows as values does: the same slots byte for byte (prefix, hash, fields),
// the same rows affected, the same errors with the same rows kept, the same
// progress and abort. The value path is reached by the same statement with
// DISTINCT (its rows are always lists of values; the source rows differ in
// k, so DISTINCT keeps them all, in the same order).
#include <algorithm>
#include <functional>

#include "engine/cursor/EKuraAbort.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/TKuraBcd.h"
#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

using TSlots = std::vector<std::vector<uint8_t>>;

constexpr const char* kSourceColumns =
    "(k INTEGER, s VARCHAR(8), c CHAR(4), n SMALLINT, w WORD, g LARGEINT, f FLOAT, m MONEY, "
    "d DECIMAL(10,2), b BOOLEAN, dt DATE, tm TIME, ts TIMESTAMP, by BYTES(3), vb VARBYTES(5), "
    "gu GUID, wc WIDECHAR(4), PRIMARY KEY (k))";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class InsertImagesTest : public DmlFixture, public ::testing::Test {
 protected:
  // src: every plain type; every fifth row NULL but for k, empty and
  // space-only strings, trailing spaces, and one string with bytes after
  // its end (no statement writes those; a copy must not carry them on).
  InsertImagesTest() {
    Sql(std::string("CREATE TABLE src ") + kSourceColumns);
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t k = 1; k <= 12; ++k) rows.push_back(SourceRow(k));
    TOpen open(Database, "src");
    TKuraDataFile& data = open->DataFile();
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<uint8_t> record = data.CreateRecord();
      for (size_t pos = 1; pos <= rows[i].size(); ++pos)
        data.Fields().PutField(record, pos, rows[i][pos - 1]);
      if (i == 0) {  // s = "x", then NULs and "ZZ"
        uint8_t* s = record.data() + data.Fields().Field(2).Offset;
        s[4] = 'Z';
        s[5] = 'Z';
      }
      data.InsertRecord(record);
    }
    TKuraIndexRebuilder(*open).Rebuild();
    open->FlushBuffers(true, false);
  }

  static std::vector<TKuraValue> SourceRow(int32_t k) {
    if (k % 5 == 0) {
      std::vector<TKuraValue> row{TKuraValue::Integer(k)};
      row.resize(17, TKuraValue::Null());
      return row;
    }
    const std::string strings[] = {"ab", "x  ", "", "   ", "Abcdefgh", "eight ch", "z"};
    return {TKuraValue::Integer(k),
            TKuraValue::String(strings[k % 7]),
            TKuraValue::String(k % 2 ? "p  " : "qrst"),
            TKuraValue::SmallInt(int16_t(k % 4 - 2)),
            TKuraValue::Word(uint16_t(60000 + k)),
            TKuraValue::LargeInt(int64_t(k % 3) << 40),
            TKuraValue::Float(k * 0.25 - 1),
            TKuraValue::Float(k * 1.5, sbMoney),
            TKuraValue::Bcd(TKuraBcd::FromInt(k * 1234 - 5000, 2)),
            TKuraValue::Boolean(k % 3 == 0),
            TKuraValue::Date(730000 + k),
            TKuraValue::Time(k * 3600000),
            TKuraValue::Timestamp(6.3e13 + k * 1000.0),
            TKuraValue::Binary(std::string{'b', '\0', char('0' + k % 10)}, dtBytes),
            TKuraValue::Binary(std::string{'\2', '\0', 'v', char('0' + k % 10)}, dtVarBytes),
            TKuraValue::String("{01234567-89AB-CDEF-0123-4567890ABC" + std::to_string(10 + k) + "}",
                               sbGuid),
            TKuraValue::String(k % 2 ? "wi " : "de", sbWideChar)};
  }

  // Every slot of a table's data file as it lies on disk (deleted ones too).
  TSlots Slots(const std::string& table) {
    TOpen open(Database, table);
    TKuraDataFile& data = open->DataFile();
    TSlots slots;
    for (uint32_t n = 1; n <= data.PhysicalRecordsUsed(); ++n) {
      std::vector<uint8_t> slot(data.RecordSize());
      data.ReadRecord(n, slot);
      slots.push_back(std::move(slot));
    }
    return slots;
  }

  // Two new tables of the definition `table` ("%t" for the name): Img
  // for the statements as written, Val for them with DISTINCT.
  void Tables(const std::string& table) {
    const std::string n = std::to_string(++FTables);
    Img = "img" + n;
    Val = "val" + n;
    Sql("CREATE TABLE " + Replace(table, "%t", Img));
    Sql("CREATE TABLE " + Replace(table, "%t", Val));
  }
  // `sql` for Img (values: for Val): "%t" the table, "%d" where DISTINCT
  // goes.
  std::string Statement(const std::string& sql, bool values) const {
    return Replace(Replace(sql, "%t", values ? Val : Img), "%d", values ? "DISTINCT " : "");
  }

  std::string Img;
  std::string Val;

 private:
  int FTables = 0;
};

TEST_F(InsertImagesTest, CopiedRowsAreTheStoredRowsByteForByte) {
  const std::string all = std::string("%t ") + kSourceColumns;
  struct TCase {
    std::string Table;
    const char* Sql;
    int64_t Rows;
  } cases[] = {
      {all, "INSERT INTO %t SELECT %d * FROM src", 12},
      {all, "INSERT INTO %t SELECT %d * FROM src WHERE k > 2 ORDER BY s DESC, k TOP 6", 6},
      {all, "INSERT INTO %t SELECT %d * FROM src ORDER BY f DESC COMMIT INTERVAL 5", 12},
      {all, "INSERT INTO %t SELECT %d * FROM src WHERE k <> 2 TOP 4", 4},
      {all, "INSERT INTO %t SELECT %d * FROM src WHERE k > 100", 0},
      // Columns named in another order; the others get their defaults.
      {"%t (id AUTOINC, s VARCHAR(8), k INTEGER, c CHAR(4) DEFAULT 'dd', f FLOAT DEFAULT 2.5, "
       "b BOOLEAN, PRIMARY KEY (id))",
       "INSERT INTO %t (k, b, s) SELECT %d k, b, s FROM src", 12},
      // An integer into an auto-increment column; a memo column left out.
      {"%t (a AUTOINC, k INTEGER, mm MEMO, gu GUID)",
       "INSERT INTO %t (a, gu, k) SELECT %d k, gu, k FROM src WHERE k <> 4", 11},
      // An outer join's missing rows are NULL.
      {"%t (k INTEGER, s VARCHAR(8), n SMALLINT, wc WIDECHAR(4))",
       "INSERT INTO %t SELECT %d a.k, b.s, b.n, b.wc FROM src a LEFT OUTER JOIN src b "
       "ON a.k = b.k + 6",
       12},
      // Stored as values on both sides: another size, case mapping, types.
      {"%t (k INTEGER, s VARCHAR(12), c CHAR(6))", "INSERT INTO %t SELECT %d k, s, c FROM src", 12},
      {"%t (k INTEGER, s VARCHAR(8) CHARCASE UPPER)", "INSERT INTO %t SELECT %d k, s FROM src", 12},
      {"%t (k LARGEINT, n INTEGER, f INTEGER)", "INSERT INTO %t SELECT %d k, n, m FROM src", 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Tables(c.Table);
    EXPECT_EQ(Sql(Statement(c.Sql, false)), c.Rows);
    EXPECT_EQ(Sql(Statement(c.Sql, true)), c.Rows);
    EXPECT_EQ(Rows(Img).size(), size_t(c.Rows));
    EXPECT_EQ(Slots(Img), Slots(Val));
  }
}

// A refusal midway: the same error, the same rows kept (committed ones
// with COMMIT INTERVAL), and in a caller's transaction the same table
// after its rollback.
TEST_F(InsertImagesTest, RefusedRowsEndTheStatementAlike) {
  struct TCase {
    const char* Table;
    const char* Before;  // run into both tables first, or empty
    const char* Sql;
    int32_t Code;
  } cases[] = {
      {"%t (k INTEGER, s VARCHAR(8), PRIMARY KEY (k))", "INSERT INTO %t VALUES (7, 'taken')",
       "INSERT INTO %t SELECT %d k, s FROM src", KURA_KEYVIOL},
      {"%t (k INTEGER, g LARGEINT UNIQUE)", "", "INSERT INTO %t SELECT %d k, g FROM src",
       KURA_KEYVIOL},
      {"%t (k INTEGER, s VARCHAR(8) NOT NULL)", "", "INSERT INTO %t SELECT %d k, s FROM src",
       KURA_REQDERR},
      {"%t (k INTEGER, n SMALLINT MAX 0)", "", "INSERT INTO %t SELECT %d k, n FROM src",
       KURA_MAXVALERR},
      {"%t (k INTEGER, w WORD MIN 60003)", "", "INSERT INTO %t SELECT %d k, w FROM src",
       KURA_MINVALERR},
      // Text longer than the column is refused, never cut ("Abcdefgh" at k = 4).
      {"%t (k INTEGER, s VARCHAR(3))", "", "INSERT INTO %t SELECT %d k, s FROM src", KURA_SQLEXEC},
  };
  for (const TCase& c : cases) {
    for (const char* tail : {"", " COMMIT INTERVAL 2", " ORDER BY k DESC COMMIT INTERVAL 3"}) {
      for (const bool caller : {true}) {
        const std::string sql = std::string(c.Sql) + tail;
        SCOPED_TRACE(sql + (caller ? " in a transaction" : ""));
        Tables(c.Table);
        if (*c.Before) {
          Sql(Statement(c.Before, false));
          Sql(Statement(c.Before, true));
        }
        TSqlError errors[2];
        for (const bool values : {false, true}) {
          if (caller) Database.StartTransaction({values ? Val : Img});
          errors[values] = Error(Statement(sql, values));
          if (caller) Database.RollbackTransaction();
          errors[values].Message = Replace(errors[values].Message, values ? Val : Img, "%t");
        }
        EXPECT_EQ(errors[0].Code, c.Code) << errors[0].Message;
        EXPECT_EQ(errors[1].Code, c.Code) << errors[1].Message;
        EXPECT_EQ(errors[0].Message, errors[1].Message);
        EXPECT_EQ(Slots(Img), Slots(Val));
      }
    }
  }
}

TEST_F(InsertImagesTest, AbortThroughProgressKeepsTheSameRows) {
  Tables(std::string("%t ") + kSourceColumns);
  std::vector<int> reported[2];
  int64_t affected[2] = {};
  for (const bool values : {false, true}) {
    TDmlRun run;
    run.Events.OnProgress = [&](int percent) {
      reported[values].push_back(percent);
      if (percent >= 50) throw EKuraAbort();
    };
    affected[values] =
        Sql(Statement("INSERT INTO %t SELECT %d * FROM src COMMIT INTERVAL 4", values), run);
  }
  EXPECT_EQ(affected[0], 4);
  EXPECT_EQ(affected[0], affected[1]);
  EXPECT_EQ(reported[0], reported[1]);
  EXPECT_EQ(Count(Img), 4);
  EXPECT_EQ(Slots(Img), Slots(Val));
}

}  // namespace
}  // namespace kura::test
