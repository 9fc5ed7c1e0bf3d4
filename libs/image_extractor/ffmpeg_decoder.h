// Decoding PNG, GIF and BMP files (the first frame of an animation) for a
// thumbnail with FFmpeg's image decoders, scaled while converting.
#ifndef VELQUIN_IMAGE_EXTRACTOR_FFMPEG_DECODER_H
#define VELQUIN_IMAGE_EXTRACTOR_FFMPEG_DECODER_H

#include <cstdint>
#include <optional>
#include <string>

#include "image_extractor/jpeg_decoder.h"
#include "sibling_support/time_budget.h"

namespace velquin::image {

// The image's dimensions and, when `maxLongSide` > 0, its first frame
// reduced to fit maxLongSide x maxLongSide, transparent parts on white.
// `demuxer` names FFmpeg's reader of the format the content was recognised
// as ("png_pipe", "gif", "bmp_pipe"), so that no other reader gets to parse
// the file. Nothing when FFmpeg finds no image in the file or the deadline
// passes first. `declaredPixels` (the metadata's width times height, 0 when
// unknown) is reserved from the decodes' shared memory budget before the
// file is opened: the open may decode a frame already.
std::optional<DecodedImage> decodeWithFfmpeg(const std::string &path, const char *demuxer, int maxLongSide,
                                             const sibling::Deadline &deadline, uint64_t declaredPixels = 0);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_FFMPEG_DECODER_H
