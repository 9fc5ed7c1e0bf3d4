/*
 * Decides whether an extractor can take the host's argument vector as it stands or needs a
 * reordered copy, which get() returns whenever slots_ is not empty.
 */
#include "import/extractor_arguments.h"

#include <cstring>
#include <new>

#include "extractors/argument_vector.h"
#include "media/classification.h"

namespace velquin {

ExtractorArguments::ExtractorArguments(CommandArguments *arguments, const std::string &chosen) : arguments_(arguments) {
  const int32_t count = argumentCount(arguments);
  const MediaKind kind = classifyPath(chosen.c_str());
  // Paths start at slot 1, so 0 means not found.
  int32_t chosenSlot = 0;
  bool kindBefore = false;
  for (int32_t i = 1; i <= count && chosenSlot == 0; ++i) {
    const char *path = argumentPath(arguments, i);
    if (path == nullptr) continue;
    if (std::strcmp(path, chosen.c_str()) == 0) {
      chosenSlot = i;
    } else if (classifyPath(path) == kind) {
      kindBefore = true;
    }
  }
  if (chosenSlot == 0 || !kindBefore) return;
  try {
    // With a.jpg, b.mp3, c.jpg and c.jpg chosen, a.jpg sets kindBefore and the copy holds slot 0,
    // c.jpg, a.jpg, b.mp3.
    slots_.reserve(static_cast<std::size_t>(count) + 1);
    slots_.push_back(arguments[0]);
    slots_.push_back(arguments[chosenSlot]);
    for (int32_t i = 1; i <= count; ++i) {
      if (i != chosenSlot) slots_.push_back(arguments[i]);
    }
  } catch (const std::bad_alloc &) {
    slots_.clear();  // short of memory: the host's vector, as before this copy existed
  }
}

}  // namespace velquin
