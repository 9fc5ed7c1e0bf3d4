// `velquin serve [--port N] [--bind ADDR] [--allow-edits] [--allow-host NAME]...`: the web view of
// the library (serve_view.h) until Ctrl-C or SIGTERM.
#ifndef VELQUIN_TOOL_SERVE_COMMAND_H
#define VELQUIN_TOOL_SERVE_COMMAND_H

#include <cstddef>
#include <string>
#include <vector>

#include "session.h"

namespace CLI {
class App;
}

namespace velquin::tool {

struct ServeOptions {
  int port = 8080;  // 0: any free port
  std::string bind = "127.0.0.1";
  bool allowEdits = false;
  std::size_t threads = 8;
  std::vector<std::string> allowedHosts;
  bool noToken = false;
  double queryTimeout = 10;  // seconds
};

void addServeOptions(CLI::App *command, ServeOptions &options);
int runServe(Session &session, const ServeOptions &options, bool verbose);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_COMMAND_H
