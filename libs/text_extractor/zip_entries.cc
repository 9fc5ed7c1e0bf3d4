/*
 * Reads single named entries of a zip archive into memory through minizip, within limits on
 * entries, bytes and time. open hands minizip a table of callbacks that work on a Source, which
 * pairs the already opened file with a read position. read then walks the archive's directory from
 * the start, inflates the matching entry chunk by chunk and checks it at its close. The minizip
 * handle holds one current entry, so calls on one ZipEntries must not overlap.
 */
#include "text_extractor/zip_entries.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "text_extractor/document_facts.h"

namespace velquin::text {

// minizip reads through these callbacks: positioned reads of the open
// descriptor, never the path again.
struct ZipEntries::Source {
  const sibling::RegularFile *file = nullptr;
  uint64_t position = 0;
  bool failed = false;
};

namespace {

using Source = ZipEntries::Source;

// Nothing is opened here: the opaque pointer, which open sets to the Source, serves as the stream.
// A mode without reading gets null.
voidpf openSource(voidpf opaque, const void *, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READ) == 0) return nullptr;
  return opaque;
}

uLong readSource(voidpf, voidpf stream, void *buffer, uLong size) {
  auto *source = static_cast<Source *>(stream);
  std::string got = source->file->readAt(source->position, size);
  std::memcpy(buffer, got.data(), got.size());
  // The position moves by what was really read, so after a short read tellSource still agrees with
  // the data handed over.
  source->position += got.size();
  return static_cast<uLong>(got.size());
}

uLong writeSource(voidpf, voidpf, const void *, uLong) { return 0; }

ZPOS64_T tellSource(voidpf, voidpf stream) { return static_cast<Source *>(stream)->position; }

long seekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto *source = static_cast<Source *>(stream);
  uint64_t size = source->file->size();
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? source->position : size;
  // The offset is unsigned, so a seek only goes forward from its base. A sum that would wrap round
  // is refused, and the position is left unchanged.
  if (offset > UINT64_MAX - base) return -1;
  source->position = base + offset;
  return 0;
}

// The Source belongs to ZipEntries and not to minizip, so there is nothing to free.
int closeSource(voidpf, voidpf) { return 0; }

int errorSource(voidpf, voidpf stream) { return static_cast<Source *>(stream)->failed ? 1 : 0; }

constexpr std::size_t kNameBytes = 1024;
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

}  // namespace

ZipEntries::ZipEntries(std::unique_ptr<Source> source, void *archive) : source_(std::move(source)), archive_(archive) {}

ZipEntries::~ZipEntries() {
  // This runs before the members are destroyed, so source_ is still alive if minizip calls back
  // while closing.
  if (archive_ != nullptr) unzClose(static_cast<unzFile>(archive_));
}

std::unique_ptr<ZipEntries> ZipEntries::open(const sibling::RegularFile &file) {
  auto source = std::make_unique<Source>();
  // Only the address is kept: the file must outlive the ZipEntries made from it.
  source->file = &file;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openSource;
  functions.zread_file = readSource;
  functions.zwrite_file = writeSource;
  functions.ztell64_file = tellSource;
  functions.zseek64_file = seekSource;
  functions.zclose_file = closeSource;
  functions.zerror_file = errorSource;
  functions.opaque = source.get();
  unzFile archive = unzOpen2_64(source.get(), &functions);
  if (archive == nullptr) return nullptr;
  return std::unique_ptr<ZipEntries>(new ZipEntries(std::move(source), archive));
}

ZipRead ZipEntries::read(const std::string &name, const sibling::Deadline &deadline, std::string &content) {
  auto archive = static_cast<unzFile>(archive_);
  // Starting over on each call lets entries be asked for in any order.
  int rc = unzGoToFirstFile(archive);
  std::size_t looked = 0;
  unz_file_info64 info{};
  std::vector<char> entryName(kNameBytes + 1);
  bool found = false;
  while (rc == UNZ_OK) {
    if (++looked > kZipEntriesLooked || deadline.passed()) return ZipRead::kRefused;
    if (unzGetCurrentFileInfo64(archive, &info, entryName.data(), kNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
      return ZipRead::kRefused;
    if (info.size_filename == name.size() && std::memcmp(entryName.data(), name.data(), name.size()) == 0) {
      found = true;
      break;
    }
    rc = unzGoToNextFile(archive);
  }
  // Only a directory walked to its end proves the entry absent; stopping on another code means it
  // could not be read through.
  if (!found) return rc == UNZ_END_OF_LIST_OF_FILE ? ZipRead::kMissing : ZipRead::kRefused;
  // Encrypted (bit 0), or more than the bound by its own word.
  if ((info.flag & 1U) != 0 || info.uncompressed_size > kZipEntryBytes) return ZipRead::kRefused;
  if (unzOpenCurrentFile(archive) != UNZ_OK) return ZipRead::kRefused;
  // Returns above this line leave the caller's content as it was. From here on it holds the whole
  // entry or nothing.
  content.clear();
  std::vector<char> chunk(kChunkBytes);
  ZipRead outcome = ZipRead::kRead;
  while (true) {
    // Asked before each chunk, so a slow entry overruns the deadline by one chunk's work at most.
    // Leaving by break rather than return makes sure the entry is closed below.
    if (deadline.passed()) {
      outcome = ZipRead::kRefused;
      break;
    }
    int got = unzReadCurrentFile(archive, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) {
      outcome = ZipRead::kRefused;
      break;
    }
    if (got == 0) break;
    // The declared size may lie: what the entry really inflates to is bounded too.
    if (content.size() + static_cast<std::size_t>(got) > kZipEntryBytes) {
      outcome = ZipRead::kRefused;
      break;
    }
    content.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // A damaged entry's check value (CRC) is told at its close.
  if (unzCloseCurrentFile(archive) != UNZ_OK && outcome == ZipRead::kRead) outcome = ZipRead::kRefused;
  if (outcome != ZipRead::kRead) content.clear();
  return outcome;
}

}  // namespace velquin::text
