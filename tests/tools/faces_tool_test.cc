// Faces through the tool: `ls` with faces:N, faces:>=2 and person:NAME,
// `show` with the names, and the web view's boxes over a turned photo and
// its grid of photos with people.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "serve_support.h"

namespace velquin::testing {
namespace {

// The expected numbers below rest on this picture: faces:3 must match it, faces:>3 must not, and
// its Faces table must hold exactly three rows. Another photo here means changing all of them.
const std::string kGroupPhoto = "/usr/share/doc/libdlib19.1/examples/faces/2008_002506.jpg";  // three faces

// Splits on line feeds, drops empty lines, keeps a last line that has no line feed, and sorts.
// "b\n\na" gives {"a", "b"}, so a comparison doesn't depend on the order in which the tool lists.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ToolFaces, ListingsShowAndTheWebViewKnowTheFaces) {
  if (!std::filesystem::exists(kGroupPhoto)) GTEST_SKIP() << "dlib's labelled examples are not installed";
  ServedLibrary served;
  std::string dir = served.file("people");
  std::filesystem::create_directories(dir);
  std::string tagged = dir + "/tagged.jpg", turned = dir + "/turned.jpg";
  std::filesystem::copy_file(kGroupPhoto, tagged);
  // The rectangle is left, top, width and height as fractions of the picture, so it needs no pixel
  // size. In exiftool's structure syntax "|," is a literal comma, which keeps the four numbers one
  // value. Only one of the three faces gets a name.
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-XMP-MP:RegionInfoMP={Regions=[{Rectangle=0.658|, "
                         "0.208|, 0.218|, 0.2907,PersonDisplayName=Anna Berg}]}' '" +
                         tagged + "'")
                            .c_str()),
            0);
  // Stored turned anticlockwise, shown upright through orientation 6.
  ASSERT_EQ(std::system(("convert '" + kGroupPhoto + "' -rotate 270 -quality 95 '" + turned +
                         "' && exiftool -q -overwrite_original -n -Orientation=6 '" + turned + "'")
                            .c_str()),
            0);
  served.tool({"import", dir});

  // Runs `ls` with the given query words and answers the bare file names, sorted by lines(), so
  // the expected lists below are written in alphabetical order.
  auto names = [&](const std::vector<std::string> &words) {
    std::vector<std::string> arguments{"ls", "-f", "$name"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return lines(served.tool(arguments).out);
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names({"faces:3"}), (Names{"tagged.jpg", "turned.jpg"}));
  EXPECT_EQ(names({"faces:>=2"}), (Names{"tagged.jpg", "turned.jpg"}));
  EXPECT_EQ(names({"faces:>3"}), Names{});
  // harbour.jpg is not made here, it comes with the served library. It shows that an image without
  // faces answers to faces:0.
  EXPECT_EQ(names({"kind:image", "faces:0"}), Names{"harbour.jpg"});
  EXPECT_EQ(names({"person:anna"}), Names{"tagged.jpg"});
  EXPECT_EQ(names({"person:BERG"}), Names{"tagged.jpg"});
  EXPECT_EQ(names({"person:nobody"}), Names{});
  // The caret negates its term: both photos have three faces, and leaving out the one with Anna
  // leaves the turned one.
  EXPECT_EQ(names({"^person:anna", "faces:3"}), Names{"turned.jpg"});

  nlohmann::ordered_json shown = served.home().showJson(tagged);
  ASSERT_TRUE(shown["tables"].contains("People"));
  EXPECT_EQ(shown["tables"]["People"][0]["name"], "Anna Berg");
  EXPECT_EQ(shown["tables"]["Faces"].size(), 3u);

  served.start();
  httplib::Client client = served.client();
  // The turned photo's boxes are drawn in the shown image's pixels, over a
  // view box of the shown size (500 x 375, the stored 375 x 500 turned).
  std::string turnedId = served.scalar("SELECT image_id FROM ImageExtraInfo WHERE fileName='turned.jpg';");
  auto page = client.Get("/item/" + turnedId);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(R"(viewBox="0 0 500 375")"), std::string::npos);
  // SQLite turns the number into text itself, so the digits looked for in the page are the stored
  // ones, with no rounding or formatting by the test in between.
  std::string left =
      served.scalar("SELECT CAST(left AS TEXT) FROM Faces WHERE image_id='" + turnedId + "' AND isMainFace=1;");
  std::string top =
      served.scalar("SELECT CAST(top AS TEXT) FROM Faces WHERE image_id='" + turnedId + "' AND isMainFace=1;");
  EXPECT_NE(page->body.find("<rect class=\"face main\" x=\"" + left + "\" y=\"" + top + "\""), std::string::npos)
      << page->body;
  std::string taggedId = served.scalar("SELECT image_id FROM ImageExtraInfo WHERE fileName='tagged.jpg';");
  EXPECT_NE(client.Get("/item/" + taggedId)->body.find("<title>Anna Berg</title>"), std::string::npos);

  std::string all = client.Get("/photos")->body, people = client.Get("/photos?people=1")->body;
  EXPECT_NE(all.find("harbour.jpg"), std::string::npos);
  // The plain grid has harbour.jpg and the people grid must not, which shows that the parameter
  // filters and that the photo was there to be filtered out.
  EXPECT_EQ(people.find("harbour.jpg"), std::string::npos);
  EXPECT_NE(people.find("tagged.jpg"), std::string::npos);
  EXPECT_NE(people.find("turned.jpg"), std::string::npos);
}

}  // namespace
}  // namespace velquin::testing
