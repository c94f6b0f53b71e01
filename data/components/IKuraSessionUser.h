// IKuraSessionUser: a component that names its session (a database or a
// dataset). An automatically named session renames the session of every
// user that has the same owner; users register with KuraSessions().
#pragma once

#include <QString>

class QObject;

namespace kura {

class IKuraSessionUser {
 public:
  virtual ~IKuraSessionUser() = default;
  // The component that owns this one (the form), nullptr when none.
  virtual QObject* SessionUserOwner() const = 0;
  virtual void AssignAutoSessionName(const QString& name) = 0;
};

}  // namespace kura
