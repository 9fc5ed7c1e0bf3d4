#include "text_extractor/media_type.h"

#include <fcntl.h>
#include <magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velquin::text {
namespace {

struct CookieCloser {
  void operator()(magic_set *cookie) const { magic_close(cookie); }
};
using Cookie = std::unique_ptr<magic_set, CookieCloser>;

// A compiled database in the machine's byte order starts with this word;
// libmagic would swap any other in place, which a shared read-only mapping
// must never see.
constexpr uint32_t kCompiledMagicWord = 0xF11E041C;

bool isRegularFile(const std::string &path, struct stat &facts) {
  return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// A text database that holds no entry (the stock /etc/magic is comments
// only) adds nothing to what the cookie types.
bool holdsNoEntry(const std::string &path) {
  std::ifstream text(path);
  if (!text) return false;
  std::string line;
  while (std::getline(text, line)) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] != '#') return false;
  }
  return !text.bad();
}

// libmagic's default databases mapped once, read-only, for every cookie:
// each cookie that magic_load()s maps the 8 MB file again, and the pages
// it touches count once per mapping. Only taken when the default path is
// nothing but compiled databases in this machine's order (and empty text
// ones), so that a cookie loaded from the mapping types exactly as one
// loaded by magic_load(); otherwise every cookie loads its own.
class SharedDatabase {
 public:
  SharedDatabase() {
    const char *searched = magic_getpath(nullptr, 0);  // MAGIC= or the built-in path
    if (searched == nullptr) return;
    std::string list(searched);
    bool usable = true;
    for (std::size_t start = 0; usable && start <= list.size();) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string part = list.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      struct stat facts {};
      std::string compiled = part.size() > 4 && part.ends_with(".mgc") ? part : part + ".mgc";
      if (isRegularFile(compiled, facts)) {
        usable = map(compiled, facts);
      } else if (::stat(part.c_str(), &facts) == 0) {
        usable = S_ISREG(facts.st_mode) && holdsNoEntry(part);
      }  // a missing part is skipped, as libmagic skips it
    }
    if (!usable) release();
  }
  ~SharedDatabase() { release(); }
  SharedDatabase(const SharedDatabase &) = delete;
  SharedDatabase &operator=(const SharedDatabase &) = delete;

  // 0 loaded; -1 the cookie must load the databases itself.
  int load(magic_set *cookie) {
    if (buffers_.empty()) return -1;
    return magic_load_buffers(cookie, buffers_.data(), sizes_.data(), buffers_.size());
  }

 private:
  bool map(const std::string &path, const struct stat &facts) {
    if (facts.st_size < static_cast<off_t>(sizeof(uint32_t))) return false;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    std::size_t size = static_cast<std::size_t>(facts.st_size);
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED) return false;
    buffers_.push_back(mapped);
    sizes_.push_back(size);
    uint32_t word = 0;
    std::memcpy(&word, mapped, sizeof word);
    return word == kCompiledMagicWord;
  }

  void release() {
    for (std::size_t index = 0; index < buffers_.size(); ++index) ::munmap(buffers_[index], sizes_[index]);
    buffers_.clear();
    sizes_.clear();
  }

  std::vector<void *> buffers_;
  std::vector<std::size_t> sizes_;
};

// Loading a cookie costs a fraction of a millisecond, typing a document
// about a millisecond, and a cookie serves one thread at a time. So cookies
// are loaded once and kept: a call takes an idle one, or loads a new one
// when all are busy, and gives it back. There are never more than the most
// calls that ran at once; they share one mapping of the database.
class CookiePool {
 public:
  Cookie take() {
    std::lock_guard guard(lock_);
    if (!idle_.empty()) {
      Cookie cookie = std::move(idle_.back());
      idle_.pop_back();
      return cookie;
    }
    // Loaded under the lock: libmagic sets the process's time zone while it
    // loads (tzset), which must not run on two threads at once; and there
    // are only as many loads as the most calls that ever ran together.
    // MAGIC_ERROR: a file that cannot be read is an error, not the type
    // "cannot open". Compressed content is typed as such, not looked into.
    Cookie cookie(magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR));
    if (!cookie) return nullptr;
    if (database_.load(cookie.get()) == 0) return cookie;
    if (magic_load(cookie.get(), nullptr) != 0) return nullptr;
    return cookie;
  }

  void give(Cookie cookie) {
    std::lock_guard guard(lock_);
    idle_.push_back(std::move(cookie));
  }

 private:
  SharedDatabase database_;  // outlives every cookie: they point into it
  std::mutex lock_;
  std::vector<Cookie> idle_;
};

// Never destroyed: a host thread may still be typing a file while the
// process exits.
CookiePool &cookies() {
  static CookiePool *pool = new CookiePool();
  return *pool;
}

}  // namespace

std::optional<std::string> contentMediaTypeOf(const sibling::RegularFile &file) {
  Cookie cookie = cookies().take();
  if (!cookie) return std::nullopt;
  const char *type = magic_descriptor(cookie.get(), file.descriptor());
  std::optional<std::string> found;
  if (type != nullptr && *type != '\0') found = std::string(type);
  cookies().give(std::move(cookie));
  return found;
}

}  // namespace velquin::text
