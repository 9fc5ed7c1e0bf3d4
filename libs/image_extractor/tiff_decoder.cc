// TIFF thumbnails through libtiff: a reduced-resolution page when the file
// has one that is large enough, else the image itself.
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image_extractor/extended_decoders.h"
#include "sibling_support/decode_limits.h"

namespace velquin::image {
namespace {

struct TiffClose {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

// Directories walked while looking for a reduced page; crafted files chain
// thousands of them.
constexpr int kMaxDirectories = 16;

void quiet(const char *, const char *, va_list) {}

struct Page {
  int directory = -1;
  uint32_t width = 0;
  uint32_t height = 0;
};

Page pageAt(TIFF *tiff, int directory) {
  Page page;
  if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(directory))) return page;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height))
    return page;
  page.directory = directory;
  return page;
}

// The page decoded: the smallest reduced page (subfile type 1) of the
// same aspect whose long side still has `minLongSide`, else the first.
Page pageToDecode(TIFF *tiff, const Page &first, int minLongSide) {
  Page best = first;
  for (int directory = 1; directory < kMaxDirectories; ++directory) {
    Page page = pageAt(tiff, directory);
    if (page.directory < 0) break;
    uint32_t subfileType = 0;
    TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfileType);
    bool reduced = (subfileType & FILETYPE_REDUCEDIMAGE) != 0;
    bool sameAspect = (page.width >= page.height) == (first.width >= first.height);
    if (reduced && sameAspect && std::max(page.width, page.height) >= static_cast<uint32_t>(minLongSide) &&
        page.width < best.width)
      best = page;
  }
  return best;
}

}  // namespace

std::optional<DecodedImage> decodeTiff(const std::string &path, int minLongSide, const sibling::Deadline &deadline) {
  // libtiff's messages would go to standard error; its failures are answers.
  TIFFSetErrorHandler(quiet);
  TIFFSetWarningHandler(quiet);
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFOpen(path.c_str(), "rm"));  // m: no memory mapping
  if (!tiff) return std::nullopt;
  Page first = pageAt(tiff.get(), 0);
  if (first.directory < 0 || first.width == 0 || first.height == 0) return std::nullopt;
  DecodedImage result;
  result.fullSize = {static_cast<int>(first.width), static_cast<int>(first.height)};
  if (minLongSide <= 0 || deadline.passed()) return result;
  Page page = pageToDecode(tiff.get(), first, minLongSide);
  if (static_cast<int64_t>(page.width) * page.height > sibling::kMaxFullDecodePixels) return result;
  if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page.directory))) return result;
  TIFFRGBAImage reader{};
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), message) || !TIFFRGBAImageBegin(&reader, tiff.get(), 0, message)) return result;
  // As stored: the Orientation tag is the caller's to apply, as EXIF's.
  reader.req_orientation = reader.orientation;
  std::vector<uint32_t> raster(static_cast<std::size_t>(page.width) * page.height);
  bool read = TIFFRGBAImageGet(&reader, raster.data(), page.width, page.height) != 0;
  TIFFRGBAImageEnd(&reader);
  if (!read) return result;
  sibling::RgbImage &pixels = result.pixels;
  pixels.width = static_cast<int>(page.width);
  pixels.height = static_cast<int>(page.height);
  pixels.pixels.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 3);
  for (int y = 0; y < pixels.height; ++y) {
    uint8_t *out = pixels.row(y);
    const uint32_t *in = raster.data() + static_cast<std::size_t>(y) * page.width;
    for (int x = 0; x < pixels.width; ++x, out += 3) {
      // Transparent parts on white, as the other decoders show them.
      uint32_t alpha = TIFFGetA(in[x]);
      out[0] = static_cast<uint8_t>((TIFFGetR(in[x]) * alpha + 255 * (255 - alpha)) / 255);
      out[1] = static_cast<uint8_t>((TIFFGetG(in[x]) * alpha + 255 * (255 - alpha)) / 255);
      out[2] = static_cast<uint8_t>((TIFFGetB(in[x]) * alpha + 255 * (255 - alpha)) / 255);
    }
  }
  return result;
}

}  // namespace velquin::image
