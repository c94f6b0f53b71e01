// TField: one column of a dataset as the windows see it.
//
// A field reads and writes its value through its dataset, which picks the
// record buffer of the dataset's state (the active row while browsing or
// editing, the old row in old-value state, the candidate row while
// filtering, the row being calculated in calc-fields state).
//
// Values have one native QVariant form per field class (QString for string
// fields, qlonglong for integers, double for floats, bool, QDate, QTime,
// QDateTime, QByteArray for bytes and blobs); an invalid QVariant is NULL.
// Every setter goes the same way:
//   value -> ConvertValue (to the native form; bad text raises)
//         -> CheckValue   (size and range; never alters the value)
//         -> SetData      (dataset: state check, OnValidate, write, OnChange)
// so a refused value leaves the record untouched.
//
// Typed setters. SetAsInteger, SetAsLargeInt, SetAsString and SetAsDateTime
// first offer the value to the field class (SetIntegerDirect and co.): a
// class whose native form is that type converts and checks it itself and
// hands it to the dataset unboxed (TDirectValue), which does the dataset's
// part of SetData unchanged. The refusals, their order and messages, the
// events and the stored bytes are those of SetAsVariant; a value the class
// does not take (NULL, an empty text, a class with other rules) goes down
// SetAsVariant itself.
//
// Field kinds: data fields are bound to a column by name when the dataset
// opens (without regard to case, so a field "disporder" binds to the column
// "Disporder"); calculated and lookup fields live in the buffer's calculated
// area and are filled in calc-fields state.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <functional>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TDataSet;
class TDirectValue;

class TField {
 public:
  using TFieldNotifyEvent = std::function<void(TField&)>;
  using TFieldGetTextEvent = std::function<void(TField&, QString& text, bool displayText)>;
  using TFieldSetTextEvent = std::function<void(TField&, const QString& text)>;
  using TFieldValidateEvent = std::function<void(TField&, const QVariant& newValue)>;

  TField(const QString& fieldName, TFieldType dataType, int size = 0);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& name);
  TFieldType DataType() const { return FDataType; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return FFieldKind != TFieldKind::fkData; }
  // 1-based column number while bound to a column, 0 otherwise.
  int FieldNo() const { return FFieldNo; }
  int Index() const { return FIndex; }
  TDataSet* DataSet() const { return FDataSet; }
  int Size() const { return FSize; }
  virtual void SetSize(int size);
  bool IsBlob() const { return IsBlobType(FDataType); }

  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const QString& value) { FDisplayLabel = value; }
  int DisplayWidth() const { return FDisplayWidth; }
  void SetDisplayWidth(int value) { FDisplayWidth = value; }
  const QString& Origin() const { return FOrigin; }
  void SetOrigin(const QString& value) { FOrigin = value; }
  const QLocale& Locale() const { return FLocale; }
  void SetLocale(const QLocale& locale) { FLocale = locale; }
  // True when the dataset is open, can modify and this field is writable.
  bool CanModify() const;

  // Lookup fields: KeyFields of this dataset are looked up as
  // LookupKeyFields in LookupDataSet; the value is its LookupResultField.
  TDataSet* LookupDataSet = nullptr;
  QString KeyFields, LookupKeyFields, LookupResultField;

  bool IsNull() const;
  void Clear() { SetData(QVariant()); }
  // The native value, invalid when NULL; false when NULL.
  bool GetData(QVariant& native) const;
  // Writes a native value (already converted and checked) through the dataset.
  void SetData(const QVariant& native);

  QVariant Value() const { return AsVariant(); }
  void SetValue(const QVariant& value) { SetAsVariant(value); }
  QVariant AsVariant() const;
  void SetAsVariant(const QVariant& value);
  QString AsString() const;
  void SetAsString(const QString& value) {
    if (!SetTextDirect(value)) SetAsVariant(value);
  }
  qint32 AsInteger() const;
  void SetAsInteger(qint32 value) { SetAsLargeInt(value); }
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 value) {
    if (!SetIntegerDirect(value)) SetAsVariant(QVariant::fromValue<qlonglong>(value));
  }
  double AsFloat() const;
  void SetAsFloat(double value) { SetAsVariant(value); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { SetAsFloat(value); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetAsVariant(value); }
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime& value) {
    if (!SetDateTimeDirect(value)) SetAsVariant(value);
  }
  QByteArray AsBytes() const;
  void SetAsBytes(const QByteArray& value) { SetAsVariant(value); }

  // The value of the row as it was before Edit (NULL for a new row).
  QVariant OldValue() const;

  // The edit text (OnGetText with displayText false, else the edit format)
  // and the display text (OnGetText with displayText true, else the display
  // format). SetText goes through OnSetText when assigned.
  QString Text() const;
  void SetText(const QString& text);
  QString DisplayText() const;

  // The value converted to this field's native form, without checks; raises
  // for text that is no value of this type. NULL stays NULL.
  QVariant ConvertToNative(const QVariant& value) const;

  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnChange;
  TFieldValidateEvent OnValidate;

 protected:
  virtual QVariant ConvertValue(const QVariant& value) const = 0;
  // The typed setters' fast paths (see above): true when the class took the
  // value (written, or refused with its error); false leaves it to
  // SetAsVariant. A class overriding one must refuse exactly what
  // ConvertValue and CheckValue refuse, and write through WriteDirect.
  virtual bool SetIntegerDirect(qint64 /*value*/) { return false; }
  virtual bool SetTextDirect(const QString& /*value*/) { return false; }
  virtual bool SetDateTimeDirect(const QDateTime& /*value*/) { return false; }
  // SetData for a converted and checked value given unboxed.
  void WriteDirect(const TDirectValue& value);
  virtual void CheckValue(const QVariant& native) const;
  virtual QString GetAsString(const QVariant& native) const;
  virtual qint64 GetAsLargeInt(const QVariant& native) const;
  virtual double GetAsFloat(const QVariant& native) const;
  virtual bool GetAsBoolean(const QVariant& native) const;
  virtual QDateTime GetAsDateTime(const QVariant& native) const;
  virtual QByteArray GetAsBytes(const QVariant& native) const;
  virtual QVariant GetAsVariant(const QVariant& native) const { return native; }
  // The text of a non-NULL value for display (true) or editing (false).
  virtual QString FormatText(const QVariant& native, bool displayText) const;
  [[noreturn]] void AccessError(const char* typeName) const;
  [[noreturn]] void ConvertError(const char* format, const QString& text) const;

 private:
  friend class TDataSet;
  friend class TFields;
  void Validate(const QVariant& native);
  void Change();

  QString FFieldName;
  TFieldType FDataType;
  TFieldKind FFieldKind = TFieldKind::fkData;
  int FSize;
  int FFieldNo = 0;
  int FIndex = -1;
  int FCalcIndex = -1;
  TDataSet* FDataSet = nullptr;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  bool FValidating = false;
  QString FDisplayLabel;
  int FDisplayWidth = 0;
  QString FOrigin;
  QLocale FLocale;
};

}  // namespace kura
