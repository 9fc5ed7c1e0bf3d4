// The title and author of HTML, EPUB, OpenDocument and e-mail documents,
// kept at level 2 in the framework's state (velquin_state.DocumentFacts):
// one document of each kind made here (the zips with minizip), the corpus's
// documents held against exiftool's values, a level-1 host that gets none,
// the facts going with their entry, and hostile zips refused within their
// bounds.
#include <gtest/gtest.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

struct ZipMember {
  std::string name;
  std::string content;
  bool stored = false;  // written without compression (an EPUB's mimetype)
};

// A zip of the members, made with minizip; false when it could not be written.
bool writeZip(const std::string &path, const std::vector<ZipMember> &members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool fine = true;
  for (const ZipMember &member : members) {
    zip_fileinfo info{};
    // No zip64 extra field: libmagic finds an EPUB's or OpenDocument file's
    // type in a first entry's name and content at fixed offsets.
    fine = fine && zipOpenNewFileInZip64(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         member.stored ? 0 : Z_DEFLATED, member.stored ? 0 : 6, 0) == ZIP_OK;
    // In pieces: a member of many megabytes is never held twice.
    for (std::size_t at = 0; fine && at < member.content.size(); at += 1 << 20) {
      std::size_t length = std::min<std::size_t>(1 << 20, member.content.size() - at);
      fine = zipWriteInFileInZip(zip, member.content.data() + at, static_cast<unsigned>(length)) == ZIP_OK;
    }
    fine = fine && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && fine;
}

const char kContainer[] =
    "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

std::vector<ZipMember> epubMembers(const std::string &container) {
  return {{"mimetype", "application/epub+zip", true},
          {"META-INF/container.xml", container},
          {"OEBPS/content.opf",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Les Mis\xC3\xA9rables</dc:title>"
           "<dc:creator opf:role=\"aut\" xmlns:opf=\"http://www.idpf.org/2007/opf\">Victor Hugo</dc:creator>"
           "<dc:language>fr</dc:language></metadata><manifest/><spine/></package>"},
          {"OEBPS/chapter1.xhtml", "<html><body><p>words</p></body></html>"}};
}

std::vector<ZipMember> odtMembers() {
  return {{"mimetype", "application/vnd.oasis.opendocument.text", true},
          {"content.xml",
           "<?xml version=\"1.0\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>"},
          {"meta.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"><office:meta>"
           "<meta:initial-creator>Ada Lovelace</meta:initial-creator><dc:creator>Someone Who Saved It</dc:creator>"
           "<dc:title>Notes on the  Engine</dc:title></office:meta></office:document-meta>"}};
}

class DocumentFacts : public ExtractorTest {
 protected:
  struct Facts {
    std::string title, author;
  };

  // The facts stored for the text at `path`, "<none>" without a row.
  static Facts factsOf(const std::string &path) {
    auto rows = queryRows(
        "SELECT d.title, d.author FROM velquin_state.DocumentFacts d JOIN Texts t ON t.id = d.mediaId "
        "WHERE t.filePath = " +
        sqlLiteral(path) + ";");
    if (rows.empty()) return {"<none>", "<none>"};
    return {rows[0][0].value_or("<null>"), rows[0][1].value_or("<null>")};
  }

  // One document of each kind, made in the library folder.
  struct Made {
    std::string path, title, author;
  };
  std::vector<Made> makeDocuments() {
    std::vector<Made> made;
    std::string html = library.file("page.html");
    // Latin-1 bytes, as the page declares, and references in both fields.
    writeText(html,
              "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
              "charset=ISO-8859-1\">\n<!-- <title>not this</title> -->\n<script>var t = '<title>nor this</title>';"
              "</script>\n<TITLE>Caf\xE9   &amp; Cr&egrave;me &#8211; &#x263A;</TITLE>\n"
              "<meta name=\"Author\" content=\"Jos\xE9 &quot;Pepe&quot; Garc\xED"
              "a\">\n</head><body>"
              "<title>body title</title></body></html>\n");
    made.push_back({html, "Caf\xC3\xA9 & Cr\xC3\xA8me \xE2\x80\x93 \xE2\x98\xBA",
                    "Jos\xC3\xA9 \"Pepe\" Garc\xC3\xAD"
                    "a"});
    std::string mail = library.file("letter.eml");
    writeText(mail,
              "Return-Path: <ann@example.org>\r\nReceived: from mail.example.org\r\n"
              "From: =?ISO-8859-1?Q?Ren=E9e?= =?UTF-8?B?TcO8bGxlcg==?= <renee@example.org>\r\n"
              "To: bob@example.org\r\nSubject: Quarterly =?utf-8?q?r=C3=A9sum=C3=A9?=\r\n and a folded line\r\n"
              "Date: Mon, 4 Jan 2027 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n\r\nSubject: not a header\r\n");
    made.push_back({mail, "Quarterly r\xC3\xA9sum\xC3\xA9 and a folded line",
                    "Ren\xC3\xA9"
                    "eM\xC3\xBCller <renee@example.org>"});
    std::string epub = library.file("book.epub");
    EXPECT_TRUE(writeZip(epub, epubMembers(kContainer)));
    made.push_back({epub, "Les Mis\xC3\xA9rables", "Victor Hugo"});
    std::string odt = library.file("notes.odt");
    EXPECT_TRUE(writeZip(odt, odtMembers()));
    made.push_back({odt, "Notes on the Engine", "Ada Lovelace"});
    return made;
  }
};

TEST_F(DocumentFacts, EachKindMadeHereGetsItsTitleAndAuthorAtLevel2) {
  ASSERT_EQ(askForExtendedContract(), 0);
  for (const Made &document : makeDocuments()) {
    SCOPED_TRACE(document.path);
    ASSERT_EQ(import(0, {document.path}), 0);
    Facts facts = factsOf(document.path);
    EXPECT_EQ(facts.title, document.title);
    EXPECT_EQ(facts.author, document.author);
  }
  // Committed with the import: a connection of its own sees them.
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Texts;"), 4);
}

TEST_F(DocumentFacts, ALevel1HostGetsNoneAndTheSameAnswers) {
  std::vector<Made> made = makeDocuments();
  // Not in the original lists: not supported, as before.
  for (const Made &document : made) EXPECT_EQ(import(0, {document.path}), VELQUIN_NOT_SUPPORTED) << document.path;
  // A page and a letter named ".txt" are imported, typed by what they hold,
  // and nothing more is read of them.
  for (std::size_t i = 0; i < 2; ++i) {
    std::string named = made[i].path + ".txt";
    fs::rename(made[i].path, named);
    EXPECT_EQ(import(0, {named}), 0) << named;
  }
  EXPECT_EQ(rowCount("Texts"), 2);
  EXPECT_EQ(queryText("SELECT group_concat(fileMediaType) FROM (SELECT fileMediaType FROM Texts ORDER BY 1);"),
            "message/rfc822,text/html");
  EXPECT_EQ(queryText("SELECT count(*) FROM velquin_state.DocumentFacts;"), "0");
}

TEST_F(DocumentFacts, TheFactsGoWithTheirEntryAndFollowARereadAndAMove) {
  ASSERT_EQ(askForExtendedContract(), 0);
  std::vector<Made> made = makeDocuments();
  for (const Made &document : made) ASSERT_EQ(import(0, {document.path}), 0);
  auto facts = [] { return queryText("SELECT count(*) FROM velquin_state.DocumentFacts;"); };
  ASSERT_EQ(facts(), "4");

  // Deleted (command 4): its facts go, the others stay.
  ASSERT_EQ(import(VELQUIN_CMD_DELETE, {made[0].path}), 0);
  EXPECT_EQ(facts(), "3");

  // Changed and read again in place: the entry keeps its id, and its facts
  // are the new ones.
  std::string id = queryText("SELECT id FROM Texts WHERE filePath = " + sqlLiteral(made[1].path) + ";");
  writeText(made[1].path, "From: Someone Else <else@example.org>\nSubject: A new subject\n\nbody, longer now\n");
  ASSERT_EQ(import(0, {made[1].path}), 0);
  EXPECT_EQ(queryText("SELECT id FROM Texts WHERE filePath = " + sqlLiteral(made[1].path) + ";"), id);
  EXPECT_EQ(factsOf(made[1].path).title, "A new subject");
  EXPECT_EQ(facts(), "3");

  // Moved (command 20): the id, and so the facts, follow it.
  std::string moved = library.file("moved-notes.odt");
  fs::rename(made[3].path, moved);
  ArgVector move{made[3].path, moved};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_MOVE_PATH, move.get()), 0);
  EXPECT_EQ(factsOf(moved).title, "Notes on the Engine");

  // Swept once its file is gone.
  fs::remove(made[2].path);
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 10);
  EXPECT_EQ(rowCount("Texts"), 2);
  EXPECT_EQ(facts(), "2");

  // Cleared (command 7).
  ArgVector clear{""};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_CLEAR, clear.get()), 0);
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
  EXPECT_EQ(facts(), "0");
}

