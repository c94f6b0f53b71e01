// KuraQueryMessages: the misuse messages of the query component. Messages
// with %1 are filled with QString::arg (DatabaseErrorFmt).
#pragma once

namespace kura::SKuraQueryMsg {

inline constexpr char NoSQLStatement[] = "No SQL statement available";
inline constexpr char NoParameterType[] = "No parameter type for parameter '%1'";

}  // namespace kura::SKuraQueryMsg
