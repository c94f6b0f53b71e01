// The table-creation scripts the application runs at every start, under the
// names the SQL tests use: the very bytes of app/TableScriptTexts.h.
#pragma once

#include "app/TableScriptTexts.h"

namespace kura::test {

inline constexpr const char* kAppointmentsScript = torivelle::KAppointments;
inline constexpr const char* kDiaryScript = torivelle::KDiary;
inline constexpr const char* kTasksScript = torivelle::KTasks;

}  // namespace kura::test
