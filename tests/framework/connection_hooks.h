// A look inside the framework's own SQLite connections. SQLite runs every
// registered auto-extension on each connection opened in the process, so
// while a ConnectionHooks lives, every new connection (the framework's
// included) records the statements it starts and refuses the names the
// test denies.
#ifndef VELQUIN_TESTS_FRAMEWORK_CONNECTION_HOOKS_H
#define VELQUIN_TESTS_FRAMEWORK_CONNECTION_HOOKS_H

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

namespace velquin::testing {

class ConnectionHooks {
 public:
  // One statement as it started to run: where, its text, and when.
  struct Started {
    sqlite3 *connection;
    std::string sql;
    std::chrono::steady_clock::time_point at;
  };

  ConnectionHooks();
  // New connections are left alone again; the hooks stay on the connections
  // opened meanwhile until they are closed.
  ~ConnectionHooks();
  ConnectionHooks(const ConnectionHooks &) = delete;
  ConnectionHooks &operator=(const ConnectionHooks &) = delete;

  // Statements that create the table, index or trigger of this name, or run
  // the pragma of this name, fail to compile with "not authorized".
  void deny(const std::string &name);
  // In the order they started, on whichever thread.
  std::vector<Started> started() const;
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_FRAMEWORK_CONNECTION_HOOKS_H
