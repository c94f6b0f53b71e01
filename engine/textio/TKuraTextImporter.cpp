#include "engine/textio/TKuraTextImporter.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/textio/TKuraProgressSteps.h"
#include "engine/types/KuraUtf8.h"

namespace kura {

size_t TKuraTextImporter::FindField(const std::string& name) const {
  const TKuraRecordFields& fields = FSink.Fields();
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    if (KuraCompareNames(fields.Field(pos).FieldName, name) == 0) return pos;
  }
  return 0;
}

void TKuraTextImporter::HeaderValue(TKuraImportParser& parser, TState& state) {
  const size_t pos = FindField(parser.TokenText());
  if (pos == 0) {
    KuraRaise(KURA_OUTOFRANGE, {.TableName = FSink.ErrorTableName(),
                                .FieldName = parser.TokenText(),
                                .Line = parser.CurLine(),
                                .Column = parser.TokenColumn()});
  }
  if (state.Named) state.Columns.back() = pos;  // a second value in one column
  if (!state.Named) state.Columns.push_back(pos);
  state.Named = true;
}

void TKuraTextImporter::Value(TKuraImportParser& parser, const TKuraTextConverter& converter,
                              TState& state) {
  state.HasContent = true;
  if (state.HeaderLine) return HeaderValue(parser, state);
  if (state.Column >= state.Columns.size()) parser.Error("Invalid number of fields");
  const size_t pos = state.Columns[state.Column];
  if (pos == 0) return;
  const std::string& raw = parser.TokenText();
  const std::string_view text(raw.data(), KuraUtf8Offset(raw, MaxValueChars));
  const TKuraFieldDefinition& field = FSink.Fields().Field(pos);
  TKuraValue value;
  std::string message;
  if (!converter.FromText(field, text, value, message)) {
    if (message.empty()) parser.InvalidExpression(std::string(text));
    parser.Error(message);
  }
  if (value.IsNull) return FSink.Fields().PutNull(state.Record, pos);
  FSink.Fields().PutField(state.Record, pos, value);
}

void TKuraTextImporter::Delimiter(TState& state) {
  state.HasContent = true;
  if (state.HeaderLine && !state.Named) state.Columns.push_back(0);
  state.Named = false;
  ++state.Column;
}

void TKuraTextImporter::EndLine(TKuraImportParser& parser, TState& state) {
  if (state.HeaderLine) {
    if (state.Column > 0 && !state.Named) state.Columns.push_back(0);
    bool any = false;
    for (size_t pos : state.Columns) any = any || pos != 0;
    if (!any) parser.Error("No fields specified");
    state.HeaderLine = false;
  } else if (state.HasContent) {
    FSink.AppendRecord(state.Record, {}, std::nullopt);
    ++state.Appended;
    state.Record = FSink.InitRecord();
  }
  state.Column = 0;
  state.HasContent = false;
  state.Named = false;
}

void TKuraTextImporter::ParsePortion(TKuraImportParser& parser, const TKuraTextConverter& converter,
                                     TState& state) {
  for (;;) {
    const char token = parser.NextToken();
    if (token == TKuraImportParser::TokenEnd) return;
    if (parser.IsValue()) {
      Value(parser, converter, state);
    } else if (token == TKuraImportParser::TokenCR) {
      if (parser.NextToken() != TKuraImportParser::TokenLF) parser.Expected('\n');
      EndLine(parser, state);
    } else if (token == TKuraImportParser::TokenLF) {
      EndLine(parser, state);
    } else {
      Delimiter(state);
    }
  }
}

void TKuraTextImporter::ReadPortions(TKuraEngineFile& file, TKuraImportParser& parser,
                                     const TKuraTextConverter& converter, TState& state,
                                     TKuraProgressSteps& progress) {
  std::string buffer;
  int64_t consumed = 0;
  bool exhausted = false;
  while (!exhausted || !buffer.empty()) {
    const size_t have = buffer.size();
    buffer.resize(PortionSize);
    const int64_t got = file.Read(buffer.data() + have, int64_t(PortionSize - have), true);
    buffer.resize(have + size_t(got));
    exhausted = buffer.size() < PortionSize;
    size_t length = buffer.size();
    if (!exhausted) {
      const size_t lineEnd = buffer.rfind('\n');
      if (lineEnd == std::string::npos) {  // a line longer than a portion
        parser.SetText(buffer);
        parser.NextToken();
        parser.InvalidExpression(parser.TokenText().substr(0, 40));
      }
      length = lineEnd + 1;
    }
    parser.SetText(std::string_view(buffer).substr(0, length));
    ParsePortion(parser, converter, state);
    buffer.erase(0, length);
    consumed += int64_t(length);
    progress.Update(consumed);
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
  if (!options.Headers) {
    if (fields.empty()) parser.Error("No fields specified");
    for (const TKuraFieldDefinition& field : fields) {
      state.Columns.push_back(field.FieldName.empty() ? 0 : FindField(field.FieldName));
    }
  }
  const TKuraTextConverter converter(options);
  TKuraProgressSteps progress(options.OnProgress, options.ProgressPercent, file.GetSize());
  ReadPortions(file, parser, converter, state, progress);
  if (state.HasContent) EndLine(parser, state);
  file.CloseFile();
  FSink.ForceRefresh();
  progress.Finish();
  return state.Appended;
}

}  // namespace kura
