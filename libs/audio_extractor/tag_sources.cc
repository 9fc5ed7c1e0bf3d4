/*
 * Lists the tags of an opened TagLib file in order of precedence and reads their properties
 * through the right class. tagSourcesOf finds the concrete file type by dynamic_cast, and Sources
 * gathers the tags with a TagSystem label. That label must match the tag's real class, because
 * propertiesOf and ratingsOf cast by it without a check. The pointers belong to the file or to the
 * set's owned list, so both must outlive any use of the sources.
 */
#include "audio_extractor/tag_sources.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace velquin::audio {
namespace {

// Builds a TagSet in the order of the calls, which becomes the order of precedence.
class Sources {
 public:
  // TagLib may hand out a tag object even when the file on disk has none, so callers pass the
  // matching has...Tag() answer where the class offers one.
  void add(TagSystem system, TagLib::Tag *tag, bool present = true) {
    if (present && tag != nullptr) list_.push_back({system, tag});
  }
  void own(TagSystem system, std::unique_ptr<TagLib::Tag> tag) {
    // The raw pointer stays valid after the move below, since only ownership changes hands and the
    // tag itself stays where it is.
    add(system, tag.get());
    set_.owned.push_back(std::move(tag));
  }
  // Moves the contents out, so it must be the last call on the object.
  TagSet take() {
    set_.sources = std::move(list_);
    return std::move(set_);
  }

 private:
  std::vector<TagSource> list_;
  TagSet set_;
};

// An ID3v2 tag at the very start of the file, as some encoders put before
// a Monkey's Audio stream.
std::unique_ptr<TagLib::Tag> leadingId3v2Tag(TagLib::File *file) {
  // The read position may be anywhere after TagLib has parsed the file, so it is set to the start
  // before the marker is read.
  file->seek(0);
  if (file->readBlock(3) != TagLib::ByteVector("ID3", 3)) return nullptr;
  // The tag is parsed only after the marker matched. One whose header gives a size of 0 holds no
  // frames and is dropped.
  auto tag = std::make_unique<TagLib::ID3v2::Tag>(file, 0);
  if (tag->header()->tagSize() == 0) return nullptr;
  return tag;
}

}  // namespace

const char *systemName(TagSystem system) {
  switch (system) {
    case TagSystem::ID3v2: return "ID3v2";
    case TagSystem::APE: return "APE";
    case TagSystem::ID3v1: return "ID3v1";
    case TagSystem::Xiph: return "Xiph";
    case TagSystem::MP4: return "MP4";
    case TagSystem::ASF: return "ASF";
    case TagSystem::RIFF: return "RIFF";
    // Leaves the switch for the general name below, as would a value outside the enum.
    case TagSystem::Other: break;
  }
  return "Tag";
}

// A null file fails each cast and the last test, and gives an empty set. Ogg FLAC takes the Ogg
// branch, not the FLAC one, because its TagLib class derives from Ogg::File.
TagSet tagSourcesOf(TagLib::File *file) {
  Sources s;
  if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
    s.add(TagSystem::ID3v2, mpeg->ID3v2Tag(), mpeg->hasID3v2Tag());
    s.add(TagSystem::APE, mpeg->APETag(), mpeg->hasAPETag());
    s.add(TagSystem::ID3v1, mpeg->ID3v1Tag(), mpeg->hasID3v1Tag());
  } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
    // The Vorbis comment is FLAC's native tag and goes first; ID3 tags fill in only the fields it
    // lacks.
    s.add(TagSystem::Xiph, flac->xiphComment(), flac->hasXiphComment());
    s.add(TagSystem::ID3v2, flac->ID3v2Tag(), flac->hasID3v2Tag());
    s.add(TagSystem::ID3v1, flac->ID3v1Tag(), flac->hasID3v1Tag());
  } else if (auto *ogg = dynamic_cast<TagLib::Ogg::File *>(file)) {
    // Vorbis, Opus, Speex and Ogg FLAC all carry one Vorbis comment.
    s.add(TagSystem::Xiph, dynamic_cast<TagLib::Ogg::XiphComment *>(ogg->tag()));
  } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
    s.add(TagSystem::MP4, mp4->tag(), mp4->hasMP4Tag());
  } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
    // No presence test here: an ASF tag without content is listed too and simply yields no values.
    s.add(TagSystem::ASF, asf->tag());
  } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
    s.add(TagSystem::APE, ape->APETag(), ape->hasAPETag());
    s.add(TagSystem::ID3v1, ape->ID3v1Tag(), ape->hasID3v1Tag());
    // Added last, so it only supplies fields that the APE and ID3v1 tags lack. The set has to own
    // it because the file object does not know of it.
    if (auto id3v2 = leadingId3v2Tag(ape)) s.own(TagSystem::ID3v2, std::move(id3v2));
  } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
    s.add(TagSystem::ID3v2, wav->ID3v2Tag(), wav->hasID3v2Tag());
    s.add(TagSystem::RIFF, wav->InfoTag(), wav->hasInfoTag());
  } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
    s.add(TagSystem::ID3v2, aiff->tag(), aiff->hasID3v2Tag());
  } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
    s.add(TagSystem::APE, wavPack->APETag(), wavPack->hasAPETag());
    s.add(TagSystem::ID3v1, wavPack->ID3v1Tag(), wavPack->hasID3v1Tag());
  } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
    s.add(TagSystem::APE, mpc->APETag(), mpc->hasAPETag());
    s.add(TagSystem::ID3v1, mpc->ID3v1Tag(), mpc->hasID3v1Tag());
  } else if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
    s.add(TagSystem::ID3v2, trueAudio->ID3v2Tag(), trueAudio->hasID3v2Tag());
    s.add(TagSystem::ID3v1, trueAudio->ID3v1Tag(), trueAudio->hasID3v1Tag());
  } else if (file != nullptr) {
    // Only the general Tag interface is known here, so the label keeps later code from casting to
    // a concrete class.
    s.add(TagSystem::Other, file->tag());
  }
  return s.take();
}

// The tag must not be null, which Sources::add ensures for the sources it lists.
TagLib::PropertyMap propertiesOf(const TagSource &source) {
  TagLib::Tag *tag = source.tag;
  switch (source.system) {
    case TagSystem::ID3v2: return static_cast<TagLib::ID3v2::Tag *>(tag)->properties();
    case TagSystem::APE: return static_cast<TagLib::APE::Tag *>(tag)->properties();
    case TagSystem::Xiph: return static_cast<TagLib::Ogg::XiphComment *>(tag)->properties();
    case TagSystem::MP4: return static_cast<TagLib::MP4::Tag *>(tag)->properties();
    case TagSystem::ASF: return static_cast<TagLib::ASF::Tag *>(tag)->properties();
    // ID3v1 and RIFF INFO have only the basic fields, which the base class
    // maps.
    case TagSystem::ID3v1:
    case TagSystem::RIFF:
    case TagSystem::Other: break;
  }
  return tag->properties();
}

}  // namespace velquin::audio
