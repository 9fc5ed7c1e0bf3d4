#include "audio_extractor/embedded_pictures.h"

#include "audio_extractor/artwork.h"

#include <taglib/apetag.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4tag.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <string_view>

namespace velquin::audio {
namespace {

// Only a picture that can become the artwork is copied out of TagLib, and
// of those only the first and the first front cover, between which
// keepChosenPicture (artwork.h) chooses: copying the others only to drop
// them later would double what a crafted file of many large pictures (or
// of one 60 MB frame) costs.
void add(std::vector<Picture> &out, const TagLib::ByteVector &data, bool front) {
  if (data.isEmpty() || !usableAsArtwork(std::string_view(data.data(), data.size()))) return;
  bool haveFront = std::any_of(out.begin(), out.end(), [](const Picture &picture) { return picture.frontCover; });
  if (haveFront || (!front && !out.empty())) return;
  out.push_back({std::string(data.data(), data.size()), front});
}

void addFlacPictures(std::vector<Picture> &out, const TagLib::List<TagLib::FLAC::Picture *> &pictures) {
  for (const TagLib::FLAC::Picture *picture : pictures) {
    add(out, picture->data(), picture->type() == TagLib::FLAC::Picture::FrontCover);
  }
}

void addId3v2(std::vector<Picture> &out, TagLib::ID3v2::Tag *tag) {
  // TagLib turns ID3v2.2 PIC frames into APIC frames while reading.
  for (const TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
    auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame);
    if (picture == nullptr) continue;
    add(out, picture->picture(), picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  }
}

void addMp4(std::vector<Picture> &out, TagLib::MP4::Tag *tag) {
  if (!tag->contains("covr")) return;
  // "covr" carries no picture type; the first one is taken as the front.
  bool first = true;
  for (const TagLib::MP4::CoverArt &cover : tag->item("covr").toCoverArtList()) {
    add(out, cover.data(), first);
    first = false;
  }
}

void addAsf(std::vector<Picture> &out, TagLib::ASF::Tag *tag) {
  const auto &attributes = tag->attributeListMap();
  auto it = attributes.find("WM/Picture");
  if (it == attributes.end()) return;
  for (const TagLib::ASF::Attribute &attribute : it->second) {
    TagLib::ASF::Picture picture = attribute.toPicture();
    if (!picture.isValid()) continue;
    add(out, picture.picture(), picture.type() == TagLib::ASF::Picture::FrontCover);
  }
}

void addApe(std::vector<Picture> &out, TagLib::APE::Tag *tag) {
  const auto &items = tag->itemListMap();
  auto it = items.find("COVER ART (FRONT)");
  if (it == items.end()) return;
  // The item holds a file name, a NUL, then the picture.
  TagLib::ByteVector data = it->second.binaryData();
  int nul = data.find('\0');
  if (nul < 0) return;
  add(out, data.mid(static_cast<unsigned int>(nul) + 1), true);
}

}  // namespace

std::vector<Picture> embeddedPicturesOf(TagLib::File *file, const std::vector<TagSource> &sources) {
  std::vector<Picture> out;
  if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) addFlacPictures(out, flac->pictureList());
  for (const TagSource &source : sources) {
    switch (source.system) {
      case TagSystem::ID3v2: addId3v2(out, static_cast<TagLib::ID3v2::Tag *>(source.tag)); break;
      case TagSystem::MP4: addMp4(out, static_cast<TagLib::MP4::Tag *>(source.tag)); break;
      case TagSystem::ASF: addAsf(out, static_cast<TagLib::ASF::Tag *>(source.tag)); break;
      case TagSystem::APE: addApe(out, static_cast<TagLib::APE::Tag *>(source.tag)); break;
      case TagSystem::Xiph:
        // A FLAC file's own picture blocks were taken above; its Vorbis
        // comment holds none of them.
        if (dynamic_cast<TagLib::FLAC::File *>(file) == nullptr)
          addFlacPictures(out, static_cast<TagLib::Ogg::XiphComment *>(source.tag)->pictureList());
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace velquin::audio
