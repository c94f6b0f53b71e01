/*
 * Builds engine error text. The code's template from the error table is filled, in argument order,
 * from the error's context, then cut to 254 bytes on a UTF-8 boundary, and the exception prefixes
 * it with the code number.
 */
#include "engine/error/EKuraEngineError.h"

#include <string_view>

#include "engine/error/KuraErrorCodes.h"

namespace kura {
namespace {

constexpr size_t kMaxMessageBytes = 254;

std::string ArgText(const TKuraErrorInfo& info, TKuraErrorArg arg) {
  const TKuraErrorContext& c = info.Context;
  switch (arg) {
    case TKuraErrorArg::Table: return c.TableName;
    case TKuraErrorArg::Database: return c.DatabaseName;
    case TKuraErrorArg::Field: return c.FieldName;
    case TKuraErrorArg::Index: return c.IndexName;
    case TKuraErrorArg::Message: return c.Message;
    // Numeric context prints as unsigned, so a line of -1 shows as 4294967295.
    case TKuraErrorArg::Line: return std::to_string(static_cast<uint32_t>(c.Line));
    case TKuraErrorArg::Column: return std::to_string(static_cast<uint32_t>(c.Column));
    case TKuraErrorArg::OSError: return std::to_string(static_cast<uint32_t>(info.OSErrorCode));
    case TKuraErrorArg::RemoteName: return c.RemoteName;
    case TKuraErrorArg::UserName: return c.UserName;
    case TKuraErrorArg::Procedure: return c.ProcedureName;
    case TKuraErrorArg::Event: return c.EventName;
  }
  return {};
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  // Steps back over continuation bytes (10xxxxxx) at the cut point: with a two-byte character at
  // bytes 253-254 and limit 254, end moves to 253.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

std::string BuildMessage(const TKuraErrorInfo& info) {
  const TKuraErrorCodeInfo* entry = FindKuraErrorCode(info.ErrorCode);
  if (entry == nullptr) return "An unknown error occurred";
  std::string out;
  size_t next = 0;
  std::string_view tpl = entry->Message;
  // Both %s and %u take the next argument's text; a % followed by anything else is copied as it
  // is.
  for (size_t i = 0; i < tpl.size(); ++i) {
    const bool placeholder =
        tpl[i] == '%' && i + 1 < tpl.size() && (tpl[i + 1] == 's' || tpl[i + 1] == 'u');
    if (!placeholder) {
      out += tpl[i];
      continue;
    }
    // Placeholders beyond the row's arguments are left empty but still consumed.
    if (next < entry->Args.size()) out += ArgText(info, entry->Args[next]);
    ++next;
    ++i;
  }
  return out;
}

std::string ExceptionText(const TKuraErrorInfo& info) {
  // The 254-byte cut covers only the message, not this prefix.
  return "Kura Engine Error # " + std::to_string(info.ErrorCode) + " " + KuraErrorMessage(info);
}

}  // namespace

std::string KuraErrorMessage(const TKuraErrorInfo& info) {
  std::string message = BuildMessage(info);
  CutUtf8(message, kMaxMessageBytes);
  return message;
}

EKuraEngineError::EKuraEngineError(const TKuraErrorInfo& info)
    : EDatabaseError(ExceptionText(info)), FInfo(info) {}

}  // namespace kura
