// What a picture file really holds, told from its first bytes rather than
// its extension: a ".jpg" may be a PNG, and a hostile one may be a movie
// container whose decoders nobody meant to run on a picture. The image
// extractor and the image analyser both decode only these four formats,
// and FFmpeg only through the demuxer of the one the bytes say.
#ifndef VELQUIN_SIBLING_SUPPORT_IMAGE_SIGNATURE_H
#define VELQUIN_SIBLING_SUPPORT_IMAGE_SIGNATURE_H

#include "sibling_support/regular_file.h"

namespace velquin::sibling {

enum class ImageSignature { Unknown, Jpeg, Png, Gif, Bmp };

// Unknown when the file cannot be read or starts with none of the four
// signatures.
ImageSignature sniffImageSignature(const RegularFile &file);

// The FFmpeg demuxer that reads the format, or null for Unknown.
const char *ffmpegDemuxerOf(ImageSignature signature);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_IMAGE_SIGNATURE_H
