// Table passwords: check values, the text rules, and the session's password
// list with its ask-for-password retry.
#include "tests/support/EngineErrorCode.h"
#include <gtest/gtest.h>

#include "engine/crypto/TKuraPasswordList.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"

namespace kura {
namespace {

using test::CodeOf;

TEST(Password, CheckValueIsTheEncipheredDigestAndFitsOnlyItsPassword) {
  const TKuraPassword right("geheim"), wrong("Geheim");
  // The check value is what identifies a password.
  const TMD5Digest check = right.CheckValue();
  EXPECT_NE(check, right.Digest());  // never the plain digest on disk
  EXPECT_TRUE(right.Fits(check));
  // The two texts differ only in the case of their first letter, so the check is case sensitive.
  EXPECT_FALSE(wrong.Fits(check));
  EXPECT_FALSE(right.Fits(TMD5Digest{}));
}

TEST(Password, TextRules) {
  struct TCase {
    std::string Text;
    bool Valid;
  };
  const TCase cases[] = {
      {"a", true},
      {std::string(128, 'p'), true},
      {std::string(129, 'p'), false},
      {"", false},
      {"   \t", false},
      // 128 three-byte characters are 384 bytes but still 128 characters.
      {[] {
         std::string s;
         for (int i = 0; i < 128; ++i) s += "\xE6\x97\xA5";
         return s;
       }(),
       true},
      {[] {
         std::string s;
         for (int i = 0; i < 129; ++i) s += "\xE6\x97\xA5";
         return s;
       }(),
       false},
  };
  for (const TCase& c : cases) {
    // CodeOf runs the call and gives the engine error code it throws; 0 stands for a valid text.
    const uint16_t code = CodeOf([&] { TKuraPassword::CheckPasswordText(c.Text, "t"); });
    EXPECT_EQ(code, c.Valid ? 0 : KURA_INVALIDPASSWORD) << c.Text.size() << " bytes";
  }
}

TEST(PasswordList, AddIgnoresEmptyAndKnownAndReusesReleasedObjects) {
  TKuraPasswordList list;
  // The empty text and the second "one" are both ignored, so the count is 1.
  list.AddPassword("");
  list.AddPassword("one");
  list.AddPassword("one");
  EXPECT_EQ(list.Count(), 1u);
  // The list hands out a shared pointer. It keeps the object alive after DeletePassword removes
  // the entry.
  const auto first = list.GetDataPassword("one");
  list.DeletePassword("one");
  EXPECT_FALSE(list.CheckForPassword("one"));
  EXPECT_EQ(first->Text(), "one");  // a table keeping it still has it
  // Adding the text again brings back the same object, not a new one.
  list.AddPassword("one");
  EXPECT_EQ(list.GetDataPassword("one"), first);
  list.AddPassword("two");
  list.DeleteAllPasswords();
  EXPECT_EQ(list.Count(), 0u);
  // After DeleteAllPasswords, no released object is found under "two".
  EXPECT_EQ(list.GetDataPassword("two"), nullptr);
}

TEST(PasswordList, FindsTheFirstFittingPassword) {
  TKuraPasswordList list;
  list.AddPassword("a");
  list.AddPassword("b");
  list.AddPassword("c");
  const TMD5Digest check = TKuraPassword("b").CheckValue();
  ASSERT_NE(list.FindByCheckValue(check), nullptr);
  EXPECT_EQ(list.FindByCheckValue(check)->Text(), "b");
  // A check value that no listed password fits gives nullptr.
  EXPECT_EQ(list.FindByCheckValue(TKuraPassword("d").CheckValue()), nullptr);
}

TEST(PasswordList, AsksUntilAFittingPasswordIsGiven) {
  TKuraPasswordList list;
  const TMD5Digest check = TKuraPassword("right").CheckValue();
  std::vector<std::string> answers = {"wrong", "also wrong", "right"};
  size_t asked = 0;
  // The handler gets the table name and the list. Returning true asks for another search, and each
  // call here adds the next answer.
  list.SetOnPassword([&](const std::string& table, TKuraPasswordList& passwords) {
    EXPECT_EQ(table, "JPDiary");
    passwords.AddPassword(answers.at(asked++));
    return true;
  });
  EXPECT_EQ(list.FindTablePassword(check, "JPDiary")->Text(), "right");
  // Two wrong answers and one right one make three calls.
  EXPECT_EQ(asked, 3u);
}

TEST(PasswordList, FailsWith10498WhenNoPasswordComes) {
  const TMD5Digest check = TKuraPassword("right").CheckValue();
  struct TCase {
    const char* What;
    TKuraPasswordList::TOnPassword Handler;
  };
  // Each case ends in the same engine error, and the error carries the table name.
  const TCase cases[] = {
      {"no handler", nullptr},
      {"handler declines", [](const std::string&, TKuraPasswordList&) { return false; }},
      // Asks to retry without adding anything: must not loop forever.
      {"handler adds nothing", [](const std::string&, TKuraPasswordList&) { return true; }},
      {"handler adds a known password",
       [](const std::string&, TKuraPasswordList& l) {
         l.AddPassword("known");
         return true;
       }},
  };
  for (const TCase& c : cases) {
    TKuraPasswordList list;
    // "known" does not fit the check value of "right".
    list.AddPassword("known");
    list.SetOnPassword(c.Handler);
    try {
      list.FindTablePassword(check, "todolist");
      // This line is reached only if no error was thrown.
      ADD_FAILURE() << c.What;
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_NOTSUFFTABLERIGHTS) << c.What;
      EXPECT_EQ(e.ErrorTableName(), "todolist");
    }
  }
}

}  // namespace
}  // namespace kura
