#include "text_extractor/media_type.h"

#include <magic.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text_extractor/shared_database.h"

namespace velquin::text {
namespace {

struct CookieCloser {
  void operator()(magic_set *cookie) const { magic_close(cookie); }
};
using Cookie = std::unique_ptr<magic_set, CookieCloser>;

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
