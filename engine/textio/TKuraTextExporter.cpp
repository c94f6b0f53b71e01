/*
 * Writes the records of a record source to a delimited text file. The requested fields are first
 * resolved to 1-based table positions. The file is then created, and an optional header line of
 * field names is written, followed by one line per source record. Each value is turned into text
 * by a TKuraTextConverter built from the options. Lines go through a buffer that batches the file
 * writes, and progress is counted in records against the source's RecordsToDo.
 */
#include "engine/textio/TKuraTextExporter.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/textio/TKuraTextProgress.h"
#include "engine/textio/TKuraTextConverter.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {
namespace {

constexpr size_t kBufferSize = 65536;

// Collects output and writes it in pieces of at most 65,535 bytes.
class TOutputBuffer {
 public:
  explicit TOutputBuffer(TKuraEngineFile& file) : FFile(file) { FBuffer.reserve(kBufferSize); }
  void Add(const std::string& piece) {
    // The buffer is flushed first whenever the piece would take it past 65,535 bytes, which keeps
    // the output in order. For example, 65,000 bytes buffered plus a 600-byte line flushes the
    // 65,000 bytes and then buffers the 600.
    if (FBuffer.size() + piece.size() > kBufferSize - 1) Flush();
    // A piece over 65,535 bytes bypasses the buffer and is written at once, after the flush above.
    if (piece.size() > kBufferSize - 1) {
      FFile.Write(piece.data(), int64_t(piece.size()));
      return;
    }
    FBuffer += piece;
  }
  void Flush() {
    // ExportTable calls this at the end; anything still buffered is not written without it.
    if (!FBuffer.empty()) FFile.Write(FBuffer.data(), int64_t(FBuffer.size()));
    FBuffer.clear();
  }

 private:
  TKuraEngineFile& FFile;
  std::string FBuffer;
};

}  // namespace

void TKuraTextExporter::Raise(const std::string& message, const std::string& fieldName) const {
  KuraRaise(KURA_EXPORTERROR,
            {.TableName = FSource.ErrorTableName(), .FieldName = fieldName, .Message = message});
}

std::vector<size_t> TKuraTextExporter::FieldPositions(
    const std::vector<TKuraFieldDefinition>& fields) const {
  // Each requested field maps to its 1-based position, compared by KuraCompareNames. If the table
  // has several matching names, the first one wins. Position 0 means the table lacks the field and
  // raises KURA_OUTOFRANGE. A field requested twice gives two columns.
  if (fields.empty()) Raise("No fields specified for export data");
  const TKuraRecordFields& table = FSource.Fields();
  std::vector<size_t> positions;
  for (const TKuraFieldDefinition& field : fields) {
    size_t found = 0;
    for (size_t pos = 1; pos <= table.FieldCount() && found == 0; ++pos) {
      if (KuraCompareNames(table.Field(pos).FieldName, field.FieldName) == 0) found = pos;
    }
    if (found == 0) {
      KuraRaise(KURA_OUTOFRANGE,
                {.TableName = FSource.ErrorTableName(), .FieldName = field.FieldName});
    }
    positions.push_back(found);
  }
  return positions;
}

std::string TKuraTextExporter::ValueText(const TKuraTextConverter& converter,
                                         std::vector<uint8_t>& record, uint32_t recordNumber,
                                         size_t pos) {
  const TKuraRecordFields& table = FSource.Fields();
  const TKuraFieldDefinition& field = table.Field(pos);
  // Blob contents are read from the source by record number, and a NULL blob gives empty text
  // without a read.
  if (KuraIsBlobType(field.DataType)) {
    if (table.IsNull(record, pos)) return {};
    return TKuraTextConverter::BlobText(field, FSource.GetBlob(record, recordNumber, pos));
  }
  std::string text;
  // A non-blob value comes from the record image, and a value without text ends the export with
  // the field named.
  if (!converter.ToText(field, table.GetField(record, pos), text)) {
    Raise("Error exporting data value", field.FieldName);
  }
  return text;
}

int64_t TKuraTextExporter::ExportTable(const std::string& fileName, const TKuraTextOptions& options,
                                       const std::vector<TKuraFieldDefinition>& fields) {
  const std::vector<size_t> positions = FieldPositions(fields);
  const TKuraRecordFields& table = FSource.Fields();
  const TKuraTextConverter converter(options);
  TKuraEngineFile file(FRegistry);
  file.SetFileName(fileName);
  file.CreateFile();
  TOutputBuffer out(file);
  const std::string delimiter(1, options.Delimiter);
  // Names the fields in the requested order, with the delimiter between them and CR LF after the
  // last.
  if (options.Headers) {
    std::string line;
    for (size_t i = 0; i < positions.size(); ++i) {
      line += table.Field(positions[i]).FieldName + (i + 1 < positions.size() ? delimiter : "\r\n");
    }
    out.Add(line);
  }
  TKuraTextProgress progress(options.OnProgress, options.ProgressPercent, FSource.RecordsToDo());
  std::vector<uint8_t> record;
  uint32_t recordNumber = 0;
  int64_t written = 0;
  // Rewinds the source so the export starts from its first record.
  FSource.SetToBegin();
  while (FSource.GetNextRecord(record, recordNumber)) {
    std::string line;
    for (size_t i = 0; i < positions.size(); ++i) {
      line += ValueText(converter, record, recordNumber, positions[i]);
      line += i + 1 < positions.size() ? delimiter : "\r\n";
    }
    out.Add(line);
    progress.Update(++written);
  }
  // The last buffered part must be flushed before the close. Progress finishes only after the file
  // is closed.
  out.Flush();
  file.CloseFile();
  progress.Finish();
  return written;
}

}  // namespace kura
