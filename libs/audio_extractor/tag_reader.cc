#include "audio_extractor/tag_reader.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <memory>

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
TagLib::File *openAs(const char *path) {
  return new FileType(path, true, kReadStyle);
}

// One format that content can identify: its test and how to open it.
struct ContentFormat {
  bool (*matches)(TagLib::IOStream *);
  TagLib::File *(*open)(const char *);
};

// Formats tested by content when the extension names none that opens (a
// ".ra" that holds MP3 frames, an Ogg FLAC stream in a ".ogg"). Container
// formats with unmistakable signatures come first, MPEG's loose frame-sync
// test last.
const ContentFormat kContentFormats[] = {
    {TagLib::FLAC::File::isSupported, openAs<TagLib::FLAC::File>},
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
    {TagLib::TrueAudio::File::isSupported, openAs<TagLib::TrueAudio::File>},
    {TagLib::MPEG::File::isSupported, openAs<TagLib::MPEG::File>},
};

TagLib::FileRef openByContent(const char *path) {
  for (const ContentFormat &format : kContentFormats) {
    bool matches;
    {
      TagLib::FileStream stream(path, true);
      if (!stream.isOpen()) return {};
      matches = format.matches(&stream);
    }
    if (!matches) continue;
    TagLib::FileRef ref(format.open(path));
    if (usable(ref) && hasStream(ref)) return ref;
  }
  return {};
}

// By extension first (TagLib's own choice), then by content; a reader that
// finds tags but no stream is kept only when no other finds a stream.
TagLib::FileRef openAudioFile(const char *path) {
  TagLib::FileRef ref(path, true, kReadStyle);
  if (usable(ref) && hasStream(ref)) return ref;
  TagLib::FileRef byContent = openByContent(path);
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

}  // namespace

std::optional<TagReading> readAudioFile(const char *path) {
  TagLib::FileRef ref = openAudioFile(path);
  if (!usable(ref)) return std::nullopt;
  TagLib::File *file = ref.file();
  TagReading reading;
  AudioMetadata &m = reading.metadata;
  TagSet tags = tagSourcesOf(file);
  readTagFields(tags.sources, m);
  m.ratings = ratingsOf(tags.sources);
  m.pictures = embeddedPicturesOf(file, tags.sources);
  if (hasStream(ref)) {
    reading.hasAudioProperties = true;
    readAudioProperties(ref.audioProperties(), m);
  }
  return reading;
}

}  // namespace velquin::audio
