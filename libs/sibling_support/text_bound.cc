#include "sibling_support/text_bound.h"

namespace velquin::sibling {
namespace {

constinit thread_local std::size_t cutsOnThisThread = 0;

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view boundedText(std::string_view text) {
  if (text.size() <= kMaxStoredTextBytes) return text;
  ++cutsOnThisThread;
  std::size_t end = kMaxStoredTextBytes;
  // Back to the first byte of the character that does not fit whole.
  while (end > 0 && continuationByte(text[end])) --end;
  return text.substr(0, end);
}

TextCuts::TextCuts() : before_(cutsOnThisThread) {}

bool TextCuts::any() const { return cutsOnThisThread != before_; }

}  // namespace velquin::sibling
