// TDBImage: shows the picture held in a graphic blob field, scaled to fit
// (never enlarged) and centred.
//
// The field keeps the picture's file bytes (JPEG for the diary). Clear,
// cut, paste and loading a file change the field at once, in the row's
// edit buffer: the dataset goes into edit state first and the change is
// written when the row is posted; cancelling the row restores the old
// picture. A pasted image is stored as JPEG (quality 90), or PNG when no
// JPEG writer is available. Bytes that are no picture show as an empty
// frame; the bytes stay as they are.
//
// The context menu offers cut, copy, paste, delete and save.
#pragma once

#include <QFrame>
#include <QImage>

#include "data/framework/TFieldDataLink.h"

namespace kura {
class TDataSource;
class TField;
}  // namespace kura

class TDBImage : public QFrame {
  Q_OBJECT

 public:
  explicit TDBImage(QWidget* parent = nullptr);

  kura::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(kura::TDataSource* source) { FDataLink.SetDataSource(source); }
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
  kura::TField* Field() const { return FDataLink.Field(); }
  // The picture shown (null when the field is empty or holds no picture).
  const QImage& Picture() const { return FPicture; }

  // Each returns whether it did its work; failures are shown to the user.
  bool CopyToClipboard();
  bool CutToClipboard();
  bool PasteFromClipboard();
  bool ClearPicture();
  // Stores the file's bytes unchanged / writes the field's bytes unchanged.
  bool LoadFromFile(const QString& path);
  bool SaveToFile(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void DataChange();
  bool StoreBytes(const QByteArray& bytes);
  void SaveWithDialog();
  static QByteArray Encode(const QImage& image);

  kura::TFieldDataLink FDataLink;
  QImage FPicture;
};
