/*
 * Creates the picture search dialog, kept above other windows, with only its name and caption set.
 */
#include "app/TFormGazouKensaku.h"

TFormGazouKensaku::TFormGazouKensaku(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormGazouKensaku"));
  setWindowTitle(QStringLiteral("画像検索"));
}
