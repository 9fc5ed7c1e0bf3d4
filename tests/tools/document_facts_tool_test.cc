// A document's title and author as the tool shows them: `show` lists them
// in a table of their own, and `ls` gives them as a text's title and artist,
// so that a query finds a document by them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

TEST(ToolDocumentFacts, ShowAndListGiveADocumentsTitleAndAuthor) {
  ToolHome home;
  fs::create_directories(home.path("docs"));
  std::string page = home.path("docs/page.html");
  std::ofstream(page) << "<html><head><title>Harbour &amp; Tides</title><meta name=\"author\" content=\"Mara Quill\">"
                         "</head><body>text</body></html>\n";
  std::string letter = home.path("docs/letter.eml");
  std::ofstream(letter) << "From: Ben Ashe <ben@example.org>\nSubject: Minutes of the meeting\n\nbody\n";
  std::string plain = home.path("docs/notes.txt");
  std::ofstream(plain) << "plain words, no title\n";
  ToolRun imported = home.run({"import", "--no-wait", home.path("docs")});
  ASSERT_EQ(imported.exitCode, 0) << imported.out << imported.err;

  nlohmann::ordered_json shown = home.showJson(page);
  ASSERT_EQ(shown["tables"]["Document"].size(), 1u) << shown.dump();
  EXPECT_EQ(shown["tables"]["Document"][0]["title"], "Harbour & Tides");
  EXPECT_EQ(shown["tables"]["Document"][0]["author"], "Mara Quill");
  ToolRun human = home.run({"show", letter});
  EXPECT_NE(human.out.find("Minutes of the meeting"), std::string::npos) << human.out;
  // A document without any has no such table.
  EXPECT_FALSE(home.showJson(plain)["tables"].contains("Document"));

  ToolRun listed = home.run({"ls", "kind:text", "-f", "$name|$title|$artist"});
  EXPECT_NE(listed.out.find("page.html|Harbour & Tides|Mara Quill\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("letter.eml|Minutes of the meeting|Ben Ashe <ben@example.org>\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("notes.txt||\n"), std::string::npos) << listed.out;
  ToolRun found = home.run({"ls", "artist:quill", "-f", "$name"});
  EXPECT_EQ(found.out, "page.html\n") << found.err;
}

}  // namespace
}  // namespace velquin::testing
