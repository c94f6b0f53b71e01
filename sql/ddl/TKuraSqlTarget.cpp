/*
 * Splits a table name that may carry a folder into the bare table name and the database that holds
 * it. A name without a folder uses the caller's database. With a folder, a database is opened
 * through the session, either the memory database or the folder itself, and the destructor closes
 * it again.
 */
#include "sql/ddl/TKuraSqlTarget.h"

#include <algorithm>
#include <cctype>

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura {
namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (suffix.empty() || text.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

std::string Trimmed(std::string text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  const size_t first = text.find_first_not_of(c);
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

TKuraSqlTarget::TKuraSqlTarget(TKuraDatabaseManager& own, const std::string& name)
    : FDatabase(&own) {
  std::string path = name;
  // Both slash forms become backslashes, so the cut below finds the last backslash or drive colon;
  // for example, "data/orders" gives the table "orders" in the folder "data\".
  std::replace(path.begin(), path.end(), '/', '\\');
  const size_t cut = path.find_last_of("\\:");
  FTableName = cut == std::string::npos ? path : path.substr(cut + 1);
  // The data extension is matched without regard to case and removed from the table name.
  if (EndsWithNoCase(FTableName, own.Extensions().Data)) {
    FTableName.erase(FTableName.size() - own.Extensions().Data.size());
  }
  if (cut == std::string::npos) return;
  std::string folder = path.substr(0, cut + 1);
  TKuraSessionManager& session = own.Session();
  // Leading and trailing backslashes are removed before the memory-name test, so "\name\" is
  // tested as "name".
  if (TKuraDatabaseManager::IsMemoryName(Trimmed(folder, '\\'))) {
    FDatabase = &session.OpenDatabase(TKuraDatabaseManager::MemoryName, "", false);
  } else {
    // The folder goes to the session with forward slashes and still ends in a separator.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    FDatabase = &session.OpenDatabase(folder, folder, false);
  }
  FOpened = true;
}

TKuraSqlTarget::~TKuraSqlTarget() {
  if (FOpened) FDatabase->Session().CloseDatabase(*FDatabase);
}

}  // namespace kura
