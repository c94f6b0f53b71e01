/*
 * Holds the component module's process-wide objects (engine instance, engine component, default
 * session) in one static built on first use, and makes the engine component a thin front over the
 * instance's active state and settings. Turning the engine off first deactivates the sessions that
 * did not acquire their handle, last registered first, and then the instance itself.
 */
#include "data/components/TKuraEngine.h"

#include <memory>
#include <ranges>
#include <vector>

#include "data/components/TKuraSession.h"
#include "data/components/TKuraSessionList.h"

namespace kura {

namespace {

// The module's globals, made on first use and destroyed at exit in reverse
// order: the default session goes before the engine it uses.
struct TComponentModule {
  // Members are built in declaration order and destroyed in reverse, so the session is destroyed
  // before the engine and the instance.
  TComponentModule()
      : Instance(std::make_unique<TKuraEngineInstance>()),
        Engine(std::make_unique<TKuraEngine>()),
        Default(TKuraSession::CreateDefault()) {}

  std::unique_ptr<TKuraEngineInstance> Instance;
  std::unique_ptr<TKuraEngine> Engine;
  std::unique_ptr<TKuraSession> Default;
};

TComponentModule& Module() {
  // A function-local static, built by whichever accessor is called first.
  static TComponentModule module;
  return module;
}

}  // namespace

TKuraEngineInstance& KuraEngineInstance() {
  return *Module().Instance;
}

TKuraEngine& KuraEngine() {
  return *Module().Engine;
}

TKuraSession& KuraDefaultSession() {
  return *Module().Default;
}

TKuraEngine::TKuraEngine(QObject* owner) : QObject(owner) {}

TKuraEngine::~TKuraEngine() = default;

TKuraEngineInstance& TKuraEngine::Instance() const {
  return KuraEngineInstance();
}

bool TKuraEngine::Active() const {
  return Instance().Active();
}

void TKuraEngine::SetActive(bool value) {
  // Setting the current state does nothing, so sessions are not touched.
  if (value == Active()) return;
  if (!value) {
    const std::vector<TKuraSession*> sessions = KuraSessions().Sessions();
    // Sessions that acquired their handle are left active.
    for (TKuraSession* session : sessions | std::views::reverse) {
      if (!session->AcquiredHandle()) session->SetActive(false);
    }
  }
  Instance().SetActive(value);
}

QString TKuraEngine::EngineVersion() const {
  return QString::fromStdString(Instance().Settings().EngineVersion);
}

bool TKuraEngine::FilterRecordCounts() const {
  return Instance().Settings().FilterRecordCounts;
}

void TKuraEngine::SetFilterRecordCounts(bool value) {
  Instance().SetFilterRecordCounts(value);
}

}  // namespace kura
