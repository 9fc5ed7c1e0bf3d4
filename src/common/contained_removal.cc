#include "common/contained_removal.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/file_descriptor.h"
#include "common/platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velquin {
namespace {

// "name" of ".../name": what is removed. Empty, "." and ".." name no file.
std::optional<std::string_view> leafOf(std::string_view file) {
  std::size_t separator = file.find_last_of("/\\");
  std::string_view leaf = separator == std::string_view::npos ? file : file.substr(separator + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
  return leaf;
}

std::string parentOf(std::string_view file) {
  std::size_t separator = file.find_last_of("/\\");
  if (separator == std::string_view::npos) return ".";
  if (separator == 0) return "/";
  return std::string(file.substr(0, separator));
}

// The components of `inner` below `outer` (both resolved, '/'-separated);
// nothing when `inner` is not `outer` or below it.
std::optional<std::vector<std::string>> componentsBelow(const std::string &outer, const std::string &inner) {
  std::string prefix = outer;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  std::vector<std::string> components;
  if (inner == outer) return components;
  if (inner.size() <= prefix.size() || inner.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string_view rest = std::string_view(inner).substr(prefix.size());
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) components.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

#if !defined(_WIN32)

// Steps from a directory into its subdirectory; a link, or anything not a
// directory, fails.
bool descend(FileDescriptor &directory, const std::string &name) {
  int next = ::openat(directory.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (next < 0) return false;
  directory.reset(next);
  return true;
}

// The path names only say where to go; the removal itself works on
// descriptors, each directory opened from the one above it without
// following a link, so a component swapped for a link after the paths were
// resolved makes the walk fail instead of leading it outside.
bool removeBelow(const std::string &realDirectory, const std::vector<std::string> &components,
                 std::string_view leaf) {
  FileDescriptor directory(::open(realDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory) return false;
  for (const std::string &component : components) {
    if (!descend(directory, component)) return false;
  }
  // unlinkat removes a link itself, never its target.
  return ::unlinkat(directory.get(), std::string(leaf).c_str(), 0) == 0;
}

#endif

}  // namespace

bool removeFileInside(const char *file, const char *directory) {
  if (file == nullptr || directory == nullptr) return false;
  auto leaf = leafOf(file);
  if (!leaf) return false;
  auto realDirectory = resolvedPath(directory);
  // The parent, not the file: a link at the leaf is what is removed, and
  // a dangling one resolves no further.
  auto realParent = resolvedPath(parentOf(file).c_str());
  if (!realDirectory || !realParent) return false;
  auto components = componentsBelow(*realDirectory, *realParent);
  if (!components) return false;
#if defined(_WIN32)
  // Windows: the checked object and the removed one are the same handle.
  // The link itself is opened (never followed), its final path compared with
  // the directory, and the open handle marked for deletion.
  auto wide = utf8ToWide(file);
  if (!wide) return false;
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(wide->c_str()), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  wchar_t final[4096];
  DWORD length = GetFinalPathNameByHandleW(handle, final, 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  BY_HANDLE_FILE_INFORMATION info;
  if (length > 0 && length < 4096 && GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::wstring text(final, length);
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      text = L"\\\\" + text.substr(8);
    } else if (text.rfind(L"\\\\?\\", 0) == 0) {
      text = text.substr(4);
    }
    for (wchar_t &c : text) {
      if (c == L'\\') c = L'/';
    }
    auto narrow = narrowPathOfWide(reinterpret_cast<const char16_t *>(text.c_str()));
    if (narrow && componentsBelow(*realDirectory, parentOf(*narrow))) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
    }
  }
  CloseHandle(handle);
  return removed;
#else
  return removeBelow(*realDirectory, *components, *leaf);
#endif
}

}  // namespace velquin
