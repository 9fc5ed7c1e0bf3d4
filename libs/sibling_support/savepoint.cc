#include "sibling_support/savepoint.h"

namespace velquin::sibling {

Savepoint::Savepoint(sqlite3 *db, std::string name) : db_(db), name_(std::move(name)) {
  opened_ = sqlite3_exec(db_, ("SAVEPOINT " + name_ + ";").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Savepoint::~Savepoint() {
  if (!opened_ || done_) return;
  // SQLite rolled the whole transaction back already (a full disk, an I/O
  // error): there is nothing to undo, and a failing ROLLBACK TO would
  // replace the connection's error with its own.
  if (sqlite3_get_autocommit(db_)) return;
  sqlite3_exec(db_, ("ROLLBACK TO " + name_ + ";").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db_, ("RELEASE " + name_ + ";").c_str(), nullptr, nullptr, nullptr);
}

bool Savepoint::commit() {
  if (!opened_ || done_) return false;
  if (sqlite3_exec(db_, ("RELEASE " + name_ + ";").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  done_ = true;
  return true;
}

}  // namespace velquin::sibling
