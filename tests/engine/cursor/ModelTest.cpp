// Model-based test: random inserts, edits, deletes and moves through two
// cursors on one table, checked after every step against an in-memory
// model of the table and of both cursors' positions (current record or
// crack and the record it rests on, contents, count; every index's order
// at intervals). The two cursors belong to one session, to two sessions
// of one process, or to two processes (the second a forked child that
// runs the same commands sent over a pipe).
//
// Position rules the model follows:
//   - moves: Next from BOF lands on the first record, from a record on its
//     successor (none: EOF resting on it), from EOF stays; Prior mirrors;
//     SetToBegin/SetToEnd are BOF/EOF resting on the first/last record;
//     a key seek lands on the first record not below the key (none: EOF
//     resting on the last);
//   - own writes: an insert or edit lands on the written record, a delete
//     on the successor (none: EOF resting on the last);
//   - another cursor's write: the record is found again by its key (a
//     missing one is replaced by its successor; none: EOF on the last); a
//     crack stays a crack only while nothing lies beyond it;
//   - no records at all: both cracks (KURA_NOCURRREC).
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>

#include "CursorFixture.h"

namespace kura {
namespace {

using test::TRow;

enum TOp : uint8_t {
  opInsert,
  opEdit,
  opDelete,
  opBegin,
  opEnd,
  opNext,
  opPrior,
  opSeek,
  opState,
  opQuit
};

struct TCommand {
  TOp Op = opState;
  int32_t Code = 0;
  char Name[16] = {};
  int32_t Amount = 0;
};

// What a cursor reports after each command.
struct TReply {
  uint16_t Error = 0;    // the command's engine error, 0 = none
  uint16_t Current = 0;  // GetCurrentRecord: 0, BOF, EOF, NOCURRREC
  int32_t Resting = 0;   // code of the record image the cursor holds
  char Name[16] = {};
  int32_t Amount = 0;
  int32_t Count = 0;
};

std::string NameIn(const TKuraCursor& cursor, std::span<const uint8_t> record) {
  if (cursor.Fields().IsNull(record, 2)) return {};
  std::string text(cursor.Fields().GetField(record, 2).Text());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

int32_t CodeOfRecord(const TKuraCursor& cursor, std::span<const uint8_t> record) {
  return int32_t(cursor.Fields().GetField(record, 1).AsInt64());
}

void CopyName(char (&out)[16], const std::string& name) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), std::min(name.size(), sizeof out - 1));
}

bool SeekCode(TKuraCursor& cursor, int32_t code) {
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
  return cursor.SetToKey(cursor.GetKeyValues(record));
}

void RunCommand(TKuraCursor& cursor, const TCommand& command) {
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  const TKuraRecordFields& fields = cursor.Fields();
  switch (command.Op) {
    case opInsert:
      cursor.InitRecord(record);
      fields.PutField(record, 1, TKuraValue::Integer(command.Code));
      fields.PutField(record, 2, TKuraValue::String(command.Name));
      fields.PutField(record, 3, TKuraValue::Integer(command.Amount));
      fields.PutField(record, 4, TKuraValue::String("T" + std::to_string(command.Code)));
      cursor.AppendRecord(record);
      break;
    case opEdit:
      SeekCode(cursor, command.Code);
      cursor.GetCurrentRecord(record);
      cursor.GetCurrentRecord(record, true);
      fields.PutField(record, 2, TKuraValue::String(command.Name));
      fields.PutField(record, 3, TKuraValue::Integer(command.Amount));
      cursor.ModifyRecord(record);
      break;
    case opDelete:
      SeekCode(cursor, command.Code);
      cursor.GetCurrentRecord(record);
      cursor.DeleteRecord(record);
      break;
    case opBegin:
      cursor.SetToBegin();
      break;
    case opEnd:
      cursor.SetToEnd();
      break;
    case opNext:
      cursor.GetNextRecord(record);
      break;
    case opPrior:
      cursor.GetPriorRecord(record);
      break;
    case opSeek:
      SeekCode(cursor, command.Code);
      break;
    case opState:
    case opQuit:
      break;
  }
}

