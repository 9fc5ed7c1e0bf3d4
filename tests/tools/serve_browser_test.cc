// `velquin serve` in a real browser: headless Chromium loads the pages of a
// library imported from the generated sample files, the server's request
// log tells what it fetched, and screenshots of the main pages are kept in
// build/test-artefacts/. Skipped, saying so, where Chromium is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <regex>
#include <thread>

#include "serve_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// VELQUIN_CHROMIUM, else chromium (or chromium-browser) on PATH.
std::string chromiumBinary() {
  if (const char *named = std::getenv("VELQUIN_CHROMIUM"); named != nullptr && *named != '\0') return named;
  const char *path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= directories.size()) {
    std::size_t end = directories.find(':', at);
    if (end == std::string::npos) end = directories.size();
    for (const char *name : {"chromium", "chromium-browser"}) {
      fs::path candidate = fs::path(directories.substr(at, end - at)) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    at = end + 1;
  }
  return {};
}

class Browser {
 public:
  explicit Browser(std::string binary) : binary_(std::move(binary)) {}

  // The DOM once the page has loaded, its scripts run; with a budget, once
  // that much virtual time has passed too (timers fire at once, network
  // fetches take their real time).
  std::string dom(const std::string &url, int virtualMs = 0) {
    std::vector<std::string> arguments{"--dump-dom", url};
    if (virtualMs > 0) arguments.insert(arguments.begin(), "--virtual-time-budget=" + std::to_string(virtualMs));
    ToolRun run = chromium(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }

  // Answers the picture's path in the build's test artefacts.
  std::string screenshot(const std::string &url, const std::string &name) {
    fs::path directory = fs::path(VELQUIN_BINARY_DIR) / "test-artefacts";
    fs::create_directories(directory);
    std::string file = (directory / (name + ".png")).string();
    fs::remove(file);
    ToolRun run = chromium({"--screenshot=" + file, "--window-size=1100,800", "--hide-scrollbars", url});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << "no screenshot of " << url;
    std::cout << "screenshot of " << url << ": " << file << "\n";
    return file;
  }

 private:
  ToolRun chromium(std::vector<std::string> arguments) {
    // A new, empty profile per run, and no network use of its own: the
    // page's requests are all that reaches the server.
    TempDir profile;
    std::vector<std::string> all{"60",
                                 binary_,
                                 "--headless",
                                 "--disable-gpu",
                                 "--disable-quic",
                                 "--no-first-run",
                                 "--disable-background-networking",
                                 "--disable-component-update",
                                 "--disable-sync",
                                 "--user-data-dir=" + profile.path()};
    // Its sandbox refuses to start as root.
    if (::geteuid() == 0) all.emplace_back("--no-sandbox");
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/bin/timeout", all, {"HOME=" + profile.path()}, profile.path());
  }

  std::string binary_;
};

class ServeBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary = chromiumBinary();
    if (binary.empty())
      GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it; VELQUIN_CHROMIUM names another)";
  }

  // How often the browser fetched `path` with the answer `status`.
  static int fetched(const std::string &log, const std::string &prefix, int status = 200) {
    std::regex line("GET " + prefix + "[^ \\n]* " + std::to_string(status) + "\\n");
    return static_cast<int>(std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator()));
  }

  std::string binary;
};

