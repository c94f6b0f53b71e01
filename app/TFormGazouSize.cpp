/*
 * Creates the picture size dialog: a title bar without the usual window buttons, kept on top, with
 * its background painted in the tooltip base colour.
 */
#include "app/TFormGazouSize.h"

TFormGazouSize::TFormGazouSize(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormGazouSize"));
  setWindowTitle(QStringLiteral("画像の保存時のサイズ"));
  QPalette tooltip = palette();
  tooltip.setColor(QPalette::Window, tooltip.color(QPalette::ToolTipBase));
  setPalette(tooltip);
  // Without auto-fill, the changed Window colour would not be painted behind the dialog.
  setAutoFillBackground(true);
}
