// TFormDiary: the diary window, one page per calendar date. For now the
// window itself: caption, size limits, help context, its saved position and
// the font of the settings; the pages arrive with the diary feature.
#pragma once

#include <QWidget>

class TSettingsStore;

class TFormDiary : public QWidget {
  Q_OBJECT

 public:
  explicit TFormDiary(QWidget* parent = nullptr);

  // Creation handler: position, size and font from the settings.
  void FormCreate(const TSettingsStore& store);
  void SaveGeometry(TSettingsStore& store) const;
  int PanelDiaryWidth() const { return FPanelDiaryWidth; }

 private:
  int FPanelDiaryWidth = 356;
};
