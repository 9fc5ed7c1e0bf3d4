/*
 * Recognises picture formats by a file's first 64 bytes and maps each to a MIME type and, for
 * some, to the name of an FFmpeg demuxer. sniffExtendedImage tries the signatures in order and the
 * first match wins; the extension counts only when the plain TIFF magic is found.
 * extendedMediaTypeOf looks in the same extension table, so a RAW file known by its content still
 * takes its MIME type from its name.
 */
#include "image_extractor/extended_content.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "media/file_facts.h"

namespace velquin::image {
namespace {

struct RawType {
  const char *extension;  // lower case
  const char *mime;
};

// The RAW formats by extension (TIFF-based ones cannot be told apart by
// their first bytes alone).
constexpr RawType kRawTypes[] = {
    {"dng", "image/x-adobe-dng"},     {"cr2", "image/x-canon-cr2"},  {"crw", "image/x-canon-crw"},
    {"nef", "image/x-nikon-nef"},     {"nrw", "image/x-nikon-nrw"},  {"arw", "image/x-sony-arw"},
    {"srf", "image/x-sony-srf"},      {"sr2", "image/x-sony-sr2"},   {"orf", "image/x-olympus-orf"},
    {"rw2", "image/x-panasonic-rw2"}, {"raf", "image/x-fuji-raf"},   {"pef", "image/x-pentax-pef"},
    {"srw", "image/x-samsung-srw"},   {"x3f", "image/x-sigma-x3f"},  {"3fr", "image/x-hasselblad-3fr"},
    {"erf", "image/x-epson-erf"},     {"kdc", "image/x-kodak-kdc"},  {"dcr", "image/x-kodak-dcr"},
    {"mrw", "image/x-minolta-mrw"},   {"mef", "image/x-mamiya-mef"}, {"iiq", "image/x-phaseone-iiq"},
    {"rwl", "image/x-leica-rwl"},
};

// The result points into the constant table, so it stays valid and is not the caller's to free.
// Null means no extension or one not listed.
const RawType *rawTypeOf(const std::string &path) {
  std::optional<std::string> extension = extensionOf(path.c_str());
  if (!extension) return nullptr;
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // cast. "NEF" becomes "nef" and matches.
  for (char &c : *extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const RawType &type : kRawTypes) {
    if (*extension == type.extension) return &type;
  }
  return nullptr;
}

// The length is checked first because substr throws when `at` lies past the end; a short file
// simply does not match.
bool startsWith(std::string_view head, std::string_view signature, std::size_t at = 0) {
  return head.size() >= at + signature.size() && head.substr(at, signature.size()) == signature;
}

// An ISO base media file whose major or compatible brands name a HEIF or
// AVIF still image.
bool isHeif(std::string_view head) {
  if (!startsWith(head, "ftyp", 4)) return false;
  // The match at offset 4 proves at least 8 bytes, so these four can be read. The size is
  // big-endian: 00 00 00 18 is 24.
  uint32_t boxSize = (static_cast<uint32_t>(static_cast<unsigned char>(head[0])) << 24) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(head[1])) << 16) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(head[2])) << 8) |
                     static_cast<uint32_t>(static_cast<unsigned char>(head[3]));
  // Brands are read up to the end of the box or of the bytes at hand, whichever comes first. A box
  // of 24 bytes has its major brand at 8 and compatible ones at 16 and 20.
  std::size_t end = std::min<std::size_t>(boxSize, head.size());
  static constexpr std::string_view kBrands[] = {"heic", "heix", "heim", "heis", "mif1", "msf1", "avif", "avis"};
  for (std::size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version
    for (std::string_view brand : kBrands) {
      if (head.substr(at, 4) == brand) return true;
    }
  }
  return false;
}

}  // namespace

ExtendedType sniffExtendedImage(const sibling::RegularFile &file, const std::string &path) {
  // `head` is only a view into `start`, which must outlive it.
  std::string start = file.readAt(0, 64);
  std::string_view head(start);
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes: "II*\0"sv is four characters long, while a conversion from
  // a plain C string would stop at the zero.
  if (startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv) || startsWith(head, "IIRO"sv) ||
      startsWith(head, "IIRS"sv) || startsWith(head, "IIU\0"sv) || startsWith(head, "MMOR"sv)) {
    // Olympus and Panasonic change the TIFF magic; the others keep it and
    // only their name tells them from a TIFF.
    bool plainMagic = startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv);
    // The condition groups as (listed extension or changed magic). With "II*\0", a .nef is Raw and
    // a .tif is Tiff; "IIRO" is Raw under any name.
    return rawTypeOf(path) != nullptr || !plainMagic ? ExtendedType::Raw : ExtendedType::Tiff;
  }
  if (startsWith(head, "HEAPCCDR"sv, 6) || startsWith(head, "FUJIFILMCCD-RAW"sv) || startsWith(head, "\0MRM"sv) ||
      startsWith(head, "FOVb"sv))
    return ExtendedType::Raw;
  // RIFF also holds WAV and AVI, so the form type at offset 8 has to match too.
  if (startsWith(head, "RIFF"sv) && startsWith(head, "WEBP"sv, 8)) return ExtendedType::WebP;
  if (isHeif(head)) {
    // The major brand alone decides here, though isHeif also accepts a compatible one.
    bool av1 = startsWith(head, "avif"sv, 8) || startsWith(head, "avis"sv, 8);
    return av1 ? ExtendedType::Avif : ExtendedType::Heif;
  }
  if (startsWith(head, "8BPS"sv)) return ExtendedType::Psd;
  // The escape \x0C ends at the j because that is no hex digit; a letter from a to f there would
  // be taken into the number.
  if (startsWith(head, "\0\0\0\x0CjP  \r\n\x87\n"sv) || startsWith(head, "\xFF\x4F\xFF\x51"sv))
    return ExtendedType::Jp2;
  if (startsWith(head, "\0\0\0\x0CJXL \r\n\x87\n"sv) || startsWith(head, "\xFF\x0A"sv)) return ExtendedType::Jxl;
  return ExtendedType::None;
}

const char *extendedMediaTypeOf(ExtendedType type, const std::string &path) {
  switch (type) {
    case ExtendedType::Tiff: return "image/tiff";
    case ExtendedType::Raw: {
      const RawType *raw = rawTypeOf(path);
      // Reached with a RAW signature under an unlisted extension, or none.
      return raw != nullptr ? raw->mime : "image/x-raw";
    }
    case ExtendedType::WebP: return "image/webp";
    case ExtendedType::Heif: return "image/heic";
    case ExtendedType::Avif: return "image/avif";
    case ExtendedType::Psd: return "image/vnd.adobe.photoshop";
    case ExtendedType::Jp2: return "image/jp2";
    case ExtendedType::Jxl: return "image/jxl";
    case ExtendedType::None: break;
  }
  return "application/octet-stream";
}

const char *extendedFfmpegDemuxerOf(ExtendedType type) {
  switch (type) {
    case ExtendedType::Psd: return "psd_pipe";
    case ExtendedType::Jp2: return "j2k_pipe";
    case ExtendedType::Jxl: return "jpegxl_pipe";
    // readExtendedImage asks only for the three types above; another format decoded through FFmpeg
    // needs a case both here and there.
    default: return nullptr;
  }
}

}  // namespace velquin::image
