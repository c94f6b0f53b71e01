// TFormToDoList: the to-do window. For now the window itself with its grid
// columns "done" and "content"; the task list arrives with the to-do feature.
#pragma once

#include <QWidget>

class QTableWidget;
class TSettingsStore;

class TFormToDoList : public QWidget {
  Q_OBJECT

 public:
  explicit TFormToDoList(QWidget* parent = nullptr);

  void FormCreate(const TSettingsStore& store);
  void SaveGeometry(TSettingsStore& store) const;

  QTableWidget& Grid() const { return *FGrid; }

 private:
  QTableWidget* FGrid;
};
