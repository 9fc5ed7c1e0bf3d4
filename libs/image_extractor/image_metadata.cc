#include "image_extractor/image_metadata.h"

#include <cmath>
#include <exception>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "image_extractor/metadata_text.h"

namespace velquin::image {
namespace {

// Exiv2 0.27 hands out std::auto_ptr owners; they are used as it expects.
Exiv2::Image::AutoPtr openImage(const std::string &path, ContentType type) {
  Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
  switch (type) {
    case ContentType::Jpeg: return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(io, false));
    case ContentType::Png: return Exiv2::Image::AutoPtr(new Exiv2::PngImage(io, false));
    case ContentType::Gif: return Exiv2::Image::AutoPtr(new Exiv2::GifImage(io));
    case ContentType::Bmp: return Exiv2::Image::AutoPtr(new Exiv2::BmpImage(io));
    case ContentType::Unknown: break;
  }
  return Exiv2::Image::AutoPtr();
}

class Sources {
 public:
  explicit Sources(Exiv2::Image &image) : exif_(image.exifData()), iptc_(image.iptcData()), xmp_(image.xmpData()) {}

  const Exiv2::Exifdatum *exif(const char *key) const {
    auto it = exif_.findKey(Exiv2::ExifKey(key));
    return it == exif_.end() || it->count() == 0 ? nullptr : &*it;
  }

  std::optional<std::string> exifText(const char *key) const {
    const Exiv2::Exifdatum *datum = exif(key);
    return datum ? cleanText(datum->toString()) : std::nullopt;
  }

  std::optional<int64_t> exifInteger(const char *key) const {
    const Exiv2::Exifdatum *datum = exif(key);
    if (datum == nullptr) return std::nullopt;
    long value = datum->toLong(0);
    if (!datum->value().ok()) return std::nullopt;
    return value;
  }

  // A rational as a number; nothing for a zero denominator.
  std::optional<double> exifRational(const char *key) const {
    const Exiv2::Exifdatum *datum = exif(key);
    if (datum == nullptr) return std::nullopt;
    Exiv2::Rational value = datum->toRational(0);
    if (!datum->value().ok() || value.second == 0) return std::nullopt;
    return static_cast<double>(value.first) / value.second;
  }

  std::optional<std::string> iptcText(const char *key) const {
    auto it = iptc_.findKey(Exiv2::IptcKey(key));
    return it == iptc_.end() ? std::nullopt : cleanText(it->toString());
  }

  // The default-language entry of an alternative-language text, the first
  // entry of an array, or the plain text.
  std::optional<std::string> xmpText(const char *key) const {
    auto it = xmp_.findKey(Exiv2::XmpKey(key));
    if (it == xmp_.end() || it->count() == 0) return std::nullopt;
    if (it->typeId() == Exiv2::langAlt) {
      const auto &alternatives = dynamic_cast<const Exiv2::LangAltValue &>(it->value()).value_;
      auto chosen = alternatives.find("x-default");
      if (chosen == alternatives.end()) chosen = alternatives.begin();
      return chosen == alternatives.end() ? std::nullopt : cleanText(chosen->second);
    }
    if (it->typeId() == Exiv2::xmpSeq || it->typeId() == Exiv2::xmpBag || it->typeId() == Exiv2::xmpAlt)
      return cleanText(it->toString(0));
    return cleanText(it->toString());
  }

  // Degrees, minutes and seconds with their N/S or E/W reference, as signed
  // degrees. Unused minutes or seconds are often written 0/0 and count as 0;
  // anything else unreadable, or out of range, gives nothing.
  std::optional<double> gpsCoordinate(const char *valueKey, const char *referenceKey, double limit) const {
    const Exiv2::Exifdatum *datum = exif(valueKey);
    if (datum == nullptr) return std::nullopt;
    static constexpr double kParts[3] = {1.0, 60.0, 3600.0};
    double degrees = 0;
    for (long i = 0; i < 3 && i < datum->count(); ++i) {
      Exiv2::Rational part = datum->toRational(i);
      if (!datum->value().ok()) return std::nullopt;
      if (part.second == 0) {
        if (part.first == 0 && i > 0) continue;
        return std::nullopt;
      }
      degrees += static_cast<double>(part.first) / part.second / kParts[i];
    }
    if (!std::isfinite(degrees) || std::fabs(degrees) > limit) return std::nullopt;
    std::optional<std::string> reference = exifText(referenceKey);
    if (reference && (reference->front() == 'S' || reference->front() == 'W')) degrees = -degrees;
    return degrees;
  }

