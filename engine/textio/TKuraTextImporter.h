// TKuraTextImporter: appends the records of a delimited text file to a
// record sink.
//
// Reading: the file (opened read-only and exclusively) is read in portions
// of 65,536 bytes. Each portion is parsed up to its last complete line; the
// open line moves to the front and is parsed again with the next portion
// behind it. A line may be longer than a portion (a quoted text with line
// breaks, a blob): the buffer grows for it, up to the options'
// MaxLineBytes; a longer line is "Invalid expression ...".
//
// Columns: with the headers flag the first line names them (fields of the
// table, any case; an unknown name is 9985; an empty name skips that
// column); otherwise the field list given (an entry with an empty name
// skips its column; an empty list is "No fields specified").
//
// Lines: values go to the current column, the delimiter moves to the next;
// a missing value leaves the field as InitRecord set it. At the line end a
// line that held a delimiter or a value is appended, an empty line is
// skipped. CR must be followed by LF; a line ending in LF alone also ends a
// line (files written on other systems). The end of the file appends a
// pending last line. Blob fields take their whole value (a memo its text,
// other blobs hexadecimal digits), handed to the sink with the record.
//
// Errors (11309, with the line and column): "Invalid number of fields",
// "Invalid expression <text> found" (also for text that is not UTF-8),
// "'<text>' is not a valid date" (time, date and time), the expected-token
// errors. A line is appended only when all of it was read and converted:
// the records before a failing line stay, nothing of that line is written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/file/TKuraEngineFile.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/textio/IKuraRecordSink.h"
#include "engine/textio/TKuraImportParser.h"
#include "engine/textio/TKuraTextProgress.h"
#include "engine/textio/TKuraTextConverter.h"
#include "engine/textio/TKuraTextOptions.h"

namespace kura {

class TKuraTextImporter {
 public:
  static constexpr size_t PortionSize = 65536;
  static constexpr size_t MaxValueChars = 512;

  explicit TKuraTextImporter(IKuraRecordSink& sink,
                             TKuraFileRegistry& registry = KuraFileRegistry())
      : FSink(sink), FRegistry(registry) {}

  // The number of records appended.
  int64_t ImportTable(const std::string& fileName, const TKuraTextOptions& options,
                      const std::vector<TKuraFieldDefinition>& fields);

 private:
  struct TState {
    std::vector<size_t> Columns;  // field positions, 0 = skip
    std::vector<uint8_t> Record;
    size_t Column = 0;
    bool HeaderLine = false;
    bool Named = false;
    bool HasContent = false;
    int64_t Appended = 0;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> Blobs;  // field position, contents
  };
  // Where the last complete line of a portion ended.
  struct TLinesDone {
    size_t Bytes = 0;
    int32_t NextLine = 1;
  };

  size_t FindField(const std::string& name) const;
  void ReadPortions(TKuraEngineFile& file, TKuraImportParser& parser,
                    const TKuraTextConverter& converter, TState& state,
                    TKuraTextProgress& progress, size_t maxLineBytes);
  // True at the end of the last portion, false when more text is needed.
  bool ParsePortion(TKuraImportParser& parser, const TKuraTextConverter& converter, TState& state,
                    TLinesDone& done);
  void Value(TKuraImportParser& parser, const TKuraTextConverter& converter, TState& state);
  void BlobValue(TKuraImportParser& parser, const TKuraFieldDefinition& field, size_t pos,
                 TState& state);
  void ResetLine(TState& state);
  void HeaderValue(TKuraImportParser& parser, TState& state);
  void Delimiter(TState& state);
  void EndLine(TKuraImportParser& parser, TState& state);

  IKuraRecordSink& FSink;
  TKuraFileRegistry& FRegistry;
};

}  // namespace kura
