#include "audio_extractor/atom_nesting.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velquin::audio {
namespace {

// The atoms TagLib descends into.
const char *const kContainers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                   "minf", "moof", "traf", "trak", "stsd"};
// The children that show a "meta" atom without its version and flags.
const char *const kPlainMetaChildren[] = {"hdlr", "ilst", "mhdr", "ctry", "lang"};

// Atoms between two looks at the clock.
constexpr int kAtomsPerClockCheck = 4096;

uint64_t bigEndian(const unsigned char *p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

bool isOneOf(const char *name, const char *const *names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (std::memcmp(name, names[i], 4) == 0) return true;
  return false;
}

}  // namespace

AtomNesting measureAtomNesting(const sibling::RegularFile &file, const sibling::Deadline &deadline) {
  const uint64_t fileSize = file.size();
  // The end offsets of the containers being walked, innermost last.
  std::vector<uint64_t> open;
  uint64_t at = 0;
  for (int64_t atoms = 0;; ++atoms) {
    if (atoms % kAtomsPerClockCheck == 0 && deadline.passed()) return AtomNesting::kTimedOut;
    if (atoms > kMostAtoms) return AtomNesting::kTooMany;
    while (!open.empty() && at >= open.back()) open.pop_back();
    // At the top level a header must fit in the file; inside a container
    // TagLib reads on while it is short of the container's end.
    if (open.empty() && at + 8 > fileSize) return AtomNesting::kFine;
    std::string header = file.readAt(at, 16);
    if (header.size() < 8) return AtomNesting::kFine;
    const auto *bytes = reinterpret_cast<const unsigned char *>(header.data());
    uint64_t length = bigEndian(bytes, 4);
    uint64_t headerSize = 8;
    if (length == 0) {
      length = fileSize - at;
    } else if (length == 1) {
      if (header.size() < 16) return AtomNesting::kFine;
      length = bigEndian(bytes + 8, 8);
      headerSize = 16;
    }
    // An invalid atom ends TagLib's whole walk.
    if (length < 8 || length > fileSize - at) return AtomNesting::kFine;
    const char *name = header.data() + 4;
    if (!isOneOf(name, kContainers, std::size(kContainers))) {
      at += length;
      continue;
    }
    if (open.size() + 1 > static_cast<std::size_t>(kDeepestAtomNesting)) return AtomNesting::kTooDeep;
    uint64_t body = at + headerSize;
    if (std::memcmp(name, "meta", 4) == 0) {
      std::string next = file.readAt(body, 8);
      bool plain = next.size() == 8 && isOneOf(next.data() + 4, kPlainMetaChildren, std::size(kPlainMetaChildren));
      if (!plain) body += 4;
    } else if (std::memcmp(name, "stsd", 4) == 0) {
      body += 8;
    }
    open.push_back(at + length);
    at = body;
  }
}

}  // namespace velquin::audio
