/*
 * Keeps the registry behind KuraSessions(): session components, the components that name a
 * session, and a bitmap of automatic session numbers. Every method holds the recursive FSection
 * for its whole body.
 */
#include "data/components/TKuraSessionList.h"

#include <algorithm>

#include "data/components/TKuraSession.h"

namespace kura {

void TKuraSessionList::Add(TKuraSession& session) {
  std::lock_guard lock(FSection);
  FSessions.push_back(&session);
}

void TKuraSessionList::Remove(TKuraSession& session) {
  std::lock_guard lock(FSection);
  std::erase(FSessions, &session);
}

// Walks the list in registration order, so when two sessions differ only in case, the earlier one
// is returned.
TKuraSession* TKuraSessionList::Find(const QString& name) const {
  std::lock_guard lock(FSection);
  for (TKuraSession* session : FSessions) {
    if (session->SessionName().compare(name, Qt::CaseInsensitive) == 0) return session;
  }
  return nullptr;
}

// Returns a copy, so callers can iterate after the lock is released.
std::vector<TKuraSession*> TKuraSessionList::Sessions() const {
  std::lock_guard lock(FSection);
  return FSessions;
}

void TKuraSessionList::AddUser(IKuraSessionUser& user) {
  std::lock_guard lock(FSection);
  FUsers.push_back(&user);
}

void TKuraSessionList::RemoveUser(IKuraSessionUser& user) {
  std::lock_guard lock(FSection);
  std::erase(FUsers, &user);
}

std::vector<IKuraSessionUser*> TKuraSessionList::Users() const {
  std::lock_guard lock(FSection);
  return FUsers;
}

// Takes the lowest free slot. Example: with {true,false,true}, find stops at 1, which is marked
// and returned. With {true,true}, find reaches end, number is 2, and push_back makes index 2 valid
// before it is set.
int TKuraSessionList::AcquireNumber() {
  std::lock_guard lock(FSection);
  auto it = std::find(FNumbers.begin(), FNumbers.end(), false);
  const auto number = static_cast<size_t>(it - FNumbers.begin());
  if (it == FNumbers.end()) FNumbers.push_back(true);
  FNumbers[number] = true;
  return static_cast<int>(number);
}

// Negative or never-issued numbers are ignored, so releasing -1 does nothing.
void TKuraSessionList::ReleaseNumber(int number) {
  std::lock_guard lock(FSection);
  if (number >= 0 && static_cast<size_t>(number) < FNumbers.size()) {
    FNumbers[static_cast<size_t>(number)] = false;
  }
}

TKuraSessionList& KuraSessions() {
  static TKuraSessionList list;
  return list;
}

}  // namespace kura
