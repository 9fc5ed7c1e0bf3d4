// Camera RAW thumbnails: the largest JPEG preview Exiv2 found in the file
// (image_metadata.h), handed to the JPEG decoder through an anonymous in-memory file so that it
// is shrunk while decoding and bounded as any JPEG is.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image_extractor/extended_decoders.h"
#include "sibling_support/decode_limits.h"
#include "sibling_support/jpeg_decoder.h"

namespace velquin::image {
namespace {

class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("velquin-raw-preview", MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile &) = delete;
  MemoryFile &operator=(const MemoryFile &) = delete;

  bool write(const uint8_t *data, std::size_t size) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < size) {
      ssize_t written = ::write(fd_, data + done, size - done);
      if (written <= 0) return false;
      done += static_cast<std::size_t>(written);
    }
    return fd_ >= 0;
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

std::optional<DecodedImage> decodeRawPreview(const std::vector<uint8_t> &jpeg, int minLongSide,
                                             const sibling::Deadline &deadline) {
  if (jpeg.empty() || deadline.passed()) return std::nullopt;
  MemoryFile memory;
  if (!memory.write(jpeg.data(), jpeg.size())) return std::nullopt;
  std::optional<sibling::RegularFile> file = sibling::RegularFile::open(memory.path().c_str());
  if (!file) return std::nullopt;
  sibling::JpegReading reading;
  reading.minLongSide = minLongSide;
  reading.scales = sibling::JpegScales::Eighths;
  reading.maxPixels = sibling::kMaxScaledJpegPixels;
  std::optional<sibling::DecodedJpeg> decoded = sibling::decodeJpeg(*file, reading, deadline);
  if (!decoded) return std::nullopt;
  return DecodedImage{decoded->fullSize, std::move(decoded->pixels)};
}

}  // namespace velquin::image
