/*
 * Sets up the diary window. The constructor fixes its caption, size limits and help context 40.
 * FormCreate reads position, size, panel width and font from the settings, and SaveGeometry writes
 * position, size and panel width back under the same keys.
 */
#include "app/TFormDiary.h"

#include "app/TFontSetting.h"
#include "app/THelpSystem.h"
#include "app/TSecondaryWindowGeometry.h"
#include "app/TSettingsStore.h"

namespace {

constexpr TSecondaryWindowGeometry KGeometry{
    TSetting::PositionDiaryTop, TSetting::PositionDiaryLeft, TSetting::PositionDiaryHeight,
    TSetting::PositionDiaryWidth};

}  // namespace

TFormDiary::TFormDiary(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormDiary"));
  setWindowTitle(QStringLiteral("トリヴェル手帳"));
  setMinimumSize(740, 430);
  resize(724, 391);
  THelpSystem::SetContext(this, 40);
}

void TFormDiary::FormCreate(const TSettingsStore& store) {
  KGeometry.Read(*this, store);
  // The panel width is only carried through: read here, exposed by PanelDiaryWidth and written
  // back by SaveGeometry.
  FPanelDiaryWidth = store.ReadInteger(TSetting::PositionPanelDiaryWidth);
  setFont(TFontSetting::Read(store).DisplayFont());
}

void TFormDiary::SaveGeometry(TSettingsStore& store) const {
  KGeometry.Write(*this, store);
  store.WriteInteger(TSetting::PositionPanelDiaryWidth, FPanelDiaryWidth);
}
