// The argument vector as an extractor is to see it. An extractor takes the
// first path of its kind that names a non-empty file; the selection may
// pass over such a path (a file imported already and unchanged, with its
// sidecar) and choose a later one. Handed the host's vector as it is, the
// extractor would then import the passed-over file a second time and leave
// the chosen one out, while the import answered success for it.
#ifndef VELQUIN_IMPORT_EXTRACTOR_ARGUMENTS_H
#define VELQUIN_IMPORT_EXTRACTOR_ARGUMENTS_H

#include <string>
#include <vector>

#include "velquin.h"

namespace velquin {

class ExtractorArguments {
 public:
  // The host's vector itself when no path of the chosen one's kind stands
  // before it (the usual request: one media file and its companions);
  // otherwise a copy of its slots with the chosen path moved to the front
  // and every other path in its order after it.
  ExtractorArguments(CommandArguments *arguments, const std::string &chosen);

  CommandArguments *get() { return slots_.empty() ? arguments_ : slots_.data(); }

 private:
  CommandArguments *arguments_;
  std::vector<void *> slots_;
};

}  // namespace velquin

#endif  // VELQUIN_IMPORT_EXTRACTOR_ARGUMENTS_H
