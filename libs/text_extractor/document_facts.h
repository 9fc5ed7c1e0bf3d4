// The title and author a document names itself, read at level 2: an HTML
// page's <title> and <meta name="author">, an EPUB's package title and
// creator, an OpenDocument file's meta.xml, an e-mail's Subject and From.
// The Texts table has no column for them: the extractor keeps them in the
// framework's state (velquin_state.DocumentFacts, by the entry's id).
//
// Bounds, so that a hostile document costs neither memory nor time: an HTML
// page is read in its first 256 KiB, an e-mail's header in its first
// 64 KiB; of a zip (EPUB, ODF) at most 4096 entries of its central
// directory are looked at, and only entries that declare at most 1 MiB are
// inflated, never past 1 MiB whatever they hold (a zip bomb gives up at its
// first megabyte), all within the import's time budget.
#ifndef VELQUIN_TEXT_EXTRACTOR_DOCUMENT_FACTS_H
#define VELQUIN_TEXT_EXTRACTOR_DOCUMENT_FACTS_H

#include <cstddef>
#include <optional>
#include <string>

#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::text {

inline constexpr std::size_t kHtmlHeadBytes = std::size_t{256} * 1024;
inline constexpr std::size_t kMailHeaderBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kZipEntriesLooked = 4096;
inline constexpr std::size_t kZipEntryBytes = std::size_t{1024} * 1024;

struct DocumentFacts {
  std::optional<std::string> title;
  std::optional<std::string> author;
  bool any() const { return title.has_value() || author.has_value(); }
};

enum class FactsOutcome {
  kNotADocumentKind,  // no reader for this type: nothing looked for
  kRead,              // read; the facts may still be empty (none given)
  kRefused,           // damaged, or past a bound: nothing kept
};

struct FactsReading {
  FactsOutcome outcome = FactsOutcome::kNotADocumentKind;
  DocumentFacts facts;
};

// The reader is chosen by the media type libmagic gave (and, for a page
// libmagic calls XML or plain text, by an .html, .htm or .xhtml name).
FactsReading readDocumentFacts(const sibling::RegularFile &file, const char *path,
                               const std::optional<std::string> &mediaType, const sibling::Deadline &deadline);

// The readers, each on the bytes or file it is handed.
DocumentFacts htmlFactsOf(std::string_view head);
DocumentFacts mailFactsOf(std::string_view header);
FactsReading epubFactsOf(const sibling::RegularFile &file, const sibling::Deadline &deadline);
FactsReading openDocumentFactsOf(const sibling::RegularFile &file, const sibling::Deadline &deadline);

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_DOCUMENT_FACTS_H