TEST_F(ServeBrowserTest, AlbumGridShowsItsCoversAndTracks) {
  ServedLibrary lib;
  lib.start();
  Browser browser(binary);
  std::string dom = browser.dom(lib.url("/albums"));
  EXPECT_NE(dom.find("<h2>Harbour Lights</h2>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("Low Water"), std::string::npos);
  EXPECT_NE(dom.find("Lantern"), std::string::npos);
  EXPECT_NE(dom.find("class=\"cover\""), std::string::npos);
  // The cover reached the browser as a picture.
  EXPECT_EQ(fetched(lib.log(), "/artwork/"), 1) << lib.log();
  EXPECT_EQ(fetched(lib.log(), "/static/style.css"), 1);
  browser.screenshot(lib.url("/albums"), "serve-albums");
  browser.screenshot(lib.url("/photos"), "serve-photos");
  browser.screenshot(lib.url("/documents"), "serve-documents");
}

TEST_F(ServeBrowserTest, VideoPageShowsItsChapterStrip) {
  ServedLibrary lib;
  lib.start();
  Browser browser(binary);
  std::string dom = browser.dom(lib.url("/videos"));
  std::regex chapter(R"(<figure class="chapter"><img src="/keyframe/\d+")");
  EXPECT_EQ(std::distance(std::sregex_iterator(dom.begin(), dom.end(), chapter), std::sregex_iterator()), 3) << dom;
  for (const char *name : {"0:00 Test pattern", "0:01 Colour bars", "0:02 Plain colour"})
    EXPECT_NE(dom.find(name), std::string::npos) << name;
  // The sample's chapters are the file's own, not the analyser's.
  EXPECT_NE(dom.find("data-automatic=\"no\""), std::string::npos);
  EXPECT_EQ(fetched(lib.log(), "/keyframe/"), 3) << lib.log();
  EXPECT_EQ(fetched(lib.log(), "/thumb/"), 1);
  browser.screenshot(lib.url("/videos"), "serve-videos");
  std::string id = lib.scalar("SELECT video_id FROM VideoExtraInfo;");
  browser.screenshot(lib.url("/item/" + id), "serve-video");
}

TEST_F(ServeBrowserTest, SearchFindsATrack) {
  ServedLibrary lib;
  lib.start();
  Browser browser(binary);
  std::string dom = browser.dom(lib.url("/search?q=title%3Alant"));
  std::regex row("<tr class=\"item\">.*?</tr>");
  std::vector<std::string> rows;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back(it->str());
  ASSERT_EQ(rows.size(), 1u) << dom;
  EXPECT_NE(rows[0].find(">Lantern</a>"), std::string::npos);
  EXPECT_NE(rows[0].find("Harbour Lights"), std::string::npos);
  // The box holds the query the page answered.
  EXPECT_NE(dom.find("value=\"title:lant\""), std::string::npos);
  browser.screenshot(lib.url("/search?q=title%3Alant"), "serve-search");
}

// A page follows the library: another process's edit reaches the open
// page through its polling of /api/changes, without a reload.
TEST_F(ServeBrowserTest, AnOpenPageShowsAnotherProcesssChange) {
  ServedLibrary lib;
  lib.start();
  Browser browser(binary);
  // Ten minutes of virtual time: polls every two virtual seconds, as fast as
  // the server answers them, until the change has been seen.
  auto opened = std::async(std::launch::async, [&] { return browser.dom(lib.url("/albums"), 600 * 1000); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lib.log().find("GET /api/changes") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(lib.log().find("GET /api/changes"), std::string::npos) << "the page never asked for changes";
  lib.tool({"update", lib.file(kSampleTrack2), "title=Lantern, retitled elsewhere"});
  std::string dom = opened.get();
  EXPECT_NE(dom.find("Lantern, retitled elsewhere"), std::string::npos) << lib.log();
  // Fetched once by the browser's address bar, once more by the page itself.
  EXPECT_EQ(fetched(lib.log(), "/albums"), 2) << lib.log();
}

// A title is outside input: whatever it holds is text on the page. Its
// script would fetch from the server and change the document; neither may
// happen.
TEST_F(ServeBrowserTest, ScriptInATitleIsShownAndNeverRun) {
  ServedLibrary lib;
  const std::string title =
      "<script>fetch('/canary-script');document.title='changed'</script>"
      "<img src=\"/canary-img\" onerror=\"fetch('/canary-onerror')\">";
  lib.tool({"update", lib.file(kSampleTrack2), "title=" + title});
  lib.tool({"update", lib.file(kSampleVideo), "title=" + title});
  lib.start();
  Browser browser(binary);
  std::string id = lib.scalar("SELECT id FROM Audios WHERE title LIKE '<script>%';");
  const std::vector<std::string> pages{"/albums", "/videos", "/search?q=canary", "/item/" + id};
  for (const std::string &path : pages) {
    SCOPED_TRACE(path);
    std::string dom = browser.dom(lib.url(path));
    // Serialised as text: the markup's brackets escaped, no element made.
    EXPECT_NE(dom.find("&lt;script&gt;fetch('/canary-script');document.title='changed'&lt;/script&gt;"),
              std::string::npos)
        << dom;
    EXPECT_EQ(dom.find("<img src=\"/canary-img\""), std::string::npos);
    EXPECT_EQ(dom.find("<title>changed</title>"), std::string::npos);
    EXPECT_NE(dom.find(" - velquin</title>"), std::string::npos);
  }
  EXPECT_EQ(lib.log().find("/canary"), std::string::npos) << lib.log();
  browser.screenshot(lib.url("/albums"), "serve-escaped-title");
}

}  // namespace
}  // namespace velquin::testing
