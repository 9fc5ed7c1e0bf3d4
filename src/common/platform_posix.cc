#include "common/platform.h"

#include <iconv.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velquin {
namespace {

// iconv descriptors are not shareable between threads, and each conversion
// is short, so each call opens its own.
struct IconvCloser {
  void operator()(iconv_t *cd) const {
    iconv_close(*cd);
    delete cd;
  }
};
using IconvHandle = std::unique_ptr<iconv_t, IconvCloser>;

IconvHandle openConverter(const char *to, const char *from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(new iconv_t(cd));
}

}  // namespace

std::optional<std::u16string> utf8ToWide(const char *text) {
  if (text == nullptr) return std::nullopt;
  IconvHandle cd = openConverter("UTF-16LE", "UTF-8");
  if (!cd) return std::nullopt;
  std::size_t inLeft = std::strlen(text);
  char *in = const_cast<char *>(text);
  std::u16string out;
  char16_t buffer[256];
  while (inLeft > 0) {
    char *outPtr = reinterpret_cast<char *>(buffer);
    std::size_t outLeft = sizeof(buffer);
    std::size_t rc = iconv(*cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (errno == EILSEQ || errno == EINVAL) {
        out.push_back(u'\uFFFD');
        ++in;
        --inLeft;
        continue;
      }
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> wideToAnsi(const char16_t *wide) {
  if (wide == nullptr) return std::nullopt;
  IconvHandle cd = openConverter("UTF-8", "UTF-16LE");
  if (!cd) return std::nullopt;
  std::size_t units = 0;
  while (wide[units] != 0) ++units;
  std::size_t inLeft = units * sizeof(char16_t);
  char *in = reinterpret_cast<char *>(const_cast<char16_t *>(wide));
  std::string out;
  char buffer[512];
  while (inLeft > 0) {
    char *outPtr = buffer;
    std::size_t outLeft = sizeof(buffer);
    std::size_t rc = iconv(*cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof(buffer) - outLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (errno == EILSEQ || errno == EINVAL) {
        out.push_back('?');  // the default character of a code page
        in += sizeof(char16_t);
        inLeft = inLeft >= sizeof(char16_t) ? inLeft - sizeof(char16_t) : 0;
        continue;
      }
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> narrowPathOf(const char *utf8Path) {
  if (utf8Path == nullptr) return std::nullopt;
  return std::string(utf8Path);
}

std::optional<FileStatus> statusOf(const char *utf8Path) {
  if (utf8Path == nullptr) return std::nullopt;
  struct stat st;
  if (::stat(utf8Path, &st) != 0) return std::nullopt;
  FileStatus status;
  status.size = static_cast<uint64_t>(st.st_size);
  status.modificationTime = st.st_mtime;
  status.isDirectory = S_ISDIR(st.st_mode);
  return status;
}

std::FILE *openForReading(const char *utf8Path) {
  if (utf8Path == nullptr) return nullptr;
  return std::fopen(utf8Path, "rb");
}

bool makeDirectory(const char *narrowPath) {
  return narrowPath != nullptr && ::mkdir(narrowPath, 0777) == 0;
}

bool removeFile(const char *path) { return path != nullptr && std::remove(path) == 0; }

std::optional<std::string> resolvedPath(const char *path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  char *real = ::realpath(path, nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace velquin
