// TUtf8LengthValidator: accepts a text only while its UTF-8 form fits in
// MaxBytes bytes (0 = no limit). Text fields are sized in bytes, and a
// Japanese character takes three of them, so a character count would let
// too much through.
//
// A change that would not fit is refused whole (the edit keeps its text and
// emits inputRejected); the validator never shortens a text, so no
// character is ever cut in half.
#pragma once

#include <QValidator>

class TUtf8LengthValidator : public QValidator {
  Q_OBJECT

 public:
  explicit TUtf8LengthValidator(QObject* parent = nullptr) : QValidator(parent) {}

  int MaxBytes() const { return FMaxBytes; }
  void SetMaxBytes(int value) { FMaxBytes = value; }
  static qsizetype ByteLength(const QString& text) { return text.toUtf8().size(); }

  State validate(QString& input, int& pos) const override;

 private:
  int FMaxBytes = 0;
};
