// The tags of one file that TagLib has opened, in the order their values
// count: the first tag that holds a field decides it.
#ifndef VELQUIN_AUDIO_EXTRACTOR_TAG_SOURCES_H
#define VELQUIN_AUDIO_EXTRACTOR_TAG_SOURCES_H

#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include <memory>
#include <vector>

namespace velquin::audio {

enum class TagSystem { ID3v2, APE, ID3v1, Xiph, MP4, ASF, RIFF, Other };

struct TagSource {
  TagSystem system;
  TagLib::Tag *tag;  // owned by the file
};

// The system's name as Audio_Genres.genreSystem stores it.
const char *systemName(TagSystem system);

// The tags of one file, and those read here rather than by the file's own
// class (which then live as long as this set).
struct TagSet {
  std::vector<TagSource> sources;
  std::vector<std::unique_ptr<TagLib::Tag>> owned;
};

// Every tag the file carries, most authoritative first: for MPEG files
// ID3v2, APE, ID3v1; for FLAC the Vorbis comment, then ID3v2 and ID3v1; for
// WAV the ID3v2 chunk, then the RIFF INFO list (which the file's own tag()
// leaves out); for Monkey's Audio APE, ID3v1, then a leading ID3v2 tag
// (which TagLib's APE class skips unread). A file type without a known
// layout contributes its tag().
TagSet tagSourcesOf(TagLib::File *file);

// The tag's fields under TagLib's common keys (TITLE, ARTIST, ...), asked of
// the concrete tag class so that each format maps its own frames.
TagLib::PropertyMap propertiesOf(const TagSource &source);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_TAG_SOURCES_H
