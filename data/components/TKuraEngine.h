// TKuraEngine: the engine component, one of any number of fronts for the
// process's one TKuraEngineInstance (which owns the engine manager).
//
// The components' module makes, on first use, the engine instance, one
// global engine component (KuraEngine) and the default session component
// (KuraDefaultSession, named "Default"); they live until the process ends.
// Settings other than Active go through Instance() and change only while
// the engine is inactive (the instance raises otherwise).
//
// Deactivation goes through this component, never the instance directly:
// every session component with its own engine session is deactivated first,
// from the last registered to the first, so that no component keeps a
// session manager the engine's reset has freed.
#pragma once

#include <QObject>
#include <QString>

#include "engine/manager/TKuraEngineInstance.h"

namespace kura {

class TKuraSession;

class TKuraEngine : public QObject {
 public:
  explicit TKuraEngine(QObject* owner = nullptr);
  ~TKuraEngine() override;

  bool Active() const;
  void SetActive(bool value);
  QString EngineVersion() const;
  void SetEngineVersion(const QString&) {}
  bool FilterRecordCounts() const;
  void SetFilterRecordCounts(bool value);
  TKuraEngineInstance& Instance() const;
};

// The process's engine instance, engine component and default session.
TKuraEngineInstance& KuraEngineInstance();
TKuraEngine& KuraEngine();
TKuraSession& KuraDefaultSession();

}  // namespace kura
