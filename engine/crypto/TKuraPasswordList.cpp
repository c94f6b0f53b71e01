// The session's password list and the password search of an encrypted table.
#include "engine/crypto/TKuraPasswordList.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

// This is a template so the const lookups and the erasing ones share it. Text is compared exactly,
// byte for byte.
template <typename List>
auto FindText(List& list, const std::string& text) {
  return std::find_if(list.begin(), list.end(),
                      [&](const auto& password) { return password->Text() == text; });
}

}  // namespace

void TKuraPasswordList::AddPassword(const std::string& text) {
  // A text already listed returns before FAdded moves. A callback that only re-adds known
  // passwords therefore counts as adding none.
  if (text.empty() || CheckForPassword(text)) return;
  // The released object is taken back rather than rebuilt. Its digest and cipher are reused, and
  // holders of the old pointer share it again.
  auto released = FindText(FPasswordStack, text);
  if (released != FPasswordStack.end()) {
    FPasswordList.push_back(*released);
    FPasswordStack.erase(released);
  } else {
    FPasswordList.push_back(std::make_shared<const TKuraPassword>(text, FEvents));
  }
  ++FAdded;
}

void TKuraPasswordList::DeletePassword(const std::string& text) {
  auto found = FindText(FPasswordList, text);
  if (found == FPasswordList.end()) return;
  // The object is parked on the stack, not dropped, so AddPassword of the same text later gets
  // this very object back.
  FPasswordStack.push_back(*found);
  FPasswordList.erase(found);
}

void TKuraPasswordList::DeleteAllPasswords() {
  for (TPasswordPtr& password : FPasswordList) FPasswordStack.push_back(std::move(password));
  FPasswordList.clear();
}

bool TKuraPasswordList::CheckForPassword(const std::string& text) const {
  return FindText(FPasswordList, text) != FPasswordList.end();
}

TKuraPasswordList::TPasswordPtr TKuraPasswordList::GetDataPassword(const std::string& text) const {
  auto found = FindText(FPasswordList, text);
  return found == FPasswordList.end() ? nullptr : *found;
}

TKuraPasswordList::TPasswordPtr TKuraPasswordList::FindByCheckValue(
    const TMD5Digest& checkValue) const {
  for (const TPasswordPtr& password : FPasswordList) {
    if (password->Fits(checkValue)) return password;
  }
  return nullptr;
}

bool TKuraPasswordList::AskForPassword(const std::string& tableName) {
  if (!FOnPassword) return false;
  // A copy, so that a handler which replaces itself stays alive while it runs.
  TOnPassword handler = FOnPassword;
  return handler(tableName, *this);
}

TKuraPasswordList::TPasswordPtr TKuraPasswordList::FindTablePassword(const TMD5Digest& checkValue,
                                                                     const std::string& tableName) {
  for (;;) {
    if (TPasswordPtr found = FindByCheckValue(checkValue)) return found;
    // Suppose FAdded is 3 and the callback returns true without adding anything. FAdded is still
    // 3, so the loop ends and 10498 follows. If the callback adds a password that does not fit,
    // the callback is asked again.
    const size_t addedBefore = FAdded;
    if (!AskForPassword(tableName) || FAdded == addedBefore) break;
  }
  KuraRaise(KURA_NOTSUFFTABLERIGHTS, {.TableName = tableName});
}

}  // namespace kura
