/*
 * The to-do window. The constructor builds a two-column grid filling the window. FormCreate
 * applies the saved position, size and settings font, and SaveGeometry writes position and size
 * back.
 */
#include "app/TFormToDoList.h"

#include <QTableWidget>
#include <QVBoxLayout>

#include "app/TFontSetting.h"
#include "app/TSecondaryWindowGeometry.h"
#include "app/TSettingsStore.h"

namespace {

// Ties this window to its four position keys; FormCreate and SaveGeometry both go through this one
// constant, so the keys read and written always match.
constexpr TSecondaryWindowGeometry KGeometry{TSetting::PositionToDoTop, TSetting::PositionTodoLeft,
                                             TSetting::PositionToDoHeight,
                                             TSetting::PositionToDoWidth};

}  // namespace

TFormToDoList::TFormToDoList(QWidget* parent)
    : QWidget(parent, Qt::Window), FGrid(new QTableWidget(0, 2, this)) {
  setObjectName(QStringLiteral("FormToDoList"));
  setWindowTitle(QStringLiteral("トリヴェル手帳 - To Doリスト"));
  setMinimumWidth(760);
  resize(752, 368);
  FGrid->setObjectName(QStringLiteral("GridToDoList"));
  FGrid->setHorizontalHeaderLabels({QStringLiteral("済"), QStringLiteral("内容")});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGrid);
}

void TFormToDoList::FormCreate(const TSettingsStore& store) {
  KGeometry.Read(*this, store);
  setFont(TFontSetting::Read(store).DisplayFont());
}

void TFormToDoList::SaveGeometry(TSettingsStore& store) const {
  KGeometry.Write(*this, store);
}
