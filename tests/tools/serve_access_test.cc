// Who `velquin serve` answers: the token on every page, picture, API call
// and edit; the Host check on every bind; the view kept answering while idle
// connections or an endless query would hold its threads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "serve_support.h"

namespace velquin::testing {
namespace {

// Opens a TCP connection to the server on loopback and sends nothing over it. The caller owns the
// descriptor and must close it; -1 means that the connection failed. The kernel completes the
// handshake, so success does not show that a server thread has picked the connection up.
int idleConnection(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// ASSERT_EQ returns from this helper alone, so after a failed open the calling test is marked
// failed but runs on.
void execute(const std::string &database, const char *sql) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  char *error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // Freed after the message has been printed. On success the pointer is null, which sqlite3_free
  // ignores.
  sqlite3_free(error);
  sqlite3_close(db);
}

// GoogleTest builds a new fixture, and so a new library, for each test. No server is started here,
// because each test passes lib.start() its own options.
class ServeAccessTest : public ::testing::Test {
 protected:
  ServedLibrary lib;
};

TEST_F(ServeAccessTest, EveryRequestNeedsTheToken) {
  lib.start({"--allow-edits"});
  ASSERT_EQ(lib.token().size(), 64u) << lib.log();
  std::string lanternId = lib.scalar("SELECT id FROM Audios WHERE title = 'Lantern';");
  std::string origin = "http://127.0.0.1:" + std::to_string(lib.port());
  httplib::Client stranger = lib.stranger();
  // As long as a real token, so its length cannot be what gets it refused.
  std::string wrongToken(64, '0');
  struct Case {
    const char *what;
    httplib::Headers headers;
  };
  // The cookie's name carries the server's port. The third case sends the right token under the
  // name for port 1, so only the name is wrong there.
  const Case refused[] = {
      {"no cookie", {}},
      {"a wrong cookie", {{"Cookie", "velquin_token_" + std::to_string(lib.port()) + "=" + wrongToken}}},
      {"another port's cookie", {{"Cookie", "velquin_token_1=" + lib.token()}}},
      {"a wrong bearer", {{"Authorization", "Bearer " + wrongToken}}},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.what);
    for (const char *path : {"/albums", "/api/items?kind=audio", "/api/show?id=x", "/static/style.css", "/thumb/x"}) {
      auto answer = stranger.Get(path, c.headers);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 401) << path;
      EXPECT_EQ(answer->body.find("Lantern"), std::string::npos);
    }
    // A copy, because the Origin is added for the edit alone. It is the server's own address,
    // which leaves the credentials as the wrong part of the request.
    httplib::Headers edit = c.headers;
    edit.emplace("Origin", origin);
    auto rated = stranger.Post("/api/rate", edit, "id=" + lanternId + "&rating=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(rated);
    EXPECT_EQ(rated->status, 401);
  }
  EXPECT_EQ(stranger.Get("/albums?token=" + wrongToken)->status, 401);
  // The status alone would not show that nothing was written: the rating must still be null after
  // all the refused edits.
  EXPECT_EQ(lib.home().showJson(lib.file(kSampleTrack2))["tables"]["Audios"][0]["preference"], nullptr);

