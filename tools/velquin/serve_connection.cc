#include "serve_connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>

namespace velquin::tool {

namespace {

using Clock = std::chrono::steady_clock;

// What the line and headers of a request may take together, besides its
// body: httplib bounds each header line, not their number, and keeps every
// one in memory.
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;

// Whether `events` come on `sock` before `deadline`.
bool readyBy(socket_t sock, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{sock, events, 0};
    int got = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) return false;
  }
}

void addressOf(int (*name)(int, sockaddr *, socklen_t *), socket_t sock, std::string &ip, int &port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (name(sock, reinterpret_cast<sockaddr *>(&address), &length) != 0) return;
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
    ip = host;
  if (address.ss_family == AF_INET6) port = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
  if (address.ss_family == AF_INET) port = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

// One connection as httplib's stream, with the deadlines of the request
// being read and of its answer.
class DeadlineStream final : public httplib::Stream {
 public:
  explicit DeadlineStream(socket_t sock) : sock_(sock) {}

  // A request begins: it must be read by `readBy` and be at most `bytes`
  // long, and its answer written within `writeFor` of its first byte.
  void startRequest(Clock::time_point readBy, std::size_t bytes, Clock::duration writeFor) {
    readBy_ = readBy;
    readLeft_ = bytes;
    writeFor_ = writeFor;
    writing_ = false;
  }
  // Whether a deadline passed: the connection is not to be used again.
  bool overran() const { return overran_; }
  // Bytes of the next request already read (a pipelining client's).
  bool buffered() const { return begin_ < end_; }

  bool is_readable() const override { return buffered() || ready(POLLIN, readBy_); }
  bool is_writable() const override { return ready(POLLOUT, writing_ ? writeBy_ : Clock::now() + writeFor_); }

  ssize_t read(char *data, size_t size) override {
    if (size == 0) return 0;
    if (readLeft_ == 0) {
      overran_ = true;
      return -1;
    }
    if (!buffered()) {
      if (!ready(POLLIN, readBy_)) return -1;
      ssize_t got;
      do got = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    std::size_t taken = std::min({size, end_ - begin_, readLeft_});
    std::memcpy(data, buffer_ + begin_, taken);
    begin_ += taken;
    readLeft_ -= taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char *data, size_t size) override {
    if (!writing_) {
      writing_ = true;
      writeBy_ = Clock::now() + writeFor_;
    }
    // Never blocking in send: a slow reader would keep it there past the
    // deadline. httplib writes the rest of a short write again.
    for (;;) {
      if (!ready(POLLOUT, writeBy_)) return -1;
      ssize_t sent = ::send(sock_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return sent;
    }
  }

  void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(::getpeername, sock_, ip, port); }
  void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(::getsockname, sock_, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  bool ready(short events, Clock::time_point deadline) const {
    if (readyBy(sock_, events, deadline)) return true;
    overran_ = true;
    return false;
  }

  socket_t sock_;
  Clock::time_point readBy_{}, writeBy_{};
  std::size_t readLeft_ = 0;
  Clock::duration writeFor_{};
  bool writing_ = false;
  mutable bool overran_ = false;
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;
};

// How long an idle connection keeps its thread while others wait for one:
// long enough for a client that has just connected to send its request.
constexpr auto kIdleGraceWhenShort = std::chrono::milliseconds(200);

// Waits up to `idle` for the first byte of the next request, in short steps
// so that a server told to stop, or connections waiting for a thread, are
// noticed.
bool nextRequestComes(socket_t sock, Clock::duration idle, const std::atomic<socket_t> &listening,
                      const std::atomic<int> &waiting) {
  auto since = Clock::now();
  auto until = since + idle;
  while (listening != INVALID_SOCKET) {
    if (readyBy(sock, POLLIN, std::min(until, Clock::now() + std::chrono::milliseconds(50)))) return true;
    if (Clock::now() >= until) return false;
    if (waiting > 0 && Clock::now() - since >= kIdleGraceWhenShort) return false;
  }
  return false;
}

// httplib's pool, counting the connections queued for a thread.
class CountingPool final : public httplib::TaskQueue {
 public:
  CountingPool(std::size_t threads, std::shared_ptr<std::atomic<int>> waiting)
      : pool_(threads), waiting_(std::move(waiting)) {}
  void enqueue(std::function<void()> job) override {
    ++*waiting_;
    pool_.enqueue([job = std::move(job), waiting = waiting_] {
      --*waiting;
      job();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::shared_ptr<std::atomic<int>> waiting_;
};

}  // namespace

bool bodyOfUnknownLength(const httplib::Request &request) {
  if (request.has_header("Transfer-Encoding")) return true;
  const std::string &method = request.method;
  bool carriesBody = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
  return carriesBody && !request.has_header("Content-Length");
}

void BoundedServer::useThreads(std::size_t threads) {
  new_task_queue = [threads, waiting = waiting_] { return new CountingPool(threads, waiting); };
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  using std::chrono::microseconds;
  using std::chrono::seconds;
  DeadlineStream stream(sock);
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.buffered() && !nextRequestComes(sock, seconds(keep_alive_timeout_sec_), svr_sock_, *waiting_)) break;
    stream.startRequest(Clock::now() + seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                        kMaxHeaderBytes + std::min(payload_max_length_, SIZE_MAX - kMaxHeaderBytes),
                        seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
    bool closed = false, unread = false;
    served = process_request(stream, left == 1, closed, [&unread](httplib::Request &request) {
      unread = bodyOfUnknownLength(request);
      // httplib answers each range with its own copy of the part, built in
      // memory: "0-,0-,..." in a header of 8 KiB would make an answer some
      // thousands of times the size of a picture. Nothing served here needs
      // ranges (pages, small pictures), so the header is ignored, as a
      // server may: the answer is the whole content.
      request.ranges.clear();
    });
    if (!served || closed || unread || stream.overran()) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace velquin::tool
