// TKuraTableList: the table references of a FROM clause (SELECT) or of the
// tables after an UPDATE/DELETE target, parsed into a row source.
//
//   table-list := table { join | "," table }
//   table      := { "(" } name [[AS] correlation] [EXCLUSIVE]
//   join       := [INNER | LEFT [OUTER] | RIGHT [OUTER]] JOIN table ON condition { ")" }
//
// A bare correlation name is any identifier but the words the caller says
// end a table reference (its clause keywords). FULL joins are refused. A
// table's correlation name defaults to its name without path; two tables
// with one correlation name raise "Duplicate table or table correlation
// name". Opening parentheses are counted in the caller's `openParens` and
// each join may close them; the caller checks that all are closed.
#pragma once

#include <string>
#include <vector>

#include "sql/core/TKuraSqlParser.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {

class TKuraTableList {
 public:
  // `notNames`: the words that are never a bare correlation name;
  // `nameWhat`: what an expected-name error calls a correlation name.
  TKuraTableList(TKuraSqlParser& parser, TKuraRowSource& source, std::vector<const char*> notNames,
                 std::string nameWhat);

  // Joins and ", table" entries until neither follows.
  void ParseRest(int& openParens);
  void ParseTable(TKuraJoinType joinType, int& openParens);

  static std::string BareName(const std::string& tableName);

 private:
  bool ParseJoin(int& openParens);
  std::string ParseCorrelationName();

  TKuraSqlParser& FParser;
  TKuraRowSource& FSource;
  std::vector<const char*> FNotNames;
  std::string FNameWhat;
};

}  // namespace kura