  // The printed address sets the cookie and leaves the token out of the
  // page's own address.
  auto entered = stranger.Get("/search?q=lantern&token=" + lib.token());
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->status, 303);
  EXPECT_EQ(entered->get_header_value("Location"), "/search?q=lantern");
  std::string cookie = entered->get_header_value("Set-Cookie");
  // rfind from position 0 can match only at the start, so this is a prefix test. The semicolon
  // makes sure the value ends where the token does.
  EXPECT_EQ(cookie.rfind(lib.cookie() + ";", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  auto page = lib.client().Get("/search?q=lantern");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Lantern"), std::string::npos);
  // The client keeps no cookies between requests, so the one set above is not sent here and the
  // bearer header alone must be enough.
  auto program = stranger.Get("/api/items?kind=audio", {{"Authorization", "Bearer " + lib.token()}});
  ASSERT_TRUE(program);
  EXPECT_EQ(program->status, 200);
}

TEST_F(ServeAccessTest, EveryBindChecksTheHost) {
  struct Case {
    std::vector<std::string> options;
    const char *host;
    int status;
  };
  // Two of the refused hosts begin with an accepted one, such as media.lan.rebound.example, so
  // matching by prefix would fail here. MEDIA.lan shows that case is ignored.
  const Case cases[] = {
      {{"--bind", "0.0.0.0"}, "rebound.example", 421},
      {{"--bind", "0.0.0.0"}, "127.0.0.1.rebound.example", 421},
      {{"--bind", "0.0.0.0"}, "127.0.0.1", 200},
      {{"--bind", "0.0.0.0"}, "localhost", 200},
      {{"--bind", "127.1"}, "rebound.example", 421},
      {{"--bind", "127.1"}, "127.1", 200},
      {{"--bind", "0.0.0.0", "--allow-host", "media.lan"}, "MEDIA.lan", 200},
      {{"--bind", "0.0.0.0", "--allow-host", "media.lan"}, "media.lan.rebound.example", 421},
      {{"--bind", "0.0.0.0", "--allow-host", "192.0.2.7"}, "192.0.2.7", 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options.back() + " / " + c.host);
    lib.start(c.options);
    // The connection still goes to the test's own server; only the Host header changes. The inner
    // parentheses make a std::string first, as two C strings cannot be added.
    auto answer = lib.client().Get("/albums", {{"Host", c.host + (":" + std::to_string(lib.port()))}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    lib.stopServer();
  }
}

TEST_F(ServeAccessTest, NoTokenOnlyOnLoopback) {
  ToolRun refused = lib.home().run({"serve", "--port", "0", "--bind", "0.0.0.0", "--no-token"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--no-token needs a loopback --bind"), std::string::npos) << refused.err;
  lib.start({"--no-token"});
  EXPECT_TRUE(lib.token().empty());
  auto answer = lib.stranger().Get("/albums");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// Connections that send nothing give their threads up to those that wait:
// 16 idle ones held the two threads 5 s each, 40 s in all, before a
// request behind them was read.
TEST_F(ServeAccessTest, IdleConnectionsDoNotStarveTheThreads) {
  lib.start({"--threads", "2"});
  std::vector<int> idle;
  idle.reserve(16);
  for (int i = 0; i < 16; ++i) idle.push_back(idleConnection(lib.port()));
  httplib::Client client = lib.client();
  // Well under the 40 s that 16 connections on two threads at 5 s each would take, so starved
  // threads show up as a failed read.
  client.set_read_timeout(10, 0);
  auto answer = client.Get("/albums");
  // Closed before the assertion, which would leave the test on failure with the sockets still
  // open.
  for (int sock : idle) ::close(sock);
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
}

// A view planted in the database that never ends: the request's queries
// are interrupted at their deadline, and the server answers the next one.
TEST_F(ServeAccessTest, AQueryWithoutEndMeetsItsDeadline) {
  // The view takes the table's name, so queries on Texts read its rows instead: 1 with f1, 2 with
  // f2 and so on, with no condition to stop the recursion.
  execute(lib.database(),
          "ALTER TABLE Texts RENAME TO KeptTexts;"
          "CREATE VIEW Texts AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
          " SELECT x AS id, 'f' || x AS filePath, 'f' || x AS fileName, '1' AS fileSize, 't' AS fileMediaType,"
          " '' AS modificationDate FROM n;");
  // With a single thread, the second request can be answered only once the first has given the
  // thread back.
  lib.start({"--query-timeout", "0.5", "--threads", "1"});
  httplib::Client client = lib.client();
  client.set_read_timeout(10, 0);
  // No generated row contains zzzz, so a match can never end the search early.
  auto endless = client.Get("/search?q=zzzz");
  ASSERT_TRUE(endless) << httplib::to_string(endless.error());
  EXPECT_EQ(endless->status, 503) << endless->body;
  auto next = client.Get("/albums");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

}  // namespace
}  // namespace velquin::testing
