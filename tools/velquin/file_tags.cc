/*
 * Writes field values into media files by way of a table that maps a kind and a field name to a
 * TagLib property or an Exiv2 key. writeFileFields checks the names first, then hands a writer to
 * editAtomically, which gives it the path of a copy to change. The audio and image writers answer
 * false or throw when the copy cannot be changed, and both paths end in a ToolError. The writers
 * look keys up without testing for null, so they depend on that first check.
 */
#include "file_tags.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <exiv2/exiv2.hpp>

#include "atomic_edit.h"
#include "errors.h"

namespace velquin::tool {

namespace {

// One row of the table. Several fields may share a key: with artist "A" and then performer "B",
// both go to ARTIST and the later one, "B", stays.
struct Writable {
  MediaKind kind;
  const char *field;  // as given on the command line
  const char *key;    // TagLib property, or Exiv2 key
};

// The keys match those the audio and image extractors read first.
constexpr Writable kWritable[] = {
    {VELQUIN_KIND_AUDIO, "title", "TITLE"},
    {VELQUIN_KIND_AUDIO, "artist", "ARTIST"},
    {VELQUIN_KIND_AUDIO, "performer", "ARTIST"},
    {VELQUIN_KIND_AUDIO, "album", "ALBUM"},
    {VELQUIN_KIND_AUDIO, "albumartist", "ALBUMARTIST"},
    {VELQUIN_KIND_AUDIO, "year", "DATE"},
    {VELQUIN_KIND_AUDIO, "date", "DATE"},
    {VELQUIN_KIND_AUDIO, "genre", "GENRE"},
    {VELQUIN_KIND_AUDIO, "comment", "COMMENT"},
    {VELQUIN_KIND_AUDIO, "description", "COMMENT"},
    {VELQUIN_KIND_AUDIO, "composer", "COMPOSER"},
    {VELQUIN_KIND_AUDIO, "writer", "LYRICIST"},
    {VELQUIN_KIND_AUDIO, "track", "TRACKNUMBER"},
    {VELQUIN_KIND_AUDIO, "lyrics", "LYRICS"},
    {VELQUIN_KIND_AUDIO, "language", "LANGUAGE"},
    {VELQUIN_KIND_AUDIO, "bpm", "BPM"},
    {VELQUIN_KIND_AUDIO, "isrc", "ISRC"},
    {VELQUIN_KIND_AUDIO, "copyright", "COPYRIGHT"},
    {VELQUIN_KIND_IMAGE, "title", "Xmp.dc.title"},
    {VELQUIN_KIND_IMAGE, "description", "Exif.Image.ImageDescription"},
    {VELQUIN_KIND_IMAGE, "comment", "Exif.Image.ImageDescription"},
    {VELQUIN_KIND_IMAGE, "artist", "Exif.Image.Artist"},
    {VELQUIN_KIND_IMAGE, "copyright", "Exif.Image.Copyright"},
    {VELQUIN_KIND_IMAGE, "software", "Exif.Image.Software"},
};

// Answers null when the kind has no such field. checkWritable turns that null into a usage error
// before a writer could build a string from it.
const char *keyOf(MediaKind kind, const std::string &field) {
  for (const Writable &entry : kWritable)
    if (entry.kind == kind && field == entry.field) return entry.key;
  return nullptr;
}

bool writeAudio(const std::string &copy, const std::vector<FieldValue> &fields) {
  // TagLib adds a tag to any bytes with the right extension; a file in
  // which it finds no audio stream is refused rather than tagged.
  TagLib::FileRef file(copy.c_str(), true);
  if (file.isNull() || file.file() == nullptr || !file.file()->isValid() || file.audioProperties() == nullptr ||
      file.audioProperties()->sampleRate() <= 0)
    return false;
  // The edit starts from the tags already in the file because setProperties replaces the whole
  // set; starting from an empty map would drop the tags not named in `fields`.
  TagLib::PropertyMap properties = file.file()->properties();
  for (const auto &[field, value] : fields) {
    TagLib::String key(keyOf(VELQUIN_KIND_AUDIO, field));
    // An empty value removes the property instead of storing an empty one.
    if (value.empty())
      properties.erase(key);
    else
      properties.replace(key, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
  }
  // setProperties returns the properties the tag format could not store. Just the non-empty fields
  // asked for count as a failure, and it is raised before save.
  TagLib::PropertyMap refused = file.file()->setProperties(properties);
  for (const auto &[field, value] : fields)
    if (!value.empty() && refused.contains(TagLib::String(keyOf(VELQUIN_KIND_AUDIO, field))))
      fail(kExitPartialFailure, "this file's tag format has no place for {}", field);
  return file.save();
}

bool writeImage(const std::string &copy, const std::vector<FieldValue> &fields) {
  // Exiv2 0.27 hands out std::auto_ptr owners and reports through exceptions.
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(copy);
  if (image.get() == nullptr) return false;
  image->readMetadata();
  for (const auto &[field, value] : fields) {
    std::string key = keyOf(VELQUIN_KIND_IMAGE, field);
    // The prefix of the key decides which of the image's two metadata containers holds the field.
    // In both, the old entry is erased first, so an empty value simply leaves none behind.
    if (key.rfind("Xmp.", 0) == 0) {
      Exiv2::XmpData &xmp = image->xmpData();
      auto existing = xmp.findKey(Exiv2::XmpKey(key));
      if (existing != xmp.end()) xmp.erase(existing);
      // The title is a language alternative in XMP, and Exiv2 reads the `lang="x-default"` prefix
      // as the language of the text that follows.
      if (!value.empty()) xmp[key] = "lang=\"x-default\" " + value;
    } else {
      Exiv2::ExifData &exif = image->exifData();
      auto existing = exif.findKey(Exiv2::ExifKey(key));
      if (existing != exif.end()) exif.erase(existing);
      if (!value.empty()) exif[key] = value;
    }
  }
  image->writeMetadata();
  return true;
}

}  // namespace

std::string writableFields(MediaKind kind) {
  std::string names;
  for (const Writable &entry : kWritable)
    if (entry.kind == kind) names += (names.empty() ? "" : ", ") + std::string(entry.field);
  return names;
}

void checkWritable(MediaKind kind, const std::vector<FieldValue> &fields) {
  std::string writable = writableFields(kind);
  if (writable.empty()) fail(kExitUsage, "--write changes audio files and images only");
  for (const auto &[field, value] : fields)
    if (keyOf(kind, field) == nullptr)
      fail(kExitUsage, "--write cannot write '{}' into the file; fields it writes: {}", field, writable);
}

void writeFileFields(const std::string &path, MediaKind kind, const std::vector<FieldValue> &fields) {
  checkWritable(kind, fields);
  std::string reason;
  bool written = editAtomically(path, [&](const std::string &copy) {
    try {
      return kind == VELQUIN_KIND_AUDIO ? writeAudio(copy, fields) : writeImage(copy, fields);
    } catch (const ToolError &) {
      // ToolError is itself a std::exception, so it has to be caught first; otherwise its own
      // message and exit code would be folded into the general failure below.
      throw;
    } catch (const std::exception &error) {
      reason = error.what();
      return false;
    }
  });
  if (!written)
    fail(kExitPartialFailure, "cannot write into {}{}; the file is unchanged", path,
         reason.empty() ? "" : ": " + reason);
}

}  // namespace velquin::tool
