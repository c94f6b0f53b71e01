// DataSetTypes: the enumerations shared by the dataset framework.
//
// Field types are the framework's; how they map to engine data types and
// subtypes is the table component's business. Bookmarks are opaque byte
// strings made by the record source; an empty bookmark is the null bookmark.
#pragma once

#include <QByteArray>
#include <QFlags>

namespace kura {

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftGuid
};

// The name of a field type as shown in messages ("String", "Integer", ...).
const char* FieldTypeName(TFieldType type);
bool IsBlobType(TFieldType type);
bool IsStringType(TFieldType type);

enum class TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsOpening
};

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

// What the framework asks the record source for.
enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };

// Where a buffered row stands: a stored record, a new row inserted before the
// cursor's record, or a new row appended after the last one.
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

// Notifications from a dataset to its data sources and their links.
enum class TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl
};

// The answer of an OnPostError / OnEditError / OnDeleteError handler.
enum class TDataAction { daFail, daAbort, daRetry };

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)

enum TIndexOption {
  ixPrimary = 0x1,
  ixUnique = 0x2,
  ixDescending = 0x4,
  ixCaseInsensitive = 0x8,
  ixExpression = 0x10,
  ixNonMaintained = 0x20
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)

enum TFieldAttribute { faHiddenCol = 0x1, faReadonly = 0x2, faRequired = 0x4, faFixed = 0x8 };
Q_DECLARE_FLAGS(TFieldAttributes, TFieldAttribute)

using TBookmark = QByteArray;

}  // namespace kura

Q_DECLARE_OPERATORS_FOR_FLAGS(kura::TLocateOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kura::TFilterOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kura::TIndexOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kura::TFieldAttributes)
