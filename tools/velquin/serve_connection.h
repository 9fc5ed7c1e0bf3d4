// The web view's HTTP server: cpp-httplib's, with its connections served
// here. httplib bounds each read and each write of a connection by its
// timeout, not a request or an answer as a whole, so a client that sends
// its request a byte every few seconds, or takes its answer that slowly,
// would hold one of the threads for as long as it liked. Here a request
// must be read within the read timeout from its first byte on, and its
// answer written within the write timeout from its first byte on
// (set_read_timeout, set_write_timeout); a connection that overruns either
// is closed. Keep-alive (its timeout and count) is as httplib's. A Range
// header is ignored: every answer is the whole content.
#ifndef VELQUIN_TOOL_SERVE_CONNECTION_H
#define VELQUIN_TOOL_SERVE_CONNECTION_H

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>

namespace velquin::tool {

// Whether the request's body does not say its length beforehand: it is
// chunked, or the method carries a body and there is no Content-Length.
// httplib would read such a body whole into memory, whatever its size (its
// payload bound holds for a said length only), so the view refuses the
// request before its body is read, and the server closes the connection
// after the answer, the rest of that body being still on it.
bool bodyOfUnknownLength(const httplib::Request &request);

// Threads are few and a connection that sends nothing holds one as long as
// the keep-alive timeout: 64 idle connections would starve 8 threads. So
// while a connection waits for a thread, an idle one (between requests, or
// not yet sending its first) gives its thread up after a short grace.
class BoundedServer final : public httplib::Server {
 public:
  // Serves with `threads` threads, counting the connections that wait.
  void useThreads(std::size_t threads);

 private:
  std::shared_ptr<std::atomic<int>> waiting_ = std::make_shared<std::atomic<int>>(0);
  // Called by httplib on one of its threads for each accepted connection.
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_CONNECTION_H
