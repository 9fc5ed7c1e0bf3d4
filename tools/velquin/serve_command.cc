/*
 * Turns the parsed options into a running web view and blocks until it ends. The options fill a
 * setup together with the library's database path and the thumbnail directory from the
 * configuration; the view is built from that setup and bound to its address, and only then is its
 * URL printed. The calling thread runs the view while a second thread watches for an interrupt and
 * stops it. The exit code tells an interrupt from a server that failed on its own.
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
#include "serve_access.h"
#include "serve_view.h"

namespace velquin::tool {

// The parser writes straight into `options`, so that object must outlive the parsing; an option
// that is not given keeps its ServeOptions default.
void addServeOptions(CLI::App *command, ServeOptions &options) {
  command->add_option("-p,--port", options.port, "TCP port to listen on (0: any free port, printed)")
      ->check(CLI::Range(0, 65535));
  command->add_option("--bind", options.bind, "Address to listen on; anything but loopback is reachable by others")
      ->type_name("ADDR");
  command->add_flag("--allow-edits", options.allowEdits, "Let the pages change ratings (same-origin POST only)");
  command->add_option("--threads", options.threads, "Requests served at once")->check(CLI::Range(1, 64));
  command->add_option("--allow-host", options.allowedHosts, "A name or address besides loopback ones to answer to")
      ->type_name("NAME");
  command->add_flag("--no-token", options.noToken, "Ask no token of the pages (only with a loopback --bind)");
  command->add_option("--query-timeout", options.queryTimeout, "Seconds a request's queries may take")
      ->check(CLI::Range(0.01, 3600.0));
}

int runServe(Session &session, const ServeOptions &options, bool verbose) {
  // SQLite gives an empty name for an in-memory or temporary database, which leaves the view no
  // path to open.
  const char *file = sqlite3_db_filename(VelquinGetDBInst(), "main");
  if (file == nullptr || *file == '\0') fail(kExitFramework, "the library has no database file to read");
  std::optional<ConfigValue> thumbnails = readConfigKey(session.configPath(), "THUMBNAIL_PATH=", kThumbnailPathPiece);
  ServeSetup setup;
  setup.databasePath = file;
  setup.thumbnailDirectory = thumbnails ? thumbnails->value : "";
  setup.allowEdits = options.allowEdits;
  setup.threads = options.threads;
  setup.allowedHosts = options.allowedHosts;
  // Cut down to whole milliseconds: 2.5 seconds gives 2500, and the smallest value accepted, 0.01,
  // gives 10.
  setup.queryBudget = std::chrono::milliseconds(static_cast<long long>(options.queryTimeout * 1000));
  // Without a secret, any account of this machine (or of the network) that
  // reaches the port reads the library, however its folders are protected.
  if (options.noToken && !isLoopback(options.bind))
    fail(kExitUsage, "--no-token needs a loopback --bind: on {} anybody who reaches it would read the library",
         options.bind);
  if (!options.noToken) setup.token = newAccessToken();
  if (verbose) {
    // Held through a shared pointer, so copies of the callable lock the same mutex and lines
    // logged from several threads do not mix.
    auto lock = std::make_shared<std::mutex>();
    setup.log = [lock](const std::string &line) {
      std::lock_guard<std::mutex> guard(*lock);
      print("{}\n", line);
      std::fflush(Console::out());
    };
  }
  if (!isLoopback(options.bind))
    warn("serving on {}: anybody who can reach this address and has the token can read the library{}", options.bind,
         options.allowEdits ? " and change its ratings" : "");
  WebView view(session, setup);
  int port = view.bind(options.bind, options.port);
  if (port < 0)
    fail(kExitPartialFailure, "cannot listen on {} port {}: it is in use or not this machine's", options.bind,
         options.port);
  // A wildcard address is no address to open: its loopback one is.
  std::string shown = options.bind == "0.0.0.0" ? "127.0.0.1" : options.bind == "::" ? "::1" : options.bind;
  // "::1" becomes "[::1]": in a URL the colons of a bare IPv6 address would run into the one
  // before the port.
  std::string host = shown.find(':') != std::string::npos ? "[" + shown + "]" : shown;
  print("serving the library on {} (Ctrl-C stops)\n", view.openingUrl(host));
  std::fflush(Console::out());
  CleanStop stop;
  std::atomic<bool> done{false};
  std::thread stopper([&view, &done] {
    while (!interrupted() && !done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    view.stop();
  });
  bool served = view.run();
  // When run() ends without an interrupt, this is what lets the watching thread leave its loop;
  // the join would otherwise go on waiting for a signal.
  done = true;
  stopper.join();
  if (interrupted()) return interruptExitCode();
  if (!served) fail(kExitPartialFailure, "the server stopped: it could not accept connections");
  return kExitSuccess;
}

}  // namespace velquin::tool
