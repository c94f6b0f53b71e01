/*
 * Binds an image frame to a blob field through a field data link. Each data change decodes the
 * field's bytes into FPicture and repaints. Clipboard, file and menu actions write bytes back
 * through StoreBytes, which enters edit state under TDBMessagePresenter::Guard. Saving writes the
 * field's stored bytes, not the decoded image.
 */
#include "dbcontrols/TDBImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>

#include "data/framework/TField.h"
#include "dbcontrols/TDBMessagePresenter.h"

TDBImage::TDBImage(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setMinimumSize(16, 16);
  // The link calls this on every data change of the field, including moves to another record.
  FDataLink.OnDataChange = [this] { DataChange(); };
}

void TDBImage::DataChange() {
  const kura::TField* field = FDataLink.Field();
  // Bytes that do not decode give a null image, so only the frame is painted; the field keeps the
  // bytes.
  FPicture = field && !field->IsNull() ? QImage::fromData(field->AsBytes()) : QImage();
  update();
}

QByteArray TDBImage::Encode(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 90)) {
    // The buffer is emptied and rewound so that the PNG output does not follow partial JPEG
    // output.
    bytes.clear();
    buffer.seek(0);
    image.save(&buffer, "PNG");
  }
  return bytes;
}

// The dataset goes into edit state first; the field then takes the bytes
// (an empty array clears it).
bool TDBImage::StoreBytes(const QByteArray& bytes) {
  // True only when Guard reports no failure and the link is still editing; a refused EditField
  // returns early, so Editing is false and the result is false.
  return TDBMessagePresenter::Guard(this,
                                    [this, &bytes] {
                                      kura::TField* field = FDataLink.Field();
                                      if (!field || !FDataLink.EditField()) return;
                                      if (bytes.isEmpty()) {
                                        field->Clear();
                                      } else {
                                        field->SetAsBytes(bytes);
                                      }
                                    }) &&
         FDataLink.Editing();
}

bool TDBImage::CopyToClipboard() {
  if (FPicture.isNull()) return false;
  QGuiApplication::clipboard()->setImage(FPicture);
  return true;
}

bool TDBImage::CutToClipboard() {
  // Clears only after a successful copy, so with no picture the field is not touched.
  return CopyToClipboard() && ClearPicture();
}

bool TDBImage::PasteFromClipboard() {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return false;
  return StoreBytes(Encode(image));
}

bool TDBImage::ClearPicture() {
  // An empty array makes StoreBytes clear the field.
  return StoreBytes({});
}

bool TDBImage::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    TDBMessagePresenter::ShowError(
        this, QStringLiteral("ファイル「%1」を開けません: %2").arg(path, file.errorString()));
    return false;
  }
  // The file's bytes are stored without re-encoding; an empty file clears the field.
  return StoreBytes(file.readAll());
}

// Written through a temporary file, so a failed save never leaves a
// half-written picture behind.
bool TDBImage::SaveToFile(const QString& path) {
  const kura::TField* field = FDataLink.Field();
  // A null field has nothing to save.
  if (!field || field->IsNull()) return false;
  QSaveFile file(path);
  // commit replaces the target only when opening and writing both succeeded.
  if (!file.open(QIODevice::WriteOnly) || file.write(field->AsBytes()) < 0 || !file.commit()) {
    TDBMessagePresenter::ShowError(
        this, QStringLiteral("ファイル「%1」に保存できません: %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

void TDBImage::SaveWithDialog() {
  const QString path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                    QStringLiteral("JPEG (*.jpg);;* (*)"));
  if (!path.isEmpty()) SaveToFile(path);
}

void TDBImage::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (FPicture.isNull()) return;
  const QRect area = contentsRect();
  QSize size = FPicture.size();
  // Pictures are only scaled down: 800×600 in a 400×400 area becomes 400×300, while smaller
  // pictures keep their size.
  if (size.width() > area.width() || size.height() > area.height())
    size.scale(area.size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), size);
  target.moveCenter(area.center());
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, FPicture);
}

void TDBImage::contextMenuEvent(QContextMenuEvent* event) {
  const bool hasPicture = !FPicture.isNull();
  // Action states are taken once, when the menu opens.
  const bool canModify = FDataLink.CanModify();
  QMenu menu(this);
  menu.addAction(QStringLiteral("切り取り(&T)"), this, [this] { CutToClipboard(); })
      ->setEnabled(hasPicture && canModify);
  menu.addAction(QStringLiteral("コピー(&C)"), this, [this] { CopyToClipboard(); })
      ->setEnabled(hasPicture);
  menu.addAction(QStringLiteral("貼り付け(&P)"), this, [this] { PasteFromClipboard(); })
      ->setEnabled(canModify && QGuiApplication::clipboard()->mimeData() &&
                   QGuiApplication::clipboard()->mimeData()->hasImage());
  menu.addAction(QStringLiteral("削除(&D)"), this, [this] { ClearPicture(); })
      ->setEnabled(hasPicture && canModify);
  menu.addSeparator();
  menu.addAction(QStringLiteral("保存(&S)..."), this, [this] { SaveWithDialog(); })
      ->setEnabled(hasPicture);
  menu.exec(event->globalPos());
}
