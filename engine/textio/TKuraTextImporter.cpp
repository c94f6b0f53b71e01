/*
 * Imports a delimited text file into a record sink and appends one record per data line.
 * ImportTable opens the file and builds the column map, either from the options' field list or
 * from the header line. ReadPortions reads the file in portions that grow as needed. ParsePortion
 * turns the tokens into Value, Delimiter and EndLine calls, and EndLine appends each finished
 * record. All per-line state lives in TState: the column map, the current column, the record image
 * being filled, the pending blobs and the appended count. ResetLine returns that state to the
 * start of a line.
 */
#include "engine/textio/TKuraTextImporter.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/textio/TKuraTextProgress.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraUtf8.h"

namespace kura {

// Returns the 1-based sink position of the named field, or 0 when the sink has no such field.
size_t TKuraTextImporter::FindField(const std::string& name) const {
  const TKuraRecordFields& fields = FSink.Fields();
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    if (KuraCompareNames(fields.Field(pos).FieldName, name) == 0) return pos;
  }
  return 0;
}

void TKuraTextImporter::HeaderValue(TKuraImportParser& parser, TState& state) {
  const size_t pos = FindField(parser.TokenText());
  // In the header line, a name the sink lacks raises KURA_OUTOFRANGE with the token's line and
  // column.
  if (pos == 0) {
    KuraRaise(KURA_OUTOFRANGE, {.TableName = FSink.ErrorTableName(),
                                .FieldName = parser.TokenText(),
                                .Line = parser.TokenLine(),
                                .Column = parser.TokenColumn()});
  }
  // Named shows that this column already has a name, so a second value replaces that name instead
  // of adding a column.
  if (state.Named) state.Columns.back() = pos;  // a second value in one column
  if (!state.Named) state.Columns.push_back(pos);
  state.Named = true;
}

void TKuraTextImporter::Value(TKuraImportParser& parser, const TKuraTextConverter& converter,
                              TState& state) {
  state.HasContent = true;
  if (state.HeaderLine) return HeaderValue(parser, state);
  // A data line with more values than mapped columns is an error.
  if (state.Column >= state.Columns.size()) parser.Error("Invalid number of fields");
  const size_t pos = state.Columns[state.Column];
  // Column 0 is unnamed or unknown: its value is read and dropped.
  if (pos == 0) return;
  const std::string& raw = parser.TokenText();
  // Non-blob text is cut to at most MaxValueChars characters, with the byte offset found by
  // KuraUtf8Offset.
  const std::string_view text(raw.data(), KuraUtf8Offset(raw, MaxValueChars));
  const TKuraFieldDefinition& field = FSink.Fields().Field(pos);
  if (KuraIsBlobType(field.DataType)) return BlobValue(parser, field, pos, state);
  TKuraValue value;
  std::string message;
  if (!converter.FromText(field, text, value, message)) {
    // A conversion failure with no message raises the general invalid-expression error for the cut
    // text; otherwise the converter's message is raised.
    if (message.empty()) parser.InvalidExpression(std::string(text));
    parser.Error(message);
  }
  if (value.IsNull) return FSink.Fields().PutNull(state.Record, pos);
  FSink.Fields().PutField(state.Record, pos, value);
}

// Blob contents are kept whole (not cut to MaxValueChars) until the line is
// appended; an empty value leaves the blob NULL.
void TKuraTextImporter::BlobValue(TKuraImportParser& parser, const TKuraFieldDefinition& field,
                                  size_t pos, TState& state) {
  const std::string& text = parser.TokenText();
  std::vector<uint8_t> contents;
  if (!TKuraTextConverter::BlobFromText(field, text, contents)) {
    parser.InvalidExpression(text.substr(0, KuraUtf8Offset(text, MaxValueChars)));
  }
  // A field filled twice in one line keeps only its last contents. The record's blob slot is set
  // NULL, and the contents are held aside and passed to AppendRecord with the line.
  std::erase_if(state.Blobs, [&](const auto& blob) { return blob.first == pos; });
  FSink.Fields().PutNull(state.Record, pos);
  if (!contents.empty()) state.Blobs.emplace_back(pos, std::move(contents));
}

void TKuraTextImporter::Delimiter(TState& state) {
  state.HasContent = true;
  // In the header line, a delimiter with no name before it maps an empty column to 0, so that
  // column's values are skipped.
  if (state.HeaderLine && !state.Named) state.Columns.push_back(0);
  state.Named = false;
  ++state.Column;
}

void TKuraTextImporter::EndLine(TKuraImportParser& parser, TState& state) {
  if (state.HeaderLine) {
    // A header that ends in a delimiter gets one more unnamed column, so "a,b," maps three columns
    // and the third is 0.
    if (state.Column > 0 && !state.Named) state.Columns.push_back(0);
    bool any = false;
    for (size_t pos : state.Columns) any = any || pos != 0;
    // A header that names no sink field is refused.
    if (!any) parser.Error("No fields specified");
    state.HeaderLine = false;
  } else if (state.HasContent) {
    std::vector<TKuraBlobValue> blobs;
    for (const auto& [pos, contents] : state.Blobs) blobs.push_back({pos, contents});
    FSink.AppendRecord(state.Record, blobs, std::nullopt);
    ++state.Appended;
  }
  ResetLine(state);
}

