// `velquin serve` at the level of requests: the JSON API against the tool's
// own --json, the pictures it hands out and the ones it must not, escaping,
// the bounds on requests, edits, and reading while another process writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "serve_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::ordered_json parsed(const std::string &text) {
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << "not JSON: " << text;
  return json;
}

// A connection of the test's own to the server, for clients no library
// would be: -1 when it cannot connect.
int connectedTo(int port, int receiveBuffer = 0) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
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

// The status line of the answer to `request`, sent as it is and no more;
// empty when none comes within a bound.
std::string statusLine(int port, const std::string &request) {
  int sock = connectedTo(port);
  if (sock < 0) return {};
  std::string answer;
  if (::send(sock, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[256];
    pollfd readable{sock, POLLIN, 0};
    while (answer.find("\r\n") == std::string::npos && ::poll(&readable, 1, 20000) == 1) {
      ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(sock);
  return answer.substr(0, answer.find("\r\n"));
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photoId = lib.scalar("SELECT image_id FROM ImageExtraInfo;");
    videoId = lib.scalar("SELECT video_id FROM VideoExtraInfo;");
    albumId = lib.scalar("SELECT id FROM Albums;");
    lanternId = lib.scalar("SELECT id FROM Audios WHERE title = 'Lantern';");
    chapterId = lib.scalar("SELECT min(id) FROM Chapters WHERE keyFrameUri IS NOT NULL;");
  }
  ServedLibrary lib;
  std::string photoId, videoId, albumId, lanternId, chapterId;
};

TEST_F(ServeTest, ApiAnswersTheShapesOfTheToolsJson) {
  lib.start();
  httplib::Client client = lib.client();
  struct Case {
    std::string request;
    std::vector<std::string> tool;
  };
  const Case cases[] = {
      {"/api/albums", {"ls", "-a", "--json"}},
      {"/api/items?q=lantern", {"ls", "--json", "lantern"}},
      {"/api/items?q=kind:audio%20%2C%20kind:image&sort=length-",
       {"ls", "--json", "kind:audio", ",", "kind:image", "-s", "length-"}},
      {"/api/items?kind=image", {"ls", "--json", "kind:image"}},
      {"/api/show?id=" + videoId, {"show", "--json", lib.file(kSampleVideo)}},
      {"/api/show?id=" + lanternId, {"show", "--json", lib.file(kSampleTrack2)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    auto answer = client.Get(c.request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(parsed(answer->body), parsed(lib.tool(c.tool).out));
  }
  auto wrong = client.Get("/api/items?q=year:soon");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);
  EXPECT_NE(parsed(wrong->body)["error"].get<std::string>().find("year"), std::string::npos);
  auto missing = client.Get("/api/show?id=00000000-0000-4000-8000-000000000000");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// Keyset paging hands out every album once, in one order, whatever the
// page size; the cursor is the next page's start.
TEST_F(ServeTest, PagesOfAlbumsCoverTheLibraryOnce) {
  for (int i = 0; i < 6; ++i)
    lib.tool({"sql", "INSERT INTO Albums (id, title, artistName) VALUES ('0000000" + std::to_string(i) +
                         "-0000-4000-8000-000000000000', 'Extra " + std::to_string(i) + "', 'Someone');"});
  lib.start();
  httplib::Client client = lib.client();
  std::vector<std::string> whole;
  for (const auto &album : parsed(client.Get("/api/albums?limit=1000")->body)) whole.push_back(album["id"]);
  ASSERT_EQ(whole.size(), 7u);
  for (int size : {1, 2, 3, 7}) {
    SCOPED_TRACE(size);
    std::vector<std::string> paged;
    std::string after = "0";
    for (int pages = 0; pages < 20 && !after.empty(); ++pages) {
      auto answer = client.Get("/api/albums?limit=" + std::to_string(size) + "&after=" + after);
      ASSERT_TRUE(answer);
      auto albums = parsed(answer->body);
      EXPECT_LE(albums.size(), static_cast<std::size_t>(size));
      for (const auto &album : albums) paged.push_back(album["id"]);
      after = answer->get_header_value("X-Next-After");
    }
    EXPECT_EQ(paged, whole);
  }
  for (const char *limit : {"0", "1", "99999999999999999999"}) {
    auto answer = client.Get(std::string("/api/albums?after=0&limit=") + limit);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << limit;
  }
  // The page shows the next-page link only while there are more.
  std::string first = client.Get("/albums")->body;
  EXPECT_EQ(first.find("rel=\"next\""), std::string::npos);
}

TEST_F(ServeTest, PicturesComeFromRowsInsideTheThumbnailDirectoryOnly) {
  lib.start();
  httplib::Client client = lib.client();
  std::string photoThumb = lib.scalar("SELECT filePath FROM Thumbnails WHERE content_id = '" + photoId + "';");
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"/thumb/" + photoId, 200},
      {"/thumb/" + videoId, 200},
      {"/artwork/" + albumId, 200},
      {"/keyframe/" + chapterId, 200},
      {"/thumb/../../../../etc/passwd", 404},
      {"/thumb/..%2f..%2f..%2f..%2fetc%2fpasswd", 404},
      {"/thumb/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404},
      {"/thumb/%2e%2e%2f%2e%2e%2fetc%2fpasswd", 404},
      {"/thumb/%2Fetc%2Fpasswd", 404},
      {"/thumb//etc/passwd", 404},
      {"/thumb/" + photoThumb, 404},
      {"/static/../../../../etc/passwd", 404},
      {"/static/%2e%2e/%2e%2e/etc/passwd", 404},
      {"/etc/passwd", 404},
      {"/keyframe/" + chapterId + "%20OR%201=1", 404},
      {"/thumb/" + photoId + "'%20OR%20'1'='1", 404},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    auto answer = client.Get(c.request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body.find("root:"), std::string::npos);
    if (c.status == 200) {
      EXPECT_EQ(answer->get_header_value("Content-Type"), "image/jpeg");
    }
  }
  EXPECT_EQ(client.Get("/thumb/" + photoId)->body, readBytes(photoThumb));
}

// The database's paths are data: whatever they name, only a regular
// picture inside the thumbnail directory, reached without a link, is served.
TEST_F(ServeTest, StoredPathsThatLeaveTheDirectoryAreNotFollowed) {
  std::string thumbs = lib.thumbnails();
  std::string photoThumb = lib.scalar("SELECT filePath FROM Thumbnails WHERE content_id = '" + photoId + "';");
  std::string picture = readBytes(photoThumb);
  // A picture outside, which a wrong answer would hand out.
  std::string outside = lib.home().path("outside");
  fs::create_directories(outside);
  std::ofstream(outside + "/secret.jpg", std::ios::binary) << picture;
  fs::create_directories(thumbs + "/inner");
  fs::create_symlink(outside + "/secret.jpg", thumbs + "/link.jpg");
  fs::create_symlink(outside, thumbs + "/linked-dir");
  std::ofstream(thumbs + "/inner/plain.jpg", std::ios::binary) << picture;
  std::ofstream(thumbs + "/notes.txt") << "not a picture\n";
  ::mkfifo((thumbs + "/fifo.jpg").c_str(), 0644);
  struct Case {
    std::string stored;
    int status;
  };
  const Case cases[] = {
      {thumbs + "/inner/plain.jpg", 200},
      {thumbs + "/inner/../inner/plain.jpg", 200},
      {outside + "/secret.jpg", 404},
      {thumbs + "/../../outside/secret.jpg", 404},
      {thumbs + "/inner/../../../outside/secret.jpg", 404},
      {thumbs + "/link.jpg", 404},
      {thumbs + "/linked-dir/secret.jpg", 404},
      {thumbs + "/notes.txt", 404},
      {thumbs + "/fifo.jpg", 404},
      {thumbs, 404},
      {"/etc/passwd", 404},
      {"secret.jpg", 404},
      {"", 404},
  };
  lib.start();
  httplib::Client client = lib.client();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    lib.tool({"sql", "UPDATE Albums SET artwork = '" + c.stored + "';"});
    auto answer = client.Get("/artwork/" + albumId);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(answer->body.find("\xFF\xD8\xFF"), std::string::npos);
    }
  }
}

TEST_F(ServeTest, StoredTextIsEscapedOnEveryPage) {
  const std::string title = "<script>fetch('/canary')</script><b onmouseover=\"x()\">&amp;'";
  lib.tool({"update", lib.file(kSampleTrack2), "title=" + title});
  lib.tool({"update", lib.file(kSampleVideo), "title=" + title});
  lib.tool({"update", lib.file(kSamplePhoto), "title=" + title});
  lib.start();
  httplib::Client client = lib.client();
  const std::string escaped =
      "&lt;script&gt;fetch(&#39;/canary&#39;)&lt;/script&gt;&lt;b onmouseover=&quot;x()&quot;&gt;&amp;amp;&#39;";
  const std::vector<std::string> pages{"/albums",
                                       "/videos",
                                       "/photos",
                                       "/search?q=canary",
                                       "/item/" + lanternId,
                                       "/item/" + videoId,
                                       "/search?q=%3Cscript%3E"};
  for (const std::string &page : pages) {
    SCOPED_TRACE(page);
    auto answer = client.Get(page);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find(escaped), std::string::npos) << answer->body;
    EXPECT_EQ(answer->body.find("<script>"), std::string::npos);
    EXPECT_EQ(answer->body.find("<b "), std::string::npos);
    EXPECT_NE(answer->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  }
  // The search box gives back what was typed, escaped too.
  EXPECT_NE(client.Get("/search?q=%22%3E%3Cscript%3E")->body.find("value=\"&quot;&gt;&lt;script&gt;\""),
            std::string::npos);
}

// Titles of megabytes, written by SQL as an old library's or a host's own
// could be: the page reads and shows 4 KiB of each, cut at a character
// ("€" takes three bytes, so the bound falls inside one) with an ellipsis.
TEST_F(ServeTest, TheAlbumsPageShowsHugeTitlesCut) {
  constexpr int kEuros = 3 << 20;  // 9 MB of UTF-8
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(lib.database().c_str(), &db), SQLITE_OK);
  const std::string huge = "(SELECT replace(hex(zeroblob(" + std::to_string(kEuros) + ")), '00', '€'))";
  EXPECT_EQ(sqlite3_exec(db, ("UPDATE Albums SET title = " + huge + ", artistName = " + huge + ";").c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, ("UPDATE Audios SET title = " + huge + " WHERE id = '" + lanternId + "';").c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  lib.start();
  httplib::Client client = lib.client();
  std::string shown;
  for (int i = 0; i < 4096 / 3; ++i) shown += "€";
  for (const char *page : {"/albums", "/api/albums"}) {
    SCOPED_TRACE(page);
    auto answer = client.Get(page);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(answer->body.size(), std::size_t{256} << 10);
    EXPECT_NE(answer->body.find(shown + "…"), std::string::npos);
    EXPECT_EQ(answer->body.find(shown + "€"), std::string::npos);
  }
}

TEST_F(ServeTest, OversizedAndForeignRequestsAreRefused) {
  lib.start();
  httplib::Client client = lib.client();
  auto longUri = client.Get("/search?q=" + std::string(20000, 'a'));
  ASSERT_TRUE(longUri);
  EXPECT_EQ(longUri->status, 414);
  auto longQuery = client.Get("/api/items?q=" + std::string(4000, 'a'));
  ASSERT_TRUE(longQuery);
  EXPECT_EQ(longQuery->status, 413);
  httplib::Headers bigHeader{{"X-Filler", std::string(20000, 'b')}};
  auto header = client.Get("/albums", bigHeader);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->status, 400);
  // A page of another site that a name server points here names itself,
  // and its name may begin like a loopback address.
  for (const char *name : {"attacker.example", "127.0.0.1.attacker.example", "127.attacker.example"}) {
    auto rebound = client.Get("/albums", httplib::Headers{{"Host", name + (":" + std::to_string(lib.port()))}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 421) << name;
  }
  // Each header line is bounded, and so are they all together: every one
  // is kept in memory.
  std::string manyHeaders = "GET /albums HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
  EXPECT_EQ(statusLine(lib.port(), manyHeaders + "\r\n"), "HTTP/1.1 400 Bad Request");
  // A body that does not say its length beforehand would be read whole,
  // whatever its size: it is refused before a byte of it is read.
  for (const char *request : {"PUT /albums HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n",
                              "PUT /albums HTTP/1.1\r\nHost: 127.0.0.1\r\n"})
    EXPECT_EQ(statusLine(lib.port(), request + lib.cookieLine() + "\r\n"), "HTTP/1.1 411 Length Required") << request;
  // Each range of a request would be answered with its own copy of the
  // part: a header of a few kilobytes would make an answer thousands of
  // times the size of a picture. Ranges are not offered.
  std::string sheet = client.Get("/static/style.css")->body;
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 2000; ++i) ranges += ",0-";
  auto ranged = client.Get("/static/style.css", httplib::Headers{{"Range", ranges}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 200);
  EXPECT_EQ(ranged->body.size(), sheet.size());
  // Read-only without --allow-edits.
  httplib::Headers same{{"Origin", "http://127.0.0.1:" + std::to_string(lib.port())}};
  auto edit = client.Post("/api/rate", same, "id=" + lanternId + "&rating=4", "application/x-www-form-urlencoded");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->status, 403);
  // The server still answers after all that.
  EXPECT_EQ(client.Get("/albums")->status, 200);
}

// A client that sends its request, or takes its answer, a little at a time
// holds its thread for as long as a request may take, not for as long as
// it keeps going: with one thread, the next client is served meanwhile.
TEST_F(ServeTest, SlowClientsHoldTheirThreadOnlyUntilTheirDeadline) {
  // An answer larger than any socket buffer: a picture of 24 MiB.
  std::string large = lib.thumbnails() + "/large.jpg";
  std::ofstream(large, std::ios::binary) << std::string("\xFF\xD8\xFF", 3) << std::string(24u << 20, '\0');
  lib.tool({"sql", "UPDATE Albums SET artwork = '" + large + "';"});
  lib.start({"--threads", "1"});
  struct Case {
    const char *slowly;
    std::string request;  // sent at once; the rest a byte at a time
    int receiveBuffer;
    bool sends;
  };
  const Case cases[] = {
      {"a request sent a byte every 100 ms", "GET /albums HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ", 0, true},
      {"an answer taken 1 KiB every 100 ms",
       "GET /artwork/" + albumId + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lib.cookieLine() + "\r\n", 4096, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.slowly);
    int sock = connectedTo(lib.port(), c.receiveBuffer);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(::send(sock, c.request.data(), c.request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.request.size()));
    // Longer than the next client waits for its answer.
    std::atomic<bool> done{false};
    std::thread slow([&] {
      char buffer[1024];
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
           !done && std::chrono::steady_clock::now() < until;
           std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        if (c.sends ? ::send(sock, "x", 1, MSG_NOSIGNAL) != 1 : ::recv(sock, buffer, sizeof buffer, 0) <= 0) break;
    });
    auto next = lib.client().Get("/albums");
    done = true;
    slow.join();
    ::close(sock);
    EXPECT_EQ(next ? next->status : -1, 200);
  }
}

TEST_F(ServeTest, EditsNeedTheFlagAndTheServersOwnOrigin) {
  lib.start({"--allow-edits"});
  httplib::Client client = lib.client();
  std::string origin = "http://127.0.0.1:" + std::to_string(lib.port());
  std::string rebound = "127.0.0.1.attacker.example:" + std::to_string(lib.port());
  struct Case {
    httplib::Headers headers;
    std::string form;
    int status;
  };
  const Case cases[] = {
      {{}, "id=" + lanternId + "&rating=2", 403},
      {{{"Origin", "http://attacker.example"}}, "id=" + lanternId + "&rating=2", 403},
      {{{"Origin", origin}, {"Sec-Fetch-Site", "cross-site"}}, "id=" + lanternId + "&rating=2", 403},
      {{{"Host", rebound}, {"Origin", "http://" + rebound}}, "id=" + lanternId + "&rating=2", 421},
      {{{"Origin", origin}}, "id=" + lanternId + "&rating=9", 400},
      {{{"Origin", origin}}, "id=" + albumId + "&rating=3", 400},
      {{{"Origin", origin}}, "id=../../etc&rating=3", 400},
      {{{"Origin", origin}}, "id=" + lanternId + "&rating=4", 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.form);
    auto answer = client.Post("/api/rate", c.headers, c.form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << answer->body;
  }
  auto oversized =
      client.Post("/api/rate", httplib::Headers{{"Origin", origin}},
                  "id=" + lanternId + "&rating=1&x=" + std::string(1 << 20, 'c'), "application/x-www-form-urlencoded");
  EXPECT_TRUE(!oversized || oversized->status == 413);
  std::string chunked = "POST /api/rate HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(lib.port()) + "\r\n" +
                        lib.cookieLine() + "Origin: " + origin +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  EXPECT_EQ(statusLine(lib.port(), chunked), "HTTP/1.1 411 Length Required");
  auto shown = lib.home().showJson(lib.file(kSampleTrack2));
  EXPECT_EQ(shown["tables"]["Audios"][0]["preference"], 4);
  // The item page's form is sent back to the page.
  auto form = client.Post("/api/rate", httplib::Headers{{"Origin", origin}, {"Accept", "text/html,*/*"}},
                          "id=" + photoId + "&rating=5", "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 303);
  EXPECT_EQ(form->get_header_value("Location"), "/item/" + photoId);
  EXPECT_NE(client.Get("/item/" + photoId)->body.find("<dt>preference</dt><dd>5</dd>"), std::string::npos);
}

// Chapters the analyser made are marked as such: the sample video's
// sidecar holds one chapter, "Chapter 1" from 0 ms, beside the file's own
// three chapters.
TEST_F(ServeTest, ChaptersOfTheSidecarAreMarkedAutomatic) {
  struct Case {
    const char *rows;
    const char *automatic;
  };
  const Case cases[] = {
      {"('Chapter 1', 0, 3000)", "yes"},
      {"('Chapter 1', 500, 2500)", "no"},
      {"('Intro', 0, 3000)", "no"},
      {"('Chapter 1', 0, 1000), ('Chapter 2', 1000, 2000)", "no"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows);
    lib.tool({"sql", "DELETE FROM Chapters;"});
    std::string rows = c.rows;
    lib.tool({"sql", "INSERT INTO Chapters (video_id, name, startPoint, duration) SELECT '" + videoId +
                         "', column1, column2, column3 FROM (VALUES " + rows + ");"});
    lib.start();
    httplib::Client client = lib.client();
    const std::vector<std::string> pages{"/videos", "/item/" + videoId};
    for (const std::string &page : pages) {
      std::string body = client.Get(page)->body;
      EXPECT_NE(body.find(std::string("data-automatic=\"") + c.automatic + "\""), std::string::npos) << page << body;
      EXPECT_EQ(body.find("(automatic)") != std::string::npos, std::string(c.automatic) == "yes") << page;
    }
    lib.stopServer();
  }
}

// The change counter moves when another process commits, so a page polling
// it sees the library change.
TEST_F(ServeTest, ChangesCountAnotherProcesssCommit) {
  lib.start();
  httplib::Client client = lib.client();
  auto first = parsed(client.Get("/api/changes")->body);
  int64_t version = first["version"];
  EXPECT_FALSE(parsed(client.Get("/api/changes?since=" + std::to_string(version))->body)["changed"].get<bool>());
  lib.tool({"update", lib.file(kSampleTrack1), "title=Changed"});
  bool changed = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !changed && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    changed = parsed(client.Get("/api/changes?since=" + std::to_string(version))->body)["changed"];
  EXPECT_TRUE(changed);
  EXPECT_NE(client.Get("/albums")->body.find("Changed"), std::string::npos);
  // Pages read at once, on connections opened before and after that
  // commit, while nothing commits: the counter stays where it is.
  int64_t seen = parsed(client.Get("/api/changes")->body)["version"];
  std::vector<std::thread> readers;
  readers.reserve(4);
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      httplib::Client reader = lib.client();
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
           std::chrono::steady_clock::now() < until;) {
        auto answer = reader.Get("/albums");
        EXPECT_EQ(answer ? answer->status : -1, 200);
      }
    });
  for (std::thread &reader : readers) reader.join();
  EXPECT_EQ(parsed(client.Get("/api/changes")->body)["version"], seen);
}

// Another process's write lock holds a page back only until it commits.
TEST_F(ServeTest, PagesWaitOutAnotherProcesssWriteLock) {
  lib.start();
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(lib.database().c_str(), &db), SQLITE_OK);
  // The server's change watcher reads now and then: the lock waits for it.
  sqlite3_busy_timeout(db, 5000);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE Audios SET title = 'Locked' WHERE title = 'Lantern';", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  auto pending = std::async(std::launch::async, [&] {
    httplib::Client client = lib.client();
    auto answer = client.Get("/albums");
    return answer ? answer->status : -1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(pending.get(), 200);
}

TEST(ServeCommand, WarnsAboutAnAddressOtherThanLoopbackAndEndsOnSigterm) {
  ServedLibrary lib;
  lib.start({"--bind", "0.0.0.0"});
  EXPECT_NE(lib.errors().find("warning: serving on 0.0.0.0"), std::string::npos) << lib.errors();
  httplib::Client client = lib.client();
  EXPECT_EQ(client.Get("/albums")->status, 200);
  std::chrono::milliseconds took{};
  EXPECT_EQ(lib.terminate(took), 143);
  EXPECT_LT(took.count(), 5000);
}

TEST(ServeCommand, APortInUseIsSaid) {
  ServedLibrary first;
  first.start();
  ToolRun second = first.home().run({"serve", "--port", std::to_string(first.port())});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("cannot listen on 127.0.0.1 port " + std::to_string(first.port())), std::string::npos)
      << second.err;
}

}  // namespace
}  // namespace velquin::testing
