/*
 * Declares the options of the web server command and runs the server until it is interrupted or
 * fails. runServe gathers the settings, binds the port, prints the address and then blocks in the
 * view's run. A second thread watches for the interrupt, because the first one is busy serving,
 * and stops the view from outside. The two threads share only the view and an atomic flag.
 */
#include "serve_command.h"

#include <sqlite3.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "config.h"
#include "console.h"
#include "errors.h"
#include "interrupt.h"
#include "serve_view.h"

namespace velquin::tool {

// CLI11 keeps references to the fields and fills them when the command line is parsed, so
// `options` must live at least until then.
void addServeOptions(CLI::App *command, ServeOptions &options) {
  command->add_option("-p,--port", options.port, "TCP port to listen on (0: any free port, printed)")
      ->check(CLI::Range(0, 65535));
  command->add_option("--bind", options.bind, "Address to listen on; anything but loopback is reachable by others")
      ->type_name("ADDR");
  command->add_flag("--allow-edits", options.allowEdits, "Let the pages change ratings (same-origin POST only)");
  command->add_option("--threads", options.threads, "Requests served at once")->check(CLI::Range(1, 64));
}

int runServe(Session &session, const ServeOptions &options, bool verbose) {
  const char *file = sqlite3_db_filename(VelquinGetDBInst(), "main");
  // SQLite answers null or an empty name for a database that is in memory or temporary, which
  // leaves no file to hand to the view.
  if (file == nullptr || *file == '\0') fail(kExitFramework, "the library has no database file to read");
  std::optional<ConfigValue> thumbnails = readConfigKey(session.configPath(), "THUMBNAIL_PATH=", kThumbnailPathPiece);
  ServeSetup setup;
  setup.databasePath = file;
  // Without a configured directory the server still starts; readFileInside answers nothing for an
  // empty directory name.
  setup.thumbnailDirectory = thumbnails ? thumbnails->value : "";
  setup.allowEdits = options.allowEdits;
  setup.threads = options.threads;
  if (verbose) {
    // The mutex sits behind a shared_ptr because a mutex cannot be copied and the lambda has to
    // be; its copies then share one lock. The lock keeps a line and its flush together when
    // several requests log at once.
    auto lock = std::make_shared<std::mutex>();
    setup.log = [lock](const std::string &line) {
      std::lock_guard<std::mutex> guard(*lock);
      print("{}\n", line);
      std::fflush(Console::out());
    };
  }
  if (!isLoopback(options.bind))
    warn("serving on {}: anybody who can reach this address can read the library{}", options.bind,
         options.allowEdits ? " and change its ratings" : "");
  WebView view(session, setup);
  // The port printed below is the one answered here, not options.port, which may be 0.
  int port = view.bind(options.bind, options.port);
  if (port < 0)
    fail(kExitPartialFailure, "cannot listen on {} port {}: it is in use or not this machine's", options.bind,
         options.port);
  std::string host = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  print("serving the library on http://{}:{}/ (Ctrl-C stops)\n", host, port);
  // run blocks from here on, so a script waiting to read the address would otherwise not get it
  // from a buffered output.
  std::fflush(Console::out());
  CleanStop stop;
  std::atomic<bool> done{false};
  std::thread stopper([&view, &done] {
    while (!interrupted() && !done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    view.stop();
  });
  bool served = view.run();
  // Must be set before the join: if run ended without an interrupt, the stopper would otherwise
  // loop for ever and the join would never return.
  done = true;
  stopper.join();
  // Asked before `served`, so a stop by the user gives the interrupt's exit code whatever run
  // answered.
  if (interrupted()) return interruptExitCode();
  if (!served) fail(kExitPartialFailure, "the server stopped: it could not accept connections");
  return kExitSuccess;
}

}  // namespace velquin::tool
