// TFormGazouSize: the picture size dialog of the diary (the width a loaded
// picture is shrunk to). For now the dialog itself.
#pragma once

#include <QDialog>

class TFormGazouSize : public QDialog {
  Q_OBJECT

 public:
  explicit TFormGazouSize(QWidget* parent = nullptr);
};