 private:
  const Exiv2::ExifData &exif_;
  const Exiv2::IptcData &iptc_;
  const Exiv2::XmpData &xmp_;
};

template <typename T>
std::optional<T> firstOf(std::initializer_list<std::optional<T>> candidates) {
  for (const auto &candidate : candidates)
    if (candidate) return candidate;
  return std::nullopt;
}

ImageMetadata collect(Exiv2::Image &image) {
  Sources in(image);
  ImageMetadata out;
  out.title = firstOf({in.xmpText("Xmp.dc.title"), in.iptcText("Iptc.Application2.ObjectName")});
  out.description = firstOf({in.exifText("Exif.Image.ImageDescription"), in.xmpText("Xmp.dc.description"),
                             in.iptcText("Iptc.Application2.Caption")});
  out.make = in.exifText("Exif.Image.Make");
  out.model = in.exifText("Exif.Image.Model");
  out.software = firstOf({in.exifText("Exif.Image.Software"), in.xmpText("Xmp.xmp.CreatorTool")});
  out.artist = firstOf({in.exifText("Exif.Image.Artist"), in.xmpText("Xmp.dc.creator"),
                        in.iptcText("Iptc.Application2.Byline")});
  out.copyright = firstOf({in.exifText("Exif.Image.Copyright"), in.xmpText("Xmp.dc.rights"),
                           in.iptcText("Iptc.Application2.Copyright")});

  std::optional<std::string> exifDate =
      firstOf({in.exifText("Exif.Photo.DateTimeOriginal"), in.exifText("Exif.Image.DateTime")});
  out.date = exifDate ? normaliseExifDate(*exifDate)
                      : firstOf({in.xmpText("Xmp.exif.DateTimeOriginal"), in.xmpText("Xmp.xmp.CreateDate"),
                                 in.xmpText("Xmp.photoshop.DateCreated"),
                                 in.iptcText("Iptc.Application2.DateCreated")});

  std::optional<int64_t> orientation = in.exifInteger("Exif.Image.Orientation");
  if (!orientation) {
    if (auto text = in.xmpText("Xmp.tiff.Orientation")) orientation = parseInteger(*text);
  }
  if (orientation && *orientation >= 1 && *orientation <= 8) out.orientation = orientation;

  out.gpsLatitude = in.gpsCoordinate("Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 90.0);
  out.gpsLongitude = in.gpsCoordinate("Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 180.0);
  out.gpsGeodeticSystem = in.exifText("Exif.GPSInfo.GPSMapDatum");
  out.isoSpeedRatings = in.exifInteger("Exif.Photo.ISOSpeedRatings");
  out.exposureTime = in.exifRational("Exif.Photo.ExposureTime");
  out.fNumber = in.exifRational("Exif.Photo.FNumber");
  out.sceneResult = in.exifInteger("Exif.Photo.SceneCaptureType");
  out.pixelSize = {image.pixelWidth(), image.pixelHeight()};
  out.faceRegions = faceRegionsOf(image.xmpData());
  return out;
}

// Reads run on several threads at once. Exiv2's one-time setup of the XMP
// toolkit is not safe to race, and would otherwise happen inside the first
// read that meets XMP. Nor is the rest of its XMP handling: a packet with a
// namespace Exiv2 does not know registers it in a process-wide registry
// that every XMP key looks up, and reads on eight threads lost an image's
// XMP title now and then. So the parsing and the collecting of the values
// hold one lock (recursive: Exiv2 takes it again, through lockXmp, around
// each registration); the file's opening, the pixels and the thumbnail do
// not, and they are the bulk of an image's time.
// Exiv2 reports damage both by throwing and by printing; the first is
// caught by the reader, the second silenced once here (the host's standard
// output is the framework's log).
std::recursive_mutex xmpLock;

void lockXmp(void *, bool lock) {
  if (lock) {
    xmpLock.lock();
  } else {
    xmpLock.unlock();
  }
}

void prepareExiv2() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);  // HEIF, AVIF and CR3: off by default in Exiv2 0.27
    Exiv2::XmpParser::initialize(lockXmp, nullptr);
  });
}

}  // namespace

std::optional<ImageMetadata> readImageMetadata(const std::string &path, ContentType type) {
  try {
    prepareExiv2();
    Exiv2::Image::AutoPtr image = openImage(path, type);
    if (image.get() == nullptr || !image->good()) return std::nullopt;
    std::lock_guard guard(xmpLock);
    image->readMetadata();
    return collect(*image);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

namespace {

std::vector<uint8_t> largestJpegPreviewOf(Exiv2::Image &image) {
  Exiv2::PreviewManager previews(image);
  Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
  const Exiv2::PreviewProperties *largest = nullptr;
  auto pixelsOf = [](const Exiv2::PreviewProperties &p) { return static_cast<uint64_t>(p.width_) * p.height_; };
  for (const Exiv2::PreviewProperties &properties : list) {
    if (properties.mimeType_ != "image/jpeg" || properties.size_ > kMaxPreviewBytes) continue;
    if (largest == nullptr || pixelsOf(properties) > pixelsOf(*largest) ||
        (pixelsOf(properties) == pixelsOf(*largest) && properties.size_ > largest->size_))
      largest = &properties;
  }
  if (largest == nullptr) return {};
  Exiv2::PreviewImage preview = previews.getPreviewImage(*largest);
  return {preview.pData(), preview.pData() + preview.size()};
}

}  // namespace

std::optional<ImageMetadata> readExtendedImageMetadata(const std::string &path,
                                                       std::vector<uint8_t> *largestJpegPreview) {
  try {
    prepareExiv2();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr || !image->good()) return std::nullopt;
    std::lock_guard guard(xmpLock);
    image->readMetadata();
    std::optional<ImageMetadata> metadata = collect(*image);
    if (largestJpegPreview != nullptr) *largestJpegPreview = largestJpegPreviewOf(*image);
    return metadata;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

}  // namespace velquin::image
