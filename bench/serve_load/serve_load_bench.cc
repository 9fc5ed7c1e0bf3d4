// `velquin serve` on a large library: the server runs as the tool does, in
// a process of its own, and clients on this machine ask for album pages
// (random keyset cursors, so deep pages count as much as the first), then
// for a free-text search; the latencies are printed as a distribution.
#include <httplib.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "generated_library.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace velquin::bench;

namespace {

// Stays -1 until startServer forks. mustBe signals it only when above zero, because kill with -1
// would signal every process this user may signal.
pid_t serverPid = -1;

// A failure ends the run, and the server with it.
void mustBe(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %s\n", what);
  if (serverPid > 0) ::kill(serverPid, SIGTERM);
  std::exit(1);
}

// The library's database copied for this run, every album given a cover
// inside the thumbnail directory.
fs::path prepare(const GeneratedLibrary &library, const fs::path &work) {
  fs::create_directories(work / "thumbs");
  fs::copy_file(library.baseDatabase(), work / "library.db", fs::copy_options::overwrite_existing);
  fs::path cover = work / "thumbs" / "cover.jpg";
  std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=240x240:duration=1 -frames:v 1 '" + cover.string() + "'";
  mustBe(std::system(command.c_str()) == 0, "ffmpeg made a cover");
  sqlite3 *db = nullptr;
  mustBe(sqlite3_open((work / "library.db").c_str(), &db) == SQLITE_OK, "open the copy");
  std::string sql = "UPDATE Albums SET artwork = '" + cover.string() + "';";
  mustBe(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "set the covers");
  sqlite3_close(db);
  fs::path config = work / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (work / "library.db").string()
                        << "\nTHUMBNAIL_PATH=" << (work / "thumbs").string() << "\n";
  return config;
}

struct Server {
  pid_t pid = -1;
  int port = -1;
};

// Puts the server's standard output on a pipe and reads it until the address appears. Port 0 is
// passed, so the real number has to come from there.
Server startServer(const fs::path &config) {
  int out[2];
  mustBe(::pipe(out) == 0, "pipe");
  Server server;
  server.pid = ::fork();
  // _exit is reached only when execl fails, and skips flushing stdio buffers copied from the
  // parent. The parent then reads end of file and mustBe stops the run, as it does after a failed
  // fork.
  if (server.pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(VELQUIN_TOOL_BINARY, VELQUIN_TOOL_BINARY, "--config", config.c_str(), "serve", "--port", "0", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  serverPid = server.pid;
  std::string said;
  char buffer[256];
  // The closing slash keeps a port cut in two by a read from matching: ":80" has to wait for the
  // rest of ":8080/".
  std::regex announced("http://[^:]+:(\\d+)/");
  std::smatch match;
  while (!std::regex_search(said, match, announced)) {
    // Blocks until output comes. It returns 0 once the child has gone, which works only because
    // the parent closed its own write end above.
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    mustBe(got > 0, "the server said its port");
    said.append(buffer, static_cast<std::size_t>(got));
  }
  server.port = std::stoi(match[1]);
  return server;
}

// Sorts its own copy, so the caller's order stands. It needs at least one latency, since size() -
// 1 would wrap round on an empty vector.
void printDistribution(const char *what, std::vector<double> ms, double seconds) {
  std::sort(ms.begin(), ms.end());
  // Index q * n, rounded down: of 1000 latencies p99 is number 990 counting from 0; of 50 it is
  // 49.5, so 49, the same as the maximum.
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  std::printf("%-34s %6zu requests  p50 %7.2f ms  p90 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%.0f/s)\n", what,
              ms.size(), at(0.50), at(0.90), at(0.99), ms.back(), static_cast<double>(ms.size()) / seconds);
}

// `requests` GETs of what `next` names, spread over `clients` connections.
void load(const char *what, int port, int requests, int clients,
          const std::function<std::string(std::mt19937 &)> &next) {
  // One vector for each client, made before the threads start and never resized, so each thread
  // appends to its own without a lock.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(clients));
  auto started = Clock::now();
  for (int c = 0; c < clients; ++c) {
    // c is copied because the loop goes on changing it; the rest outlives the threads, which are
    // joined below. next is shared and must bear concurrent calls.
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_read_timeout(60, 0);
      std::mt19937 random(static_cast<unsigned>(c + 1));
      // Splits the requests with none lost: 10 over 3 clients gives 0, 3, 6, 9, then 1, 4, 7, then
      // 2, 5, 8.
      for (int i = c; i < requests; i += clients) {
        std::string path = next(random);
        auto begin = Clock::now();
        auto answer = client.Get(path);
        double took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (!answer || answer->status != 200)
          std::fprintf(stderr, "%s: %s\n", path.c_str(),
                       answer ? std::to_string(answer->status).c_str() : httplib::to_string(answer.error()).c_str());
        // Runs after the clock was read, so searching the body adds nothing to the latency. A page
        // must also reach its closing main tag, which paths beginning with /api are spared.
        mustBe(answer && answer->status == 200 &&
                   (answer->body.find("</main>") != std::string::npos || path.rfind("/api", 0) == 0),
               "a page was served");
        latencies[static_cast<std::size_t>(c)].push_back(took);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<double> all;
  for (const auto &some : latencies) all.insert(all.end(), some.begin(), some.end());
  printDistribution(what, all, seconds);
}

int run(int argc, char **argv) {
  int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  int requests = argc > 2 ? std::atoi(argv[2]) : 1000;
  int clients = argc > 3 ? std::atoi(argv[3]) : 1;
  GeneratedLibrary library("/tmp/velquin-scale-bench", entries);
  fs::path work = fs::temp_directory_path() / ("velquin-serve-load-" + std::to_string(::getpid()));
  fs::path config = prepare(library, work);
  Server server = startServer(config);
  std::printf("library of %d entries (%d albums), server on port %d, %d client(s)\n", entries, library.albums(),
              server.port, clients);
  int albums = library.albums();
  // The first album's row is 1; a cursor anywhere in the table starts a page.
  load("album page, first", server.port, requests, clients, [](std::mt19937 &) { return std::string("/albums"); });
  // Ends at albums - 48 to leave 48 rows after the cursor: 1000 albums give 0 to 952. max keeps
  // the upper bound from falling below the lower one.
  load("album page, random cursor", server.port, requests, clients, [albums](std::mt19937 &random) {
    return "/albums?after=" + std::to_string(std::uniform_int_distribution<int>(0, std::max(0, albums - 48))(random));
  });
  load("album page, last", server.port, requests, clients,
       [albums](std::mt19937 &) { return "/albums?after=" + std::to_string(std::max(0, albums - 48)); });
  // Here the cursor may be albums itself, so an answer can be short or empty.
  load("API albums, random cursor", server.port, requests, clients, [albums](std::mt19937 &random) {
    return "/api/albums?limit=48&after=" + std::to_string(std::uniform_int_distribution<int>(0, albums)(random));
  });
  // A twentieth of the requests, 50 for 1000, but at least one because printDistribution needs a
  // sample.
  load("search, free text (scans)", server.port, std::max(1, requests / 20), clients, [entries](std::mt19937 &random) {
    return "/search?q=track+" + std::to_string(std::uniform_int_distribution<int>(0, entries - 1)(random));
  });
  ::kill(server.pid, SIGTERM);
  ::waitpid(server.pid, nullptr, 0);
  // Comes after waitpid, so the server has ended before its database and cover go.
  fs::remove_all(work);
  return 0;
}

}  // namespace

// A failure the benchmark cannot measure past (a file it cannot make, a
// request that throws) ends it with its reason rather than with terminate.
int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "serve_load: %s\n", error.what());
    return 1;
  }
}
