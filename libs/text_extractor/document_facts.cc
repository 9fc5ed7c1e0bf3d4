/*
 * Picks a reader by media type, HTML first, then mail, then the zip formats; the first two get a
 * bounded head of the file, the zip readers the file itself and the deadline.
 */
#include "text_extractor/document_facts.h"

#include <string_view>

#include "text_extractor/text_charset.h"

namespace velquin::text {
namespace {

bool nameEndsWith(const char *path, std::string_view suffix) {
  // A null path becomes an empty name, which matches no suffix; the suffix must be lower case,
  // since only the path is lowered.
  std::string name = lowerAscii(path == nullptr ? "" : path);
  return name.ends_with(suffix);
}

bool looksLikeHtml(const char *path, const std::string &type) {
  if (type == "text/html" || type == "application/xhtml+xml") return true;
  // libmagic calls a page that opens with an XML declaration XML.
  bool named = nameEndsWith(path, ".html") || nameEndsWith(path, ".htm") || nameEndsWith(path, ".xhtml");
  // A name alone never suffices: "a.html" typed application/pdf is no page.
  return named && (type == "text/xml" || type == "application/xml" || type == "text/plain");
}

}  // namespace

FactsReading readDocumentFacts(const sibling::RegularFile &file, const char *path,
                               const std::optional<std::string> &mediaType, const sibling::Deadline &deadline) {
  if (!mediaType) return {};
  const std::string &type = *mediaType;
  if (looksLikeHtml(path, type)) return {FactsOutcome::kRead, htmlFactsOf(file.readAt(0, kHtmlHeadBytes))};
  if (type == "message/rfc822") return {FactsOutcome::kRead, mailFactsOf(file.readAt(0, kMailHeaderBytes))};
#ifdef VELQUIN_ZIP_DOCUMENTS
  if (type == "application/epub+zip") return epubFactsOf(file, deadline);
  if (type.starts_with("application/vnd.oasis.opendocument.")) return openDocumentFactsOf(file, deadline);
#else
  (void)deadline;
#endif
  // Without VELQUIN_ZIP_DOCUMENTS, EPUB and OpenDocument files also end here, as
  // kNotADocumentKind.
  return {};
}

}  // namespace velquin::text
