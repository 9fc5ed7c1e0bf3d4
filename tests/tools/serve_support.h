// A library imported from the sample files and `velquin serve` running on
// it in a process of its own, on a free loopback port, with every request
// it answers logged (-v) so that a test can tell what a browser fetched.
#ifndef VELQUIN_TESTS_TOOLS_SERVE_SUPPORT_H
#define VELQUIN_TESTS_TOOLS_SERVE_SUPPORT_H

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "flow_process.h"
#include "tool_harness.h"

namespace velquin::testing {

class ServedLibrary {
 public:
  // Copies and imports the sample library (analysis included).
  ServedLibrary();
  ~ServedLibrary();

  // Starts `velquin -v serve --port 0 EXTRA...`; fails the test when it
  // does not say its port within a bound. The token of the address it
  // prints is kept: client() and cookieLine() present it.
  void start(const std::vector<std::string> &extra = {});
  void stopServer();
  // SIGTERM, then the exit code (bounded) and how long the exit took.
  int terminate(std::chrono::milliseconds &took);

  const ToolHome &home() const { return home_; }
  const std::string &library() const { return library_; }
  std::string file(const char *relative) const { return library_ + "/" + relative; }
  std::string database() const { return home_.path("data") + "/velquin/library.db"; }
  std::string thumbnails() const { return home_.path("cache") + "/velquin/thumbnails"; }
  int port() const { return port_; }
  // The address to open in a browser: with the token, which the server
  // turns into its cookie.
  std::string url(const std::string &path) const;
  // A client that sends the server's cookie with every request.
  httplib::Client client() const;
  // A client without it.
  httplib::Client stranger() const;
  const std::string &token() const { return token_; }
  std::string cookie() const { return "velquin_token_" + std::to_string(port_) + "=" + token_; }
  // "Cookie: ...\r\n", for requests the test writes itself.
  std::string cookieLine() const { return token_.empty() ? "" : "Cookie: " + cookie() + "\r\n"; }
  // What the server printed: its request log among it.
  std::string log() const { return server_ ? server_->out() : std::string(); }
  std::string errors() const { return server_ ? server_->err() : std::string(); }

  // `velquin ARGUMENTS...`, failing the test on a non-zero exit.
  ToolRun tool(const std::vector<std::string> &arguments) const;
  // A stored id: `sql` must select one text value.
  std::string scalar(const std::string &sql) const;

 private:
  ToolHome home_;
  std::string library_;
  std::unique_ptr<RunningTool> server_;
  int port_ = -1;
  std::string token_;
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_TOOLS_SERVE_SUPPORT_H