// Runs a command and reports the cursor's state afterwards.
TReply Execute(TKuraCursor& cursor, const TCommand& command, bool refreshFirst) {
  TReply reply;
  try {
    if (refreshFirst) cursor.Refresh();
    RunCommand(cursor, command);
  } catch (const EKuraEngineError& e) {
    reply.Error = e.ErrorCode();
  }
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  reply.Current = cursor.GetCurrentRecord(record);
  const std::vector<uint8_t>& image = cursor.CurrentRecord();
  reply.Resting = CodeOfRecord(cursor, image);
  CopyName(reply.Name, NameIn(cursor, image));
  if (!cursor.Fields().IsNull(image, 3)) {
    reply.Amount = int32_t(cursor.Fields().GetField(image, 3).AsInt64());
  }
  reply.Count = cursor.GetRecordCount();
  return reply;
}

// One of the two cursors, wherever it runs.
class TActor {
 public:
  virtual ~TActor() = default;
  virtual TReply Run(const TCommand& command) = 0;
};

class TLocalActor : public TActor {
 public:
  TLocalActor(TKuraCursor& cursor, bool refreshFirst)
      : FCursor(cursor), FRefreshFirst(refreshFirst) {}
  TReply Run(const TCommand& command) override { return Execute(FCursor, command, FRefreshFirst); }

 private:
  TKuraCursor& FCursor;
  bool FRefreshFirst;
};

// A forked child with its own engine on the folder, serving commands.
class TRemoteActor : public TActor {
 public:
  TRemoteActor(const std::string& folder, bool strict) {
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) throw std::runtime_error("pipe");
    FChild = fork();
    if (FChild == 0) {
      close(toChild[1]);
      close(toParent[0]);
      _exit(Serve(folder, strict, toChild[0], toParent[1]));
    }
    close(toChild[0]);
    close(toParent[1]);
    FOut = toChild[1];
    FIn = toParent[0];
  }
  ~TRemoteActor() override {
    const TCommand quit{opQuit};
    (void)!write(FOut, &quit, sizeof quit);
    close(FOut);
    close(FIn);
    int status = 0;
    waitpid(FChild, &status, 0);
  }
  TReply Run(const TCommand& command) override {
    TReply reply;
    if (write(FOut, &command, sizeof command) != ssize_t(sizeof command) ||
        read(FIn, &reply, sizeof reply) != ssize_t(sizeof reply)) {
      throw std::runtime_error("the other process went away");
    }
    return reply;
  }

 private:
  static int Serve(const std::string& folder, bool strict, int in, int out) {
    try {
      test::TEngine engine(folder);
      engine.Session->SetStrictChangeDetection(strict);
      std::unique_ptr<TKuraCursor> cursor = engine.Open();
      TCommand command;
      while (read(in, &command, sizeof command) == ssize_t(sizeof command) &&
             command.Op != opQuit) {
        const TReply reply = Execute(*cursor, command, !strict);
        if (write(out, &reply, sizeof reply) != ssize_t(sizeof reply)) return 1;
      }
      return 0;
    } catch (...) {
      return 2;
    }
  }

  pid_t FChild = -1;
  int FOut = -1;
  int FIn = -1;
};

// --- The model -----------------------------------------------------------------

struct TValue {
  std::string Name;
  int32_t Amount;
};

struct TModelPosition {
  uint16_t Current = KURA_NOCURRREC;  // 0 (on a record), BOF, EOF, NOCURRREC
  int32_t Code = 0;                   // the record on or rested on
};

class TModel {
 public:
  std::map<int32_t, TValue> Rows;