TEST_F(DocumentFacts, HostileZipsAreRefusedWithinTheirBoundsAndKeepTheirRow) {
  ASSERT_EQ(askForExtendedContract(), 0);
  // A container entry that inflates to 64 MiB of zeros (64 KiB on disk).
  std::string bomb = library.file("bomb.epub");
  std::string zeros(std::size_t{64} << 20, '\0');
  std::vector<ZipMember> members = epubMembers(kContainer);
  members[1].content = std::string(kContainer) + zeros;
  ASSERT_TRUE(writeZip(bomb, members));
  // The same, with its local header and the central directory declaring
  // 100 bytes: what the entry inflates to is bounded all the same.
  std::string lying = library.file("lying.epub");
  ASSERT_TRUE(writeZip(lying, members));
  {
    std::fstream file(lying, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // The size field of the container's header (the second of each kind).
    auto declareSmall = [&](const std::string &signature, std::size_t sizeOffset) {
      std::size_t entry = 0;
      for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
        if (++entry == 2) {
          file.seekp(static_cast<std::streamoff>(at + sizeOffset));
          file.write("\x64\0\0\0", 4);
        }
      return entry;
    };
    ASSERT_EQ(declareSmall(std::string("PK\x03\x04", 4), 22), members.size());
    ASSERT_EQ(declareSmall(std::string("PK\x01\x02", 4), 24), members.size());
  }
  // Not a zip at all, but typed as one by its start.
  std::string cut = library.file("cut.odt");
  ASSERT_TRUE(writeZip(cut, odtMembers()));
  fs::resize_file(cut, 200);
  // Many thousands of entries before the one that matters.
  std::string crowded = library.file("crowded.epub");
  std::vector<ZipMember> many = {{"mimetype", "application/epub+zip", true}};
  for (int i = 0; i < 5000; ++i) many.push_back({"x/" + std::to_string(i), "", true});
  for (const ZipMember &member : epubMembers(kContainer)) many.push_back(member);
  many.erase(many.begin() + 5001);  // the second mimetype
  ASSERT_TRUE(writeZip(crowded, many));

  for (const std::string &path : {bomb, lying, crowded}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(import(0, {path}), VELQUIN_IMPORTED_PARTLY);
    EXPECT_EQ(queryText("SELECT fileMediaType FROM Texts WHERE filePath = " + sqlLiteral(path) + ";"),
              "application/epub+zip");
    EXPECT_EQ(factsOf(path).title, "<none>");
  }
  // libmagic types the cut file by its start; the reader finds no directory.
  EXPECT_EQ(import(0, {cut}), VELQUIN_IMPORTED_PARTLY);
  EXPECT_EQ(factsOf(cut).title, "<none>");
}

TEST_F(DocumentFacts, CorpusDocumentsGetTheTitleAndAuthorExiftoolReads) {
  const std::string corpus = VELQUIN_CORPUS_DIR;
  if (!fs::exists(corpus + "/text")) GTEST_SKIP() << "no corpus";
  // exiftool's tags by group: the ones that come from where the readers read.
  std::ifstream in(corpus + "/expected/exiftool-G1.json");
  nlohmann::json expected = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(expected.is_object());
  ASSERT_EQ(askForExtendedContract(), 0);
  struct Sources {
    const char *extension;
    std::vector<const char *> title, author;  // the first tag present counts
  };
  const Sources sources[] = {
      {".html", {"HTML:Title"}, {"HTML:Author", "HTML-dc:Creator"}},
      {".epub", {"XML-dc:Title"}, {"XML-dc:Creator"}},
      {".odt", {"XMP-dc:Title"}, {"XMP-meta:Initial-creator", "XMP-dc:Creator"}},
      {".ods", {"XMP-dc:Title"}, {"XMP-meta:Initial-creator", "XMP-dc:Creator"}},
      {".eml", {}, {}},  // exiftool reads nothing of an e-mail
  };
  // exiftool keeps a value's spaces as written; the readers make runs one.
  auto valueOf = [](const nlohmann::json &tags, const std::vector<const char *> &keys) -> std::string {
    for (const char *key : keys)
      if (tags.contains(key)) {
        const nlohmann::json &value = tags[key].is_array() ? tags[key][0] : tags[key];
        std::string out;
        for (char c : value.get<std::string>())
          if (c != ' ' || (!out.empty() && out.back() != ' ')) out.push_back(c);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
      }
    return "<none>";
  };
  int titled = 0;
  for (const auto &entry : fs::directory_iterator(corpus + "/text")) {
    std::string path = entry.path().string(), name = "text/" + entry.path().filename().string();
    const Sources *source = nullptr;
    for (const Sources &candidate : sources)
      if (entry.path().extension() == candidate.extension) source = &candidate;
    if (source == nullptr || !expected.contains(name)) continue;
    SCOPED_TRACE(name);
    ASSERT_EQ(import(0, {path}), 0);
    std::string title = valueOf(expected[name], source->title);
    std::string author = valueOf(expected[name], source->author);
    if (title == "<none>" && author == "<none>") continue;
    Facts facts = factsOf(path);
    EXPECT_EQ(facts.title, title == "<none>" ? "<null>" : title);
    EXPECT_EQ(facts.author, author == "<none>" ? "<null>" : author);
    if (title != "<none>") ++titled;
  }
  EXPECT_GE(titled, 5);
}

}  // namespace
}  // namespace velquin::testing
