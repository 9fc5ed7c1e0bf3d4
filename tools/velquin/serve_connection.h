// The web view's HTTP server: cpp-httplib's, with its connections served
// here. httplib bounds each read and each write of a connection by its
// timeout, not a request or an answer as a whole, so a client that sends
// its request a byte every few seconds, or takes its answer that slowly,
// would hold one of the threads for as long as it liked. Here a request
// must be read within the read timeout from its first byte on, and its
// answer written within the write timeout from its first byte on
// (set_read_timeout, set_write_timeout); a connection that overruns either
// is closed. Keep-alive (its timeout and count) is as httplib's.
#ifndef VELQUIN_TOOL_SERVE_CONNECTION_H
#define VELQUIN_TOOL_SERVE_CONNECTION_H

#include <httplib.h>

namespace velquin::tool {

class BoundedServer final : public httplib::Server {
 private:
  // Called by httplib on one of its threads for each accepted connection.
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_CONNECTION_H
