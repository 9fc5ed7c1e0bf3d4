#include "common/contained_removal.h"

#include <string>

#include "common/platform.h"

namespace velquin {

bool removeFileInside(const char *file, const char *directory) {
  if (file == nullptr || directory == nullptr) return false;
  auto realDirectory = resolvedPath(directory);
  auto realFile = resolvedPath(file);
  if (!realDirectory || !realFile) return false;
  std::string prefix = *realDirectory;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  if (realFile->size() <= prefix.size() || realFile->compare(0, prefix.size(), prefix) != 0) return false;
  // Remove the file the resolved name designates: a link inside the
  // directory pointing out of it resolved to its target, which failed above.
  return removeFile(realFile->c_str());
}

}  // namespace velquin
