// An in-memory database holding the real schema, for benchmarks that call
// an extractor's import directly. Its user compiles src/store/schema.cc.
#ifndef VELQUIN_BENCH_SUPPORT_SCHEMA_DATABASE_H
#define VELQUIN_BENCH_SUPPORT_SCHEMA_DATABASE_H

#include <sqlite3.h>

#include "store/schema.h"

namespace velquin::bench {

// The caller closes it.
inline sqlite3 *databaseWithSchema() {
  sqlite3 *db = nullptr;
  sqlite3_open(":memory:", &db);
  for (const CreationText &text : kCreationTexts) sqlite3_exec(db, text.sql, nullptr, nullptr, nullptr);
  return db;
}

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_SUPPORT_SCHEMA_DATABASE_H
