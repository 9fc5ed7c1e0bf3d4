// `velquin serve` in a real browser: headless Chromium loads the pages of a
// library imported from the generated sample files, the server's request
// log tells what it fetched, and screenshots of the main pages are kept in
// build/test-artefacts/. Skipped, saying so, where Chromium is absent.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  std::string screenshot(const std::string &url, const std::string &name, const std::string &window = "1100,800") {
    fs::path directory = fs::path(VELQUIN_BINARY_DIR) / "test-artefacts";
    fs::create_directories(directory);
    std::string file = (directory / (name + ".png")).string();
    fs::remove(file);
    ToolRun run = chromium({"--screenshot=" + file, "--window-size=" + window, "--hide-scrollbars", url});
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

// Photos of a uniform colour that a screenshot can tell from the page:
// `count` of them, each taken on a day of its own (the worst case for a
// page that gives every day a row), with the EXIF facts a camera writes.
void makeShoot(const std::string &directory, int count) {
  fs::create_directories(directory);
  std::vector<std::string> exiftool{"-q", "-overwrite_original"};
  for (int i = 0; i < count; ++i) {
    std::string file = directory + "/shot" + std::to_string(10 + i) + ".jpg";
    ToolRun made = runProgram("/usr/bin/convert", {"-size", "640x480", "xc:#ff00ff", file}, {}, directory);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    exiftool.insert(exiftool.end(), {fmt::format("-DateTimeOriginal=2024:05:{:02} 10:00:00", i + 1), file});
    if (i + 1 < count) exiftool.emplace_back("-execute");
  }
  exiftool.insert(exiftool.end(), {"-common_args", "-Make=NIKON CORPORATION", "-Model=NIKON D70", "-ExposureTime=1/60",
                                   "-FNumber=2.8", "-FocalLength=35", "-ISO=200", "-GPSLatitude=51.5",
                                   "-GPSLatitudeRef=N", "-GPSLongitude=0.1278", "-GPSLongitudeRef=W"});
  ToolRun tagged = runProgram("/usr/bin/exiftool", exiftool, {}, directory);
  ASSERT_EQ(tagged.exitCode, 0) << tagged.err;
}

// The regions of the screenshot in the photos' colour that lie wholly in
// the window: the thumbnails a person sees without scrolling.
int wholeThumbnailsIn(const std::string &png) {
  std::string ppm = png + ".ppm";
  ToolRun converted = runProgram("/usr/bin/convert", {png, "-depth", "8", "ppm:" + ppm}, {}, "/");
  EXPECT_EQ(converted.exitCode, 0) << converted.err;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  if (magic != "P6" || width <= 0 || height <= 0) return -1;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char *>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  auto magenta = [&](int x, int y) {
    const unsigned char *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    return p[0] > 200 && p[1] < 90 && p[2] > 200;
  };
  std::vector<char> seen(static_cast<std::size_t>(width) * height, 0);
  int whole = 0;
  for (int y0 = 0; y0 < height; ++y0)
    for (int x0 = 0; x0 < width; ++x0) {
      if (seen[static_cast<std::size_t>(y0) * width + x0] || !magenta(x0, y0)) continue;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<std::size_t>(y0) * width + x0] = 1;
      long area = 0;
      int top = y0, bottom = y0, left = x0, right = x0;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        ++area;
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          std::size_t at = static_cast<std::size_t>(ny) * width + nx;
          if (seen[at] || !magenta(nx, ny)) continue;
          seen[at] = 1;
          stack.emplace_back(nx, ny);
        }
      }
      bool inside = top > 0 && left > 0 && bottom < height - 1 && right < width - 1;
      if (inside && area > 4000) ++whole;
    }
  return whole;
}

TEST_F(ServeBrowserTest, ThePhotoGridFillsTheWindowAcrossDaysWithFormattedFacts) {
  ServedLibrary lib;
  std::string shoot = lib.library() + "/shoot";
  makeShoot(shoot, 24);
  lib.tool({"import", shoot});
  lib.start();
  Browser browser(binary);

  std::string png = browser.screenshot(lib.url("/photos"), "serve-photo-grid", "1280,900");
  EXPECT_GE(wholeThumbnailsIn(png), 12) << "photos on one screen of 1280 x 900: " << png;

  std::string dom = browser.dom(lib.url("/photos"));
  for (const char *value : {"1/60 s", "f/2.8", "35 mm", "ISO 200", "51.5\u00b0 N, 0.1278\u00b0 W", "2024-05-01",
                            "2024-05-24", "NIKON CORPORATION NIKON D70"})
    EXPECT_NE(dom.find(value), std::string::npos) << value;
  EXPECT_EQ(dom.find("0.0166"), std::string::npos) << "no raw exposure time";

  std::string id = lib.scalar("SELECT image_id FROM ImageExtraInfo WHERE fileName = 'shot10.jpg';");
  std::string item = browser.dom(lib.url("/item/" + id));
  for (const char *value : {"<dt>Exposure</dt>", "1/60 s", "<dt>Aperture</dt>", "f/2.8", "<dt>Focal length</dt>",
                            "35 mm", "<dt>Place</dt>", "51.5\u00b0 N", "<dt>Taken</dt>", "2024-05-01 10:00:00"})
    EXPECT_NE(item.find(value), std::string::npos) << value;
  browser.screenshot(lib.url("/item/" + id), "serve-photo-item", "1280,900");
}

}  // namespace
}  // namespace velquin::testing
