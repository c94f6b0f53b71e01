// The header layer on the engine's own files (TKuraEngineFile), physical and
// in memory.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/format/TKuraEngineFileHeaderIO.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

TEST(EngineFileHeaders, WrittenThroughOneFileReadThroughAnother) {
  test::TempDir dir;
  // The same round trip runs on a file on disk and on an in-memory file named by a "/memory/"
  // path.
  for (const bool inMemory : {false, true}) {
    const std::string path = inMemory ? "/memory/t.dat" : dir.File("t.dat");
    TKuraEngineFile writer;
    writer.SetInMemory(inMemory);
    writer.SetFileName(path);
    writer.CreateFile();
    TKuraEngineFileHeaderIO writerIO(writer);
    TKuraDataFileHeader created(writerIO, "t");
    created.CreateHeader({});
    created.SetFieldDefinitions(test::SampleFields());
    created.SetPassword(std::make_shared<TKuraPassword>("yuki"));
    created.WriteDefinitions(true);
    created.WriteHeader(true);
    // The writer is closed before a separate reader opens the same name, so the reader sees only
    // what reached the file.
    writer.CloseFile();

    TKuraEngineFile reader;
    reader.SetInMemory(inMemory);
    reader.SetFileName(path);
    reader.OpenFile();
    TKuraEngineFileHeaderIO readerIO(reader);
    TKuraDataFileHeader opened(readerIO, "t");
    TKuraPasswordList passwords;
    passwords.AddPassword("yuki");
    opened.Open({}, &passwords);
    EXPECT_EQ(opened.GetFieldDefinitionByPos(3).FieldName, "Notes") << path;
    EXPECT_NO_THROW(opened.CheckHeader()) << path;
    reader.CloseFile();
    // The in-memory file is deleted explicitly once its check is done.
    if (inMemory) reader.DeleteFile();
  }
}

TEST(EngineFileHeaders, EmptyFileIsNotATable) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("e.dat"), {});
  TKuraEngineFile file;
  file.SetFileName(dir.File("e.dat"));
  file.OpenFile();
  TKuraEngineFileHeaderIO io(file);
  TKuraDataFileHeader header(io, "e");
  try {
    header.Open({}, nullptr);
    ADD_FAILURE() << "opened an empty file";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KURA_BADSIGNATURE);
  }
  // The failed open leaves the empty file at size 0.
  EXPECT_EQ(file.GetSize(), 0);
}

}  // namespace
}  // namespace kura
