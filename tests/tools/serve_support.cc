/*
 * Runs the tool against a temporary library for the serve tests. The constructor imports the
 * sample files; start() then launches the server and polls its output until the printed address
 * yields a port and perhaps a token. url(), client() and stranger() build on those two values, so
 * they need a successful start() first. tool() and scalar() run separate processes on the same
 * home and need no server.
 */
#include "serve_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

namespace velquin::testing {

// Relies on home_ being declared before library_, since members are initialised in that order.
ServedLibrary::ServedLibrary() : library_(home_.copySampleLibrary()) {
  ToolRun imported = home_.run({"import", library_});
  EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
}

ServedLibrary::~ServedLibrary() { stopServer(); }

void ServedLibrary::start(const std::vector<std::string> &extra) {
  // A request the server refuses before reading it all (413 for a body too
  // large) is answered and closed while the client still writes: the write
  // fails with EPIPE, which must not end the test program by its signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments{"-v", "serve", "--port", "0"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  server_ = std::make_unique<RunningTool>(home_, arguments);
  // Group 1 is the port, group 3 the token. The closing space or newline keeps a half-printed
  // address from matching with its token missing or cut short.
  std::regex announced("http://[^ ]+:(\\d+)/(\\?token=([0-9a-f]+))?[ \n]");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    std::smatch match;
    std::string out = server_->out();
    if (std::regex_search(out, match, announced)) {
      port_ = std::stoi(match[1]);
      token_ = match[3];
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // FAIL leaves start() alone: the calling test goes on unless it checks for the failure.
  FAIL() << "the server did not say its port: " << server_->out() << server_->err();
}

void ServedLibrary::stopServer() { server_.reset(); }

int ServedLibrary::terminate(std::chrono::milliseconds &took) {
  auto since = Clock::now();
  server_->signal(SIGTERM);
  return server_->wait(since, took);
}

std::string ServedLibrary::url(const std::string &path) const {
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
  // "/albums?limit=2" already has a query and gets "&token=", "/albums" gets "?token=".
  if (!token_.empty()) url += (path.find('?') == std::string::npos ? "?token=" : "&token=") + token_;
  return url;
}

httplib::Client ServedLibrary::stranger() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(20, 0);
  return client;
}

httplib::Client ServedLibrary::client() const {
  httplib::Client client = stranger();
  if (!token_.empty()) client.set_default_headers({{"Cookie", cookie()}});
  return client;
}

ToolRun ServedLibrary::tool(const std::vector<std::string> &arguments) const {
  ToolRun run = home_.run(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  return run;
}

std::string ServedLibrary::scalar(const std::string &sql) const {
  ToolRun run = tool({"sql", sql, "--json"});
  nlohmann::json rows = nlohmann::json::parse(run.out, nullptr, false);
  if (rows.is_discarded() || !rows.is_array() || rows.empty() || !rows[0].is_object() || rows[0].empty()) {
    ADD_FAILURE() << "no value for " << sql << ": " << run.out;
    return {};
  }
  const nlohmann::json &value = rows[0].begin().value();
  // Text comes back without its JSON quotes; a number 7 becomes "7" and NULL becomes "null".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace velquin::testing