  std::optional<int32_t> After(int32_t code) const {
    auto it = Rows.upper_bound(code);
    return it == Rows.end() ? std::nullopt : std::optional(it->first);
  }
  std::optional<int32_t> Before(int32_t code) const {
    auto it = Rows.lower_bound(code);
    return it == Rows.begin() ? std::nullopt : std::optional(std::prev(it)->first);
  }
  TModelPosition Empty() const { return {}; }
  TModelPosition On(int32_t code) const { return {0, code}; }
  TModelPosition AtEnd() const {
    return Rows.empty() ? Empty() : TModelPosition{KURA_EOF, Rows.rbegin()->first};
  }
  TModelPosition AtBegin() const {
    return Rows.empty() ? Empty() : TModelPosition{KURA_BOF, Rows.begin()->first};
  }
  // The first record not below `code` (soft seek), else EOF on the last.
  TModelPosition Seek(int32_t code) const {
    auto it = Rows.lower_bound(code);
    return it == Rows.end() ? AtEnd() : On(it->first);
  }
  TModelPosition Next(const TModelPosition& p) const {
    if (p.Current == KURA_NOCURRREC) return Rows.empty() ? Empty() : On(Rows.begin()->first);
    if (p.Current == KURA_BOF) return On(Rows.begin()->first);
    if (p.Current == KURA_EOF) return p;
    const auto next = After(p.Code);
    return next ? On(*next) : TModelPosition{KURA_EOF, p.Code};
  }
  TModelPosition Prior(const TModelPosition& p) const {
    if (p.Current == KURA_NOCURRREC) return Rows.empty() ? Empty() : On(Rows.rbegin()->first);
    if (p.Current == KURA_EOF) return On(Rows.rbegin()->first);
    if (p.Current == KURA_BOF) return p;
    const auto prior = Before(p.Code);
    return prior ? On(*prior) : TModelPosition{KURA_BOF, p.Code};
  }
  // Another cursor changed the table: found again by key, cracks kept
  // only while nothing lies beyond them.
  TModelPosition Reposition(const TModelPosition& p) const {
    if (p.Current == KURA_NOCURRREC) return AtBegin();
    auto it = Rows.lower_bound(p.Code);
    if (it == Rows.end()) return AtEnd();
    const int32_t code = it->first;
    if (p.Current == KURA_BOF && !Before(code)) return {KURA_BOF, code};
    if (p.Current == KURA_EOF && !After(code)) return {KURA_EOF, code};
    return On(code);
  }
};

// --- The test ------------------------------------------------------------------

enum TPair { pSameSession, pTwoSessions, pTwoProcesses, pTwoProcessesLax };

class ModelTest : public test::CursorTest, public ::testing::WithParamInterface<TPair> {
 protected:
  std::unique_ptr<TActor> MakeOther() {
    const std::string folder = Dir.Path().string();
    switch (GetParam()) {
      case pSameSession:
        OtherCursor = Main.Open();
        return std::make_unique<TLocalActor>(*OtherCursor, false);
      case pTwoSessions:
        Main.Session->SetStrictChangeDetection(true);
        OtherSession = &Main.Instance.Manager().StartSession();
        OtherSession->SetStrictChangeDetection(true);
        OtherSession->SetLockRetries(2);
        OtherSession->SetLockWait(5);
        OtherCursor =
            std::make_unique<TKuraCursor>(OtherSession->OpenDatabase("Other", folder), "sample");
        OtherCursor->OpenCursor();
        return std::make_unique<TLocalActor>(*OtherCursor, false);
      case pTwoProcesses:
        Main.Session->SetStrictChangeDetection(true);
        return std::make_unique<TRemoteActor>(folder, true);
      case pTwoProcessesLax:
        return std::make_unique<TRemoteActor>(folder, false);
    }
    return nullptr;
  }
  bool RefreshFirst() const { return GetParam() == pTwoProcessesLax; }

  void Check(const TReply& reply, const TModelPosition& expected, const char* who) {
    SCOPED_TRACE(who);
    EXPECT_EQ(reply.Current, expected.Current);
    if (expected.Current != KURA_NOCURRREC) {
      EXPECT_EQ(reply.Resting, expected.Code);
      const TValue& value = Model.Rows.at(expected.Code);
      EXPECT_EQ(reply.Name, value.Name);
      EXPECT_EQ(reply.Amount, value.Amount);
    }
    EXPECT_EQ(reply.Count, int32_t(Model.Rows.size()));
  }

