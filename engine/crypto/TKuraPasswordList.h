// TKuraPasswordList: the table passwords known to one session, and the
// search for the password of an encrypted table.
//
// A session manager owns one list. Passwords are shared objects: a table
// manager keeps the password it opened with (shared_ptr) even after the
// session forgets it.
//
//   AddPassword        ignores an empty text and one already known (compared
//                      as text); otherwise takes a released object with the
//                      same text back from the stack or makes a new one, and
//                      appends it.
//   DeletePassword     moves the first object with that text to the stack.
//   DeleteAllPasswords moves all of them.
//
// Finding a table's password (FindTablePassword):
//   1. the first listed password that Fits the table's check value wins;
//   2. with none, the password callback is asked (AskForPassword); it may add
//      passwords to this list and returns whether to search again;
//   3. the search repeats while the callback says so and has added at least
//      one password since it was asked. A callback that asks to retry but
//      adds nothing ends the search, so a careless handler cannot hang the
//      open;
//   4. no password: error 10498 naming the table.
//
// Threads: a session's list is used from the session's thread only; the
// callback runs on that thread without any lock held.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/TKuraPassword.h"

namespace kura {

class TKuraPasswordList {
 public:
  using TPasswordPtr = std::shared_ptr<const TKuraPassword>;
  // Asked for a table's password; returns whether to search again.
  using TOnPassword = std::function<bool(const std::string& tableName, TKuraPasswordList& list)>;

  explicit TKuraPasswordList(std::shared_ptr<const TKuraCipherEvents> events = nullptr)
      : FEvents(std::move(events)) {}

  void AddPassword(const std::string& text);
  void DeletePassword(const std::string& text);
  void DeleteAllPasswords();
  bool CheckForPassword(const std::string& text) const;
  TPasswordPtr GetDataPassword(const std::string& text) const;
  size_t Count() const { return FPasswordList.size(); }

  // The first listed password that fits `checkValue`, or null.
  TPasswordPtr FindByCheckValue(const TMD5Digest& checkValue) const;

  void SetOnPassword(TOnPassword handler) { FOnPassword = std::move(handler); }
  // Calls the password callback; false when there is none or it declines.
  bool AskForPassword(const std::string& tableName);
  // The password of a table whose header holds `checkValue`, asking the
  // callback as described above; raises 10498 naming `tableName`.
  TPasswordPtr FindTablePassword(const TMD5Digest& checkValue, const std::string& tableName);

 private:
  std::shared_ptr<const TKuraCipherEvents> FEvents;
  std::vector<TPasswordPtr> FPasswordList;
  std::vector<TPasswordPtr> FPasswordStack;
  TOnPassword FOnPassword;
  size_t FAdded = 0;  // passwords added so far, to see whether a callback added any
};

}  // namespace kura
