// TKuraTextExporter: writes the records of a record source to a delimited
// text file, one line per record:
//
//   [field names, as they are, separated by the delimiter, CR LF]  (headers)
//   value text, delimiter, value text, ..., value text, CR LF      (records)
//
// The value texts are TKuraTextConverter's; blob contents are read from
// the source for each record that has them. The file is created exclusively
// (an existing file of that name is replaced); output is collected in a
// 65,536-byte buffer that is written whenever the next piece would take it
// past 65,535 bytes, and at the end.
//
// Errors (11310 for the source's table): an empty field list ("No fields
// specified for export data"); a value without text ("Error exporting data
// value", naming the field). A field the table lacks is 9985. A failed
// export leaves the part of the file written so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file/TKuraFileRegistry.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/textio/IKuraRecordSource.h"
#include "engine/textio/TKuraTextConverter.h"
#include "engine/textio/TKuraTextOptions.h"

namespace kura {

class TKuraTextExporter {
 public:
  explicit TKuraTextExporter(IKuraRecordSource& source,
                             TKuraFileRegistry& registry = KuraFileRegistry())
      : FSource(source), FRegistry(registry) {}

  // The number of record lines written.
  int64_t ExportTable(const std::string& fileName, const TKuraTextOptions& options,
                      const std::vector<TKuraFieldDefinition>& fields);

 private:
  std::vector<size_t> FieldPositions(const std::vector<TKuraFieldDefinition>& fields) const;
  std::string ValueText(const TKuraTextConverter& converter, std::vector<uint8_t>& record,
                        uint32_t recordNumber, size_t pos);
  [[noreturn]] void Raise(const std::string& message, const std::string& fieldName = {}) const;

  IKuraRecordSource& FSource;
  TKuraFileRegistry& FRegistry;
};

}  // namespace kura
