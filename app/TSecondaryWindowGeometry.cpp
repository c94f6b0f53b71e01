/*
 * Moves and resizes a window from four stored integers and writes its current position and size
 * back; the four TSetting fields choose which settings entries are used.
 */
#include "app/TSecondaryWindowGeometry.h"

#include <QWidget>

#include "app/TSettingsStore.h"

void TSecondaryWindowGeometry::Read(QWidget& window, const TSettingsStore& store) const {
  window.move(store.ReadInteger(Left), store.ReadInteger(Top));
  window.resize(store.ReadInteger(Width), store.ReadInteger(Height));
}

void TSecondaryWindowGeometry::Write(const QWidget& window, TSettingsStore& store) const {
  store.WriteInteger(Top, window.y());
  store.WriteInteger(Left, window.x());
  store.WriteInteger(Height, window.height());
  store.WriteInteger(Width, window.width());
}
