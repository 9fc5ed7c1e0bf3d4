#include "text_extractor/shared_database.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace velquin::text {
namespace {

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

bool mapInto(const std::string &path, const struct stat &facts, std::vector<void *> &buffers,
             std::vector<std::size_t> &sizes) {
  if (facts.st_size < static_cast<off_t>(sizeof(uint32_t))) return false;
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  std::size_t size = static_cast<std::size_t>(facts.st_size);
  void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  ::close(descriptor);
  if (mapped == MAP_FAILED) return false;
  buffers.push_back(mapped);
  sizes.push_back(size);
  uint32_t word = 0;
  std::memcpy(&word, mapped, sizeof word);
  return word == kCompiledMagicWord;
}

}  // namespace

SharedDatabase::SharedDatabase() {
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
      usable = mapInto(compiled, facts, buffers_, sizes_);
    } else if (::stat(part.c_str(), &facts) == 0) {
      usable = S_ISREG(facts.st_mode) && holdsNoEntry(part);
    }  // a missing part is skipped, as libmagic skips it
  }
  if (!usable) release();
}

SharedDatabase::~SharedDatabase() { release(); }

int SharedDatabase::load(magic_set *cookie) {
  if (buffers_.empty()) return -1;
  return magic_load_buffers(cookie, buffers_.data(), sizes_.data(), buffers_.size());
}

void SharedDatabase::release() {
  for (std::size_t index = 0; index < buffers_.size(); ++index) ::munmap(buffers_[index], sizes_[index]);
  buffers_.clear();
  sizes_.clear();
}

}  // namespace velquin::text
