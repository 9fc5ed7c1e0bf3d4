/*
 * Decides from a bounded read whether a ".mp3" file shows a frame: it skips a leading ID3v2 tag,
 * loads one window and tests its offsets for a frame header. Only a search that ends without a hit
 * gives kNoFrame; other names, short files and failed reads give kFine.
 */
#include "audio_extractor/mpeg_start.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velquin::audio {
namespace {

// pread may return fewer bytes than asked, so it is repeated. Reaching the end of the file is
// success with `got` below `size`.
bool readAt(const sibling::RegularFile &file, uint64_t offset, unsigned char *into, std::size_t size,
            std::size_t &got) {
  got = 0;
  while (got < size) {
    ssize_t now = ::pread(file.descriptor(), into + got, size - got, static_cast<off_t>(offset + got));
    if (now < 0 && errno == EINTR) continue;
    if (now < 0) return false;
    if (now == 0) break;
    got += static_cast<std::size_t>(now);
  }
  return true;
}

// An MPEG audio frame header: 11 sync bits, then a version, layer, bitrate
// and sample rate that are not reserved.
bool frameHeaderAt(const unsigned char *bytes) {
  // For example FF FB 90 passes, with version 3, layer 1, bitrate 9 and rate 0.
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  unsigned version = (bytes[1] >> 3) & 3, layer = (bytes[1] >> 1) & 3;
  unsigned bitrate = bytes[2] >> 4, rate = (bytes[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool endsWithMp3(const char *path) {
  std::size_t length = std::strlen(path);
  return length >= 4 && strcasecmp(path + length - 4, ".mp3") == 0;
}

}  // namespace

MpegStart checkMpegStart(const sibling::RegularFile &file, const char *path) {
  if (path == nullptr || !endsWithMp3(path)) return MpegStart::kFine;
  uint64_t start = 0;
  unsigned char head[10];
  std::size_t got = 0;
  if (!readAt(file, 0, head, sizeof head, got)) return MpegStart::kFine;  // TagLib says what it finds
  if (got == sizeof head && std::memcmp(head, "ID3", 3) == 0) {
    // The tag's size: four 7-bit bytes, then a footer of 10 bytes when flagged.
    uint64_t size = (uint64_t{head[6]} & 0x7F) << 21 | (uint64_t{head[7]} & 0x7F) << 14 |
                    (uint64_t{head[8]} & 0x7F) << 7 | (uint64_t{head[9]} & 0x7F);
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the search starts at 267, or at 277 with a
    // footer.
    start = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
  }
  if (file.size() <= start + kMpegFrameWindowBytes) return MpegStart::kFine;
  // The extra bytes let a header that starts at the window's last offset be read whole.
  std::vector<unsigned char> window(kMpegFrameWindowBytes + 3);
  if (!readAt(file, start, window.data(), window.size(), got)) return MpegStart::kFine;
  for (std::size_t i = 0; i + 3 < got; ++i)
    if (frameHeaderAt(window.data() + i)) return MpegStart::kFine;
  return MpegStart::kNoFrame;
}

}  // namespace velquin::audio
