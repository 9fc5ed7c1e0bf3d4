#include "audio_extractor/tag_reader.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <memory>

#include "audio_extractor/bounded_stream.h"
#include "audio_extractor/chapter_nesting.h"
#include "audio_extractor/embedded_pictures.h"
#include "audio_extractor/ratings.h"
#include "audio_extractor/tag_fields.h"
#include "audio_extractor/tag_sources.h"

namespace velquin::audio {
namespace {

constexpr auto kReadStyle = TagLib::AudioProperties::Average;

bool usable(const TagLib::FileRef &ref) { return !ref.isNull() && ref.file()->isValid(); }

// Whether TagLib found an audio stream: a reader that accepts a file it
// cannot parse (RF64 in a WAV reader, MPEG frames behind a ".wav") may still
// hand out a properties object, all zero.
bool hasStream(const TagLib::FileRef &ref) {
  const TagLib::AudioProperties *properties = ref.audioProperties();
  return properties != nullptr && (properties->lengthInMilliseconds() > 0 || properties->sampleRate() > 0);
}

template <typename FileType>
TagLib::File *openAs(TagLib::IOStream *stream) {
  return new FileType(stream, true, kReadStyle);
}

// The readers that take an ID3v2 frame factory as well (the default one:
// the stream's mask keeps chapter frames away from it).
template <typename FileType>
TagLib::File *openWithFrames(TagLib::IOStream *stream) {
  return new FileType(stream, TagLib::ID3v2::FrameFactory::instance(), true, kReadStyle);
}

// One format that content can identify: its test and how to open it.
struct ContentFormat {
  bool (*matches)(TagLib::IOStream *);
  TagLib::File *(*open)(TagLib::IOStream *);
};

// Formats tested by content when the extension names none that opens (a
// ".ra" that holds MP3 frames, an Ogg FLAC stream in a ".ogg"). Container
// formats with unmistakable signatures come first, MPEG's loose frame-sync
// test last.
const ContentFormat kContentFormats[] = {
    {TagLib::FLAC::File::isSupported, openWithFrames<TagLib::FLAC::File>},
    {TagLib::Ogg::Vorbis::File::isSupported, openAs<TagLib::Ogg::Vorbis::File>},
    {TagLib::Ogg::Opus::File::isSupported, openAs<TagLib::Ogg::Opus::File>},
    {TagLib::Ogg::Speex::File::isSupported, openAs<TagLib::Ogg::Speex::File>},
    {TagLib::Ogg::FLAC::File::isSupported, openAs<TagLib::Ogg::FLAC::File>},
    {TagLib::MP4::File::isSupported, openAs<TagLib::MP4::File>},
    {TagLib::ASF::File::isSupported, openAs<TagLib::ASF::File>},
    {TagLib::RIFF::WAV::File::isSupported, openAs<TagLib::RIFF::WAV::File>},
    {TagLib::RIFF::AIFF::File::isSupported, openAs<TagLib::RIFF::AIFF::File>},
    {TagLib::APE::File::isSupported, openAs<TagLib::APE::File>},
    {TagLib::WavPack::File::isSupported, openAs<TagLib::WavPack::File>},
    {TagLib::MPC::File::isSupported, openAs<TagLib::MPC::File>},
    {TagLib::TrueAudio::File::isSupported, openWithFrames<TagLib::TrueAudio::File>},
    {TagLib::MPEG::File::isSupported, openWithFrames<TagLib::MPEG::File>},
};

TagLib::FileRef openByContent(BoundedStream &stream) {
  for (const ContentFormat &format : kContentFormats) {
    stream.seek(0);
    if (!format.matches(&stream)) continue;
    stream.seek(0);
    TagLib::FileRef ref(format.open(&stream));
    if (usable(ref) && hasStream(ref)) return ref;
  }
  return {};
}

// By extension first (TagLib's own choice: the stream's name carries the
// path), then by content; a reader that finds tags but no stream is kept
// only when no other finds a stream.
TagLib::FileRef openAudioFile(BoundedStream &stream) {
  TagLib::FileRef ref(&stream, true, kReadStyle);
  if (usable(ref) && hasStream(ref)) return ref;
  TagLib::FileRef byContent = openByContent(stream);
  return byContent.isNull() ? ref : byContent;
}

void readAudioProperties(const TagLib::AudioProperties *properties, AudioMetadata &m) {
  auto positive = [](int value) -> std::optional<int64_t> {
    if (value <= 0) return std::nullopt;
    return value;
  };
  m.playLengthMs = positive(properties->lengthInMilliseconds());
  // TagLib reports kbit/s; the row holds bit/s.
  if (auto kbps = positive(properties->bitrate())) m.bitrate = *kbps * 1000;
  m.channels = positive(properties->channels());
}

// The MIME type of the format TagLib read the file as: the content's, not
// the extension's.
const char *mediaTypeOfReader(TagLib::File *file) {
  if (dynamic_cast<TagLib::MPEG::File *>(file)) return "audio/mpeg";
  if (dynamic_cast<TagLib::FLAC::File *>(file)) return "audio/flac";
  if (dynamic_cast<TagLib::Ogg::Opus::File *>(file)) return "audio/opus";
  if (dynamic_cast<TagLib::Ogg::File *>(file)) return "audio/ogg";  // Vorbis, Speex, FLAC in Ogg
  if (dynamic_cast<TagLib::MP4::File *>(file)) return "audio/mp4";
  if (dynamic_cast<TagLib::ASF::File *>(file)) return "audio/x-ms-wma";
  if (dynamic_cast<TagLib::RIFF::WAV::File *>(file)) return "audio/x-wav";
  if (dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) return "audio/aiff";
  if (dynamic_cast<TagLib::APE::File *>(file)) return "audio/x-ape";
  if (dynamic_cast<TagLib::WavPack::File *>(file)) return "audio/x-wavpack";
  if (dynamic_cast<TagLib::MPC::File *>(file)) return "audio/x-musepack";
  if (dynamic_cast<TagLib::TrueAudio::File *>(file)) return "audio/x-tta";
  return nullptr;  // a tracker module: its extension names it
}

}  // namespace

TagReadOutcome readAudioFile(const char *path, const sibling::RegularFile &file, const sibling::Deadline &deadline) {
  TagReadOutcome outcome;
  BoundedStream stream(path, file, deadline);
  TagLib::FileRef ref = openAudioFile(stream);
  if (stream.refused()) {
    outcome.status = TagReadStatus::kRefused;
    return outcome;
  }
  if (stream.timedOut()) {
    outcome.status = TagReadStatus::kTimedOut;
    return outcome;
  }
  if (!usable(ref)) return outcome;
  TagLib::File *opened = ref.file();
  TagReading &reading = outcome.reading;
  AudioMetadata &m = reading.metadata;
  TagSet tags = tagSourcesOf(opened);
  // A leading ID3v2 tag is read with the sources.
  if (stream.refused() || chaptersNestTooDeep(tags.sources)) {
    outcome.status = TagReadStatus::kRefused;
    return outcome;
  }
  readTagFields(tags.sources, m);
  reading.contentMediaType = mediaTypeOfReader(opened);
  m.ratings = ratingsOf(tags.sources);
  m.pictures = embeddedPicturesOf(opened, tags.sources);
  if (hasStream(ref)) {
    reading.hasAudioProperties = true;
    readAudioProperties(ref.audioProperties(), m);
  }
  // Tags read after the deadline may lack what the file holds.
  outcome.status = stream.timedOut() ? TagReadStatus::kTimedOut : TagReadStatus::kRead;
  return outcome;
}

}  // namespace velquin::audio