  // Every index in order over exactly the model's records.
  void CheckIndexes() {
    auto checker = Main.Open();
    if (RefreshFirst()) checker->Refresh();
    std::vector<int32_t> codes;
    for (const auto& [code, value] : Model.Rows) codes.push_back(code);
    EXPECT_EQ(Codes(*checker), codes);
    checker->SetIndexName("ByName");
    std::vector<uint8_t> record = checker->NewRecordBuffer();
    std::vector<std::string> names;
    checker->SetToBegin();
    while (checker->GetNextRecord(record) == 0) names.push_back(NameOf(*checker, record));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), Model.Rows.size());
    checker->SetIndexName("ByAmountDesc");
    std::vector<int32_t> amounts;
    checker->SetToBegin();
    while (checker->GetNextRecord(record) == 0) {
      amounts.push_back(int32_t(checker->Fields().GetField(record, 3).AsInt64()));
    }
    EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend()));
    EXPECT_EQ(amounts.size(), Model.Rows.size());
    EXPECT_EQ(IndexesMatchRecords(*checker), "");
  }

  TCommand RandomCommand(std::mt19937& random) {
    TCommand command;
    const int kind = int(random() % 10);
    command.Code = int32_t(random() % 40) + 1;
    std::string name = std::string(1, char('a' + random() % 6)) + std::to_string(random() % 3);
    CopyName(command.Name, name);
    command.Amount = int32_t(random() % 9);
    if (kind < 3) {
      command.Op = opInsert;  // an existing code is a key violation
    } else if (kind < 5 && !Model.Rows.empty()) {
      auto it = std::next(Model.Rows.begin(), long(random() % Model.Rows.size()));
      command.Code = it->first;
      command.Op = kind == 3 ? opEdit : opDelete;
    } else {
      static constexpr TOp moves[] = {opBegin, opEnd, opNext, opPrior, opNext, opSeek};
      command.Op = moves[random() % std::size(moves)];
    }
    return command;
  }

  // Applies a command of the acting cursor to the model; true when the
  // table changed.
  bool Apply(const TCommand& c, TModelPosition& acting, uint16_t& expectedError) {
    expectedError = 0;
    switch (c.Op) {
      case opInsert:
        if (Model.Rows.contains(c.Code)) {
          expectedError = KURA_KEYVIOL;
          return false;
        }
        Model.Rows[c.Code] = {c.Name, c.Amount};
        acting = Model.On(c.Code);
        return true;
      case opEdit:
        Model.Rows[c.Code] = {c.Name, c.Amount};
        acting = Model.On(c.Code);
        return true;
      case opDelete:
        Model.Rows.erase(c.Code);
        acting = Model.Seek(c.Code);
        return true;
      case opBegin:
        acting = Model.AtBegin();
        return false;
      case opEnd:
        acting = Model.AtEnd();
        return false;
      case opNext:
        acting = Model.Next(acting);
        return false;
      case opPrior:
        acting = Model.Prior(acting);
        return false;
      case opSeek:
        acting = Model.Seek(c.Code);
        return false;
      case opState:
      case opQuit:
        return false;
    }
    return false;
  }

  TModel Model;
  std::unique_ptr<TKuraCursor> OtherCursor;
  TKuraSessionManager* OtherSession = nullptr;
};

TEST_P(ModelTest, RandomStepsOfTwoCursorsFollowTheModel) {
  std::unique_ptr<TActor> other = MakeOther();
  TLocalActor mine(*Cursor, RefreshFirst());
  TActor* actors[2] = {&mine, other.get()};
  TModelPosition positions[2];
  std::mt19937 random(20261212 + unsigned(GetParam()));
  for (int step = 0; step < 400; ++step) {
    const size_t who = random() % 2;
    const TCommand command = RandomCommand(random);
    SCOPED_TRACE(testing::Message() << "step " << step << " actor " << who << " op "
                                    << int(command.Op) << " code " << command.Code);
    uint16_t expectedError = 0;
    const bool changed = Apply(command, positions[who], expectedError);
    if (changed) positions[1 - who] = Model.Reposition(positions[1 - who]);
    const TReply acted = actors[who]->Run(command);
    EXPECT_EQ(acted.Error, expectedError);
    Check(acted, positions[who], "acting cursor");
    Check(actors[1 - who]->Run(TCommand{opState}), positions[1 - who], "other cursor");
    if (step % 40 == 39) CheckIndexes();
    if (HasFailure()) return;
  }
  CheckIndexes();
}

std::string PairName(const ::testing::TestParamInfo<TPair>& info) {
  static const char* const names[] = {"SameSession", "TwoSessions", "TwoProcesses",
                                      "TwoProcessesLax"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Pairs, ModelTest,
                         ::testing::Values(pSameSession, pTwoSessions, pTwoProcesses,
                                           pTwoProcessesLax),
                         PairName);

}  // namespace
}  // namespace kura
