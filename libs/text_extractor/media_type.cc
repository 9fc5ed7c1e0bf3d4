#include "text_extractor/media_type.h"

#include <magic.h>

#include <memory>

namespace velquin::text {
namespace {

struct CookieCloser {
  void operator()(magic_set *cookie) const { magic_close(cookie); }
};
using Cookie = std::unique_ptr<magic_set, CookieCloser>;

}  // namespace

std::optional<std::string> contentMediaTypeOf(const sibling::RegularFile &file) {
  // MAGIC_ERROR: a file that cannot be read is an error, not the type
  // "cannot open". Compressed content is typed as such, not looked into.
  Cookie cookie(magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR));
  if (!cookie || magic_load(cookie.get(), nullptr) != 0) return std::nullopt;
  const char *type = magic_descriptor(cookie.get(), file.descriptor());
  if (type == nullptr || *type == '\0') return std::nullopt;
  return std::string(type);
}

}  // namespace velquin::text
