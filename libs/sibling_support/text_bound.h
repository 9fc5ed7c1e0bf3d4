// The bound on every text an extractor stores: 64 KiB of UTF-8 for one tag
// value (a title, a comment, a description). A file may carry a title of
// hundreds of megabytes; stored whole, every read of the entry (a listing,
// a page of albums) would hold it in memory, several times over. A longer
// value is cut at the last whole character within the bound, and the
// import answers 20 (imported with a shortfall).
#ifndef VELQUIN_SIBLING_SUPPORT_TEXT_BOUND_H
#define VELQUIN_SIBLING_SUPPORT_TEXT_BOUND_H

#include <cstddef>
#include <string_view>

namespace velquin::sibling {

inline constexpr std::size_t kMaxStoredTextBytes = std::size_t{64} * 1024;

// The bound on a file's metadata entries (tags, comments, chapters) that
// FFmpeg is let copy into its dictionaries, whose cost grows with the square
// of their count: a file declaring more is refused before FFmpeg reads it
// (metadata_count.h). Real files carry tens, rarely hundreds; 4,096 distinct
// keys cost FFmpeg about 0.1 s.
inline constexpr std::size_t kMaxMetadataEntries = 4096;

// `text`, or its longest prefix of at most kMaxStoredTextBytes that ends
// at a character boundary (never inside a UTF-8 sequence). Counts each cut
// for the calling thread's TextCuts.
std::string_view boundedText(std::string_view text);

// Counts the texts cut on this thread while it lives: an import's write
// half makes one and answers 20 when any() holds.
class TextCuts {
 public:
  TextCuts();
  bool any() const;

 private:
  std::size_t before_;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_TEXT_BOUND_H
