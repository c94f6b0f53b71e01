// TSecondaryWindowGeometry: where a secondary window (diary, to-do list)
// keeps its position and size in the settings section "Position".
#pragma once

#include "app/TSettingsCatalog.h"

class QWidget;
class TSettingsStore;

struct TSecondaryWindowGeometry {
  TSetting Top, Left, Height, Width;

  void Read(QWidget& window, const TSettingsStore& store) const;
  void Write(const QWidget& window, TSettingsStore& store) const;
};
