// The readers of an HTML page's and an e-mail's title and author on bytes
// made here: character sets, references, encoded words, and the pages and
// headers cut by their bounds.
#include <gtest/gtest.h>

#include <string>

#include "text_extractor/document_facts.h"

namespace velquin::text {
namespace {

// Feeds made-up byte strings to the HTML and the mail reader and compares the title and author
// they return with the expected UTF-8 text. Both readers share one signature, so a single table
// row type and one checking function serve both, with the reader passed in as a function pointer.
// Absence is part of the contract: a null expectation demands that the reader found nothing. A
// last test builds its header in code, because it has to nearly fill the mail reader's byte bound.
struct Case {
  const char *what;
  std::string bytes;
  const char *title;   // nullptr: none
  const char *author;  // nullptr: none
};

std::string valueOr(const std::optional<std::string> &value) { return value.value_or("<none>"); }

void expectCases(const std::vector<Case> &cases, DocumentFacts (*reader)(std::string_view)) {
  for (const Case &c : cases) {
    // Adds the row's description to each failure below, which would otherwise point at the same
    // two lines for every case.
    SCOPED_TRACE(c.what);
    DocumentFacts facts = reader(c.bytes);
    EXPECT_EQ(valueOr(facts.title), c.title != nullptr ? c.title : "<none>");
    EXPECT_EQ(valueOr(facts.author), c.author != nullptr ? c.author : "<none>");
  }
}

TEST(DocumentReaders, HtmlPagesInTheirCharsets) {
  // Expected values are UTF-8 whatever the page's charset: byte C9 in ISO-8859-1 is U+00C9, hence
  // C3 89. A literal is split where a hex digit follows an escape, since "\xFFb" would be read as
  // one escape.
  const std::vector<Case> cases = {
      {"undeclared is UTF-8", "<title>Caf\xC3\xA9</title>", "Caf\xC3\xA9", nullptr},
      {"undeclared invalid UTF-8 is replaced",
       "<title>a\xFF"
       "b</title>",
       "a\xEF\xBF\xBD"
       "b",
       nullptr},
      {"meta charset, Windows-1252 quotes", "<meta charset=windows-1252><title>\x93Hi\x94</title>",
       "\xE2\x80\x9CHi\xE2\x80\x9D", nullptr},
      {"XML declaration", "<?xml version='1.0' encoding='ISO-8859-1'?><html><head><title>\xC9t\xE9</title>",
       "\xC3\x89t\xC3\xA9", nullptr},
      {"Shift_JIS through iconv",
       "<meta http-equiv=content-type content=\"text/html;charset=Shift_JIS\">"
       "<title>\x93\xFA\x96{</title>",
       "\xE6\x97\xA5\xE6\x9C\xAC", nullptr},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<title>x</title>", "x", nullptr},
      {"references and white space", "<title>\n  A &lt;b&gt; &#65;&#x42; &bogus; &amp\n</title>",
       "A <b> AB &bogus; &amp", nullptr},
      {"references beyond Unicode, and NUL", "<title>&#x110000;&#0;&#9999999999;</title>",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", nullptr},
      {"author, any case, before dc.creator", "<META NAME=DC.creator CONTENT=Second><meta name=AUTHOR content='First'>",
       nullptr, "First"},
      {"dc:creator alone", R"(<meta name="dc:creator" content="Only">)", nullptr, "Only"},
      {"comments and scripts hide tags",
       "<!-- <title>no</title> --><script>'<title>no</title>'</script>"
       "<style>x{}</style><title>yes</title>",
       "yes", nullptr},
      {"the body ends the search", "<head></head><body><title>late</title>", nullptr, nullptr},
      {"a title cut by the bound is none", "<title>never closed", nullptr, nullptr},
      {"an empty title is none", "<title>  </title>", nullptr, nullptr},
      {"an attribute cut off", R"(<meta name="author" content="cut)", nullptr, nullptr},
  };
  expectCases(cases, &htmlFactsOf);
}

TEST(DocumentReaders, MailHeadersWithEncodedWords) {
  // In the B and Q row the blank between the two words vanishes; the one in the result comes from
  // the underscore, which Q encoding uses for a space.
  const std::vector<Case> cases = {
      {"plain", "From: Ann <a@x>\nSubject: Hello\n\nbody", "Hello", "Ann <a@x>"},
      {"names in any case, CRLF", "FROM: Ann <a@x>\r\nsubject: Hi\r\n\r\n", "Hi", "Ann <a@x>"},
      {"B and Q words, the space between them dropped", "Subject: =?UTF-8?B?SMOpbGxv?= =?iso-8859-1?q?_w=F6rld?=\n\n",
       "H\xC3\xA9llo w\xC3\xB6rld", nullptr},
      {"a word among plain text", "Subject: Re: =?utf-8?Q?caf=C3=A9?= today\n\n", "Re: caf\xC3\xA9 today", nullptr},
      {"folded lines", "Subject: one\n two\n\tthree\nFrom: b@x\n\n", "one two three", "b@x"},
      {"a quoted display name", "From: \"Lee, Ann \\\"AL\\\"\" <a@x>\n\n", nullptr, "Lee, Ann \"AL\" <a@x>"},
      {"malformed words stay as written", "Subject: =?utf-8?X?abc?= =?utf-8?B?***?=\n\n",
       "=?utf-8?X?abc?= =?utf-8?B?***?=", nullptr},
      {"unlabelled 8-bit text is Windows-1252", "Subject: caf\xE9\n\n", "caf\xC3\xA9", nullptr},
      {"the body is no header", "To: x\n\nSubject: not this\n", nullptr, nullptr},
      {"a line cut by the bound is not taken", "Subject: cut", nullptr, nullptr},
      {"the first of two", "Subject: first\nSubject: second\n\n", "first", nullptr},
  };
  expectCases(cases, &mailFactsOf);
}

TEST(DocumentReaders, AHeaderOfManyOpeningsIsReadInBoundedTime) {
  // 64 KiB of "=?" with no word ever closed: each opening looks no further
  // than its window, so the header is read in one pass, not 32 768.
  std::string header = "Subject: " + std::string(kMailHeaderBytes - 20, '=');
  // "Subject: " fills indexes 0 to 8, so the value starts with '=' at 9 and every even index from
  // 10 becomes '?'.
  for (std::size_t i = 10; i < header.size(); i += 2) header[i] = '?';
  // Ends the header line and the header. The total is 9 + (kMailHeaderBytes - 20) + 2, nine bytes
  // under the bound, so the line is not dropped as cut.
  header += "\n\n";
  DocumentFacts facts = mailFactsOf(header);
  // Stops the test here if there is no title, as the next line dereferences it.
  ASSERT_TRUE(facts.title.has_value());
  // The 11 bytes are the 9 of "Subject: " and the 2 newlines: the unclosed openings must come back
  // in full length.
  EXPECT_EQ(facts.title->size(), header.size() - 11);
}

}  // namespace
}  // namespace velquin::text
