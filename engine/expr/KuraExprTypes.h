// KuraExprTypes: node kinds, operators and parse options of the expression
// language. The numeric values are part of the serialised tree format and
// must not change.
#pragma once

#include <cstdint>

namespace kura {

enum TKuraExprTokenType : uint8_t {
  etNULL = 0,
  etUNARY = 1,
  etBINARY = 2,
  etCOMPARE = 3,    // string comparison prepared for partial length and case
  etEXTBINARY = 4,  // LIKE, IN, BETWEEN and negations; operands in arguments
  etFIELD = 5,
  etCONST = 6,
  etTUPLE = 7,
  etFUNC = 8,  // operands in arguments
};

enum TKuraExprOperator : uint8_t {
  eoNOTDEFINED,
  eoISBLANK,
  eoNOTBLANK,
  eoEQ,
  eoNE,
  eoGT,
  eoLT,
  eoGE,
  eoLE,
  eoNOT,
  eoAND,
  eoOR,
  eoTUPLE,
  eoFIELD,
  eoCONST,
  eoMINUS,
  eoPLUS,
  eoADD,
  eoSUB,
  eoMUL,
  eoDIV,
  eoSUM,
  eoRUNSUM,
  eoCOUNT,
  eoMIN,
  eoMAX,
  eoAVG,
  eoSTDDEV,
  eoLIKE,
  eoIN,
  eoSUBIN,
  eoUPPER,
  eoLOWER,
  eoBETWEEN,
  eoNOTBETWEEN,
  eoNOTLIKE,
  eoNOTIN,
  eoNOTSUBIN,
  eoSUBSTRING,
  eoREPLACE,
  eoPOS,
  eoOCCURS,
  eoTRIMLEADING,
  eoTRIMTRAILING,
  eoTRIMBOTH,
  eoLENGTH,
  eoLEFT,
  eoRIGHT,
  eoREPEAT,
  eoCONCAT,
  eoCAST,
  eoEXTRACTYEAR,
  eoEXTRACTMONTH,
  eoEXTRACTWEEK,
  eoEXTRACTDAY,
  eoEXTRACTDAYOFWEEK,
  eoEXTRACTDAYOFYEAR,
  eoEXTRACTHOUR,
  eoEXTRACTMINUTE,
  eoEXTRACTSECOND,
  eoEXTRACTMSECOND,
  eoMSECSYEARS,
  eoMSECSDAYS,
  eoMSECSHOURS,
  eoMSECSMINS,
  eoMSECSSECS,
  eoMSECSMSECS,
  eoIF,
  eoCOALESCE,
  eoIFNULL,
  eoABS,
  eoROUND,
  eoMOD,
  eoACOS,
  eoASIN,
  eoATAN,
  eoATAN2,
  eoCEILING,
  eoCOS,
  eoCOT,
  eoDEGREES,
  eoEXP,
  eoFLOOR,
  eoLOG,
  eoLOG10,
  eoPI,
  eoPOWER,
  eoRADIANS,
  eoRAND,
  eoSIGN,
  eoSIN,
  eoSQRT,
  eoTAN,
  eoTRUNCATE,
  eoTEXTSEARCH,
  eoTEXTOCCURS,
  eoLASTAUTOINC,
  eoIDENTCURRENT,
  eoCUSTOMFUNC,
  eoCURDATE,
  eoCURTIME,
  eoCURTIMESTAMP,
  eoCURGUID,
  eoSUBEXISTS,
  eoNOTSUBEXISTS,
  eoNULLIF,
  eoCASE,
  eoCASEOPTION,
  eoCASERESULT,
  eoLIST,
};

// Parse options (a set of modifiers).
enum TKuraParseModifiers : uint8_t {
  pmAllowAggregates = 1 << 0,
  pmAllowAllFields = 1 << 1,       // '*' as an operand
  pmAllowExtPredicates = 1 << 2,   // LIKE, IN, BETWEEN, IS and NOT before them
  pmAllowParameters = 1 << 3,      // '?'
  pmAllowSubSelects = 1 << 4,      // IN (SELECT ...)
  pmAllowTableQualifier = 1 << 5,  // table.column
};
using TKuraParseOptions = uint8_t;

// Whether comparison operator `op` holds for a three-way comparison result
// `c` (negative, zero, positive); false for an operator that is no comparison.
inline bool KuraOrderHolds(TKuraExprOperator op, int c) {
  switch (op) {
    case eoEQ:
      return c == 0;
    case eoNE:
      return c != 0;
    case eoGT:
      return c > 0;
    case eoLT:
      return c < 0;
    case eoGE:
      return c >= 0;
    case eoLE:
      return c <= 0;
    default:
      return false;
  }
}

}  // namespace kura
