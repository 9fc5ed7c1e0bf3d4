// A savepoint of an extractor's own around all the rows of one file, so that
// a failure leaves no half-written file behind, whatever transaction the
// framework has opened around the import.
#ifndef VELQUIN_SIBLING_SUPPORT_SAVEPOINT_H
#define VELQUIN_SIBLING_SUPPORT_SAVEPOINT_H

#include <sqlite3.h>

#include <string>

namespace velquin::sibling {

class Savepoint {
 public:
  // Opens "SAVEPOINT <name>"; check opened().
  Savepoint(sqlite3 *db, std::string name);
  // Rolls back to the savepoint and releases it unless commit() ran.
  ~Savepoint();
  Savepoint(const Savepoint &) = delete;
  Savepoint &operator=(const Savepoint &) = delete;

  bool opened() const { return opened_; }
  // Releases the savepoint, keeping its rows. False when that failed (the
  // rows are then rolled back by the destructor).
  bool commit();

 private:
  sqlite3 *db_;
  std::string name_;
  bool opened_ = false;
  bool done_ = false;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_SAVEPOINT_H