// Back to the start of a line: nothing of the line read so far is kept.
void TKuraTextImporter::ResetLine(TState& state) {
  // The columns are cleared only while still on the header line, because the header is then parsed
  // again from its start. After the header, the map stays for every data line.
  if (state.HeaderLine) state.Columns.clear();
  // The record image is renewed only when the line wrote into it.
  if (state.HasContent) state.Record = FSink.InitRecord();
  state.Blobs.clear();
  state.Column = 0;
  state.HasContent = false;
  state.Named = false;
}

bool TKuraTextImporter::ParsePortion(TKuraImportParser& parser, const TKuraTextConverter& converter,
                                     TState& state, TLinesDone& done) {
  for (;;) {
    char token = parser.NextToken();
    // TokenEnd means the final portion is fully parsed. TokenMore means the portion ended inside a
    // line, which is parsed again once more data is read.
    if (token == TKuraImportParser::TokenEnd) return true;
    if (token == TKuraImportParser::TokenMore) return false;
    if (parser.IsValue()) {
      Value(parser, converter, state);
      continue;
    }
    // CR must be followed by LF. A CR that is the last byte of a portion waits for the next
    // portion.
    if (token == TKuraImportParser::TokenCR) {
      token = parser.NextToken();
      if (token == TKuraImportParser::TokenMore) return false;
      if (token != TKuraImportParser::TokenLF) parser.Expected('\n');
    }
    // Any other token that is not a value is a delimiter.
    if (token != TKuraImportParser::TokenLF) {
      Delimiter(state);
      continue;
    }
    EndLine(parser, state);
    // Records where the last complete line ended, which is where ReadPortions cuts the buffer.
    done.Bytes = parser.Position();
    done.NextLine = parser.CurLine() + 1;
  }
}

// Reads the file in portions. A portion is parsed as far as its last
// complete line; the open line moves to the front and is parsed again with
// the next portion behind it. A line longer than the buffer doubles the
// next read, so a long line costs linear time. The buffer never exceeds
// MaxLineBytes: a line that does not fit is refused.
void TKuraTextImporter::ReadPortions(TKuraEngineFile& file, TKuraImportParser& parser,
                                     const TKuraTextConverter& converter, TState& state,
                                     TKuraTextProgress& progress, size_t maxLineBytes) {
  std::string buffer;
  int64_t consumed = 0;
  TLinesDone done;
  for (;;) {
    const size_t have = buffer.size();
    // The buffer holds only the open line here, so reaching maxLineBytes refuses that line,
    // quoting its first 40 bytes. This check also keeps maxLineBytes - have below from
    // underflowing.
    if (have >= maxLineBytes) {
      KuraRaise(KURA_IMPORTERROR,
                {.TableName = FSink.ErrorTableName(),
                 .Message = "Invalid expression " + KuraPrintableUtf8(buffer.substr(0, 40)) +
                            " found  in import data",
                 .Line = done.NextLine,
                 .Column = 1});
    }
    // Reads at least PortionSize, or as much as is already held, but never past maxLineBytes in
    // total. With have = PortionSize = P the read is P, which gives 2P, and the next read of 2P
    // gives 4P.
    const size_t want = std::min(std::max(PortionSize, have), maxLineBytes - have);
    buffer.resize(have + want);
    const int64_t got = file.Read(buffer.data() + have, int64_t(want), true);
    buffer.resize(have + size_t(got));
    // A short read marks this as the file's last portion, so the parser can report TokenEnd
    // instead of TokenMore.
    parser.SetText(buffer, size_t(got) < want);
    parser.SetCurLine(done.NextLine);
    // Bytes starts at 0, so a portion with no complete line keeps the whole buffer.
    done.Bytes = 0;
    if (ParsePortion(parser, converter, state, done)) return;
    buffer.erase(0, done.Bytes);
    consumed += int64_t(done.Bytes);
    progress.Update(consumed);
    // The open line's partial state is dropped because that line is parsed again from its start.
    ResetLine(state);
  }
}

int64_t TKuraTextImporter::ImportTable(const std::string& fileName, const TKuraTextOptions& options,
                                       const std::vector<TKuraFieldDefinition>& fields) {
  TKuraEngineFile file(FRegistry);
  file.SetFileName(fileName);
  file.SetReadOnly(true);
  file.SetExclusive(true);
  file.OpenFile();
  TKuraImportParser parser(options.Delimiter, FSink.ErrorTableName());
  TState state;
  state.Record = FSink.InitRecord();
  state.HeaderLine = options.Headers;
  // Without a header, the column map follows the field list in order. An empty name skips its
  // column, and a name the sink lacks also maps to 0 instead of raising, unlike in a header line.
  if (!options.Headers) {
    if (fields.empty()) parser.Error("No fields specified");
    for (const TKuraFieldDefinition& field : fields) {
      state.Columns.push_back(field.FieldName.empty() ? 0 : FindField(field.FieldName));
    }
  }
  const TKuraTextConverter converter(options);
  // Progress counts consumed bytes against the file size.
  TKuraTextProgress progress(options.OnProgress, options.ProgressPercent, file.GetSize());
  ReadPortions(file, parser, converter, state, progress, options.MaxLineBytes);
  // A last line without CR LF is finished here.
  if (state.HasContent) EndLine(parser, state);
  file.CloseFile();
  FSink.ForceRefresh();
  progress.Finish();
  return state.Appended;
}

}  // namespace kura
