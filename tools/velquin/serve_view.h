// `velquin serve`: the library in a browser. An HTTP server (cpp-httplib)
// with server-rendered pages of albums, photos, videos and documents, a
// search in the query language of `ls`, a JSON API of the same shapes as
// the tool's --json, the pictures of the thumbnail directory and nothing
// else on disk, and a change counter that lets a page follow the analysers.
#ifndef VELQUIN_TOOL_SERVE_VIEW_H
#define VELQUIN_TOOL_SERVE_VIEW_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session.h"

namespace velquin::tool {

struct ServeSetup {
  std::string databasePath;
  std::string thumbnailDirectory;
  bool allowEdits = false;
  std::size_t threads = 8;
  // The secret every request must carry (serve_access.h); empty for none.
  std::string token;
  // Names and addresses besides loopback ones that requests may give as Host.
  std::vector<std::string> allowedHosts;
  // How long the queries of one request may run (SQLite's progress handler).
  std::chrono::milliseconds queryBudget{10000};
  // Called with one line per request ("GET /albums 200") when set.
  std::function<void(const std::string &)> log;
};

class WebView {
 public:
  WebView(Session &session, ServeSetup setup);
  ~WebView();
  WebView(const WebView &) = delete;
  WebView &operator=(const WebView &) = delete;

  // Binds to `address`:`port` (0 for any free port); answers the port, or
  // -1 when the address cannot be bound.
  int bind(const std::string &address, int port);
  // The address to open in a browser, token included, once bound.
  std::string openingUrl(const std::string &shownHost) const;
  // Serves until stop(); answers false when serving failed.
  bool run();
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether `address` is a loopback address (127.0.0.0/8, ::1, localhost).
bool isLoopback(const std::string &address);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_VIEW_H
