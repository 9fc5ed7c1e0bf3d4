// The MIME type stored in AudioExtraInfo.fileMediaType, from the path's
// extension (the same extension that made the framework call this
// extractor).
#ifndef VELQUIN_AUDIO_EXTRACTOR_MEDIA_TYPE_H
#define VELQUIN_AUDIO_EXTRACTOR_MEDIA_TYPE_H

namespace velquin::audio {

// "application/octet-stream" for an extension outside the audio lists.
// `contentType`, when given (what TagLib's reader of the content says, for
// a host with the extended lists), is the answer instead.
const char *audioMediaTypeOf(const char *path, const char *contentType = nullptr);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_MEDIA_TYPE_H
