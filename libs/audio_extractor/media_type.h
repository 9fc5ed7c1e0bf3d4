// The MIME type stored in AudioExtraInfo.fileMediaType, from the path's
// extension (the same extension that made the framework call this
// extractor).
#ifndef VELQUIN_AUDIO_EXTRACTOR_MEDIA_TYPE_H
#define VELQUIN_AUDIO_EXTRACTOR_MEDIA_TYPE_H

namespace velquin::audio {

// "application/octet-stream" for an extension outside the audio list.
const char *audioMediaTypeOf(const char *path);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_MEDIA_TYPE_H
