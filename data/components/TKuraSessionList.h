// TKuraSessionList: the process's session components, in registration
// order, and the automatic session numbers in use.
//
// Every TKuraSession registers itself here when it is made and leaves when
// it is destroyed; lookups by name compare without regard to case. An
// automatic session number is the lowest one not in use.
//
// The components that name a session (IKuraSessionUser) are listed too, so
// that an automatically named session can rename them.
//
// Lock: FSection guards the lists and the numbers, since server threads
// may make and free sessions while another thread looks one up. Lookups
// hand out plain pointers: a session is only destroyed by the thread that
// uses it.
#pragma once

#include <QString>
#include <mutex>
#include <vector>

namespace kura {

class TKuraSession;
class IKuraSessionUser;

class TKuraSessionList {
 public:
  TKuraSessionList() = default;
  TKuraSessionList(const TKuraSessionList&) = delete;
  TKuraSessionList& operator=(const TKuraSessionList&) = delete;

  void Add(TKuraSession& session);
  void Remove(TKuraSession& session);
  // The session named `name`; nullptr when none has it.
  TKuraSession* Find(const QString& name) const;
  // Every registered session, in registration order.
  std::vector<TKuraSession*> Sessions() const;

  void AddUser(IKuraSessionUser& user);
  void RemoveUser(IKuraSessionUser& user);
  std::vector<IKuraSessionUser*> Users() const;

  int AcquireNumber();
  void ReleaseNumber(int number);

 private:
  mutable std::recursive_mutex FSection;
  std::vector<TKuraSession*> FSessions;
  std::vector<IKuraSessionUser*> FUsers;
  std::vector<bool> FNumbers;
};

// The one list of the process.
TKuraSessionList& KuraSessions();

}  // namespace kura
