// TFormGazouKensaku: the picture search tool window of the diary (find the
// previous or next day with a picture). For now the window itself.
#pragma once

#include <QDialog>

class TFormGazouKensaku : public QDialog {
  Q_OBJECT

 public:
  explicit TFormGazouKensaku(QWidget* parent = nullptr);
};
