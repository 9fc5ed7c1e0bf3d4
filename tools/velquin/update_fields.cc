/*
 * Holds the table that ties a field name typed by the user to a place in an update record. The
 * macros turn a struct member into its name, its type and its offset, so the member's name is also
 * the word accepted on the command line. The update looks a name up here and RecordBuffer uses
 * size, type and offset to fill raw memory. The compiler does not compare the macro chosen with
 * the member's real type, so the two must be kept in step by hand.
 */
#include "update_fields.h"

namespace velquin::tool {

// A table laid out by hand, one record's header and its fields a group.
// clang-format off
#define TEXT(record, field) FieldLayout{#field, FieldType::Text, offsetof(record, field)}
// Marks a field that RecordBuffer presets to -1 and that is written as an int32_t, four bytes at
// this offset. On a member of another width it would fill part of it or run into its neighbour.
#define INT(record, field) FieldLayout{#field, FieldType::Int, offsetof(record, field)}
// Marks a field written as a double and preset to -1.0, so the member must be a double.
#define REAL(record, field) FieldLayout{#field, FieldType::Real, offsetof(record, field)}

const std::vector<RecordLayout> &recordLayouts() {
  // Built once, at the first call. It must stay unchanged afterwards, because runUpdate keeps
  // pointers to its elements as map keys. Adding a field takes one entry in the right group; its
  // name must not occur in the other group of the same kind, or the later entry would win the
  // lookup.
  static const std::vector<RecordLayout> layouts{
      {VELQUIN_KIND_AUDIO, VELQUIN_UPDATE_MAIN, "Audios", sizeof(AudioUpdate),
       {TEXT(AudioUpdate, title), TEXT(AudioUpdate, description), TEXT(AudioUpdate, performer),
        TEXT(AudioUpdate, composer), TEXT(AudioUpdate, writer), INT(AudioUpdate, mood), INT(AudioUpdate, preference),
        TEXT(AudioUpdate, fileOwner), TEXT(AudioUpdate, originalYear), TEXT(AudioUpdate, language),
        TEXT(AudioUpdate, bookmark), TEXT(AudioUpdate, lyrics)}},
      {VELQUIN_KIND_AUDIO, VELQUIN_UPDATE_EXTRA, "AudioExtraInfo", sizeof(AudioExtraUpdate),
       {TEXT(AudioExtraUpdate, tag), TEXT(AudioExtraUpdate, writeStatus), TEXT(AudioExtraUpdate, lastPlaybackTime),
        TEXT(AudioExtraUpdate, lastPlaybackTimeDaylightSaving), INT(AudioExtraUpdate, playbackCount),
        TEXT(AudioExtraUpdate, modificationDate)}},
      {VELQUIN_KIND_VIDEO, VELQUIN_UPDATE_MAIN, "Videos", sizeof(VideoUpdate),
       {TEXT(VideoUpdate, title), TEXT(VideoUpdate, description), TEXT(VideoUpdate, bookmark),
        INT(VideoUpdate, preference), TEXT(VideoUpdate, genre), TEXT(VideoUpdate, creator)}},
      {VELQUIN_KIND_VIDEO, VELQUIN_UPDATE_EXTRA, "VideoExtraInfo", sizeof(VideoExtraUpdate),
       {TEXT(VideoExtraUpdate, director), TEXT(VideoExtraUpdate, casting), TEXT(VideoExtraUpdate, tag),
        TEXT(VideoExtraUpdate, captions), INT(VideoExtraUpdate, playbackCount), TEXT(VideoExtraUpdate, writeStatus),
        TEXT(VideoExtraUpdate, lastPlaybackTime), TEXT(VideoExtraUpdate, lastPlaybackTimeDaylightSaving),
        TEXT(VideoExtraUpdate, gpsCountry), TEXT(VideoExtraUpdate, gpsState), TEXT(VideoExtraUpdate, gpsCity),
        TEXT(VideoExtraUpdate, modificationDate)}},
      {VELQUIN_KIND_IMAGE, VELQUIN_UPDATE_MAIN, "Images", sizeof(ImageUpdate),
       {TEXT(ImageUpdate, title), TEXT(ImageUpdate, description), TEXT(ImageUpdate, artist),
        TEXT(ImageUpdate, gpsCountry), TEXT(ImageUpdate, gpsState), TEXT(ImageUpdate, gpsCity),
        TEXT(ImageUpdate, gpsGeodeticSystem), TEXT(ImageUpdate, preference), REAL(ImageUpdate, gpsLatitude),
        REAL(ImageUpdate, gpsLongitude), INT(ImageUpdate, color), INT(ImageUpdate, composition)}},
      {VELQUIN_KIND_IMAGE, VELQUIN_UPDATE_EXTRA, "ImageExtraInfo", sizeof(ImageExtraUpdate),
       {TEXT(ImageExtraUpdate, tag), TEXT(ImageExtraUpdate, writeStatus), TEXT(ImageExtraUpdate, lastPlaybackTime),
        TEXT(ImageExtraUpdate, lastPlaybackTimeDaylightSaving), INT(ImageExtraUpdate, playbackCount),
        TEXT(ImageExtraUpdate, modificationDate), TEXT(ImageExtraUpdate, userAnnotations)}},
      {VELQUIN_KIND_ALBUM, VELQUIN_UPDATE_ALBUM, "Albums", sizeof(AlbumUpdate),
       {TEXT(AlbumUpdate, title), TEXT(AlbumUpdate, artwork), TEXT(AlbumUpdate, rating),
        TEXT(AlbumUpdate, artistName)}},
      {VELQUIN_KIND_ALBUM, VELQUIN_UPDATE_ALBUM_EXTRA, "AlbumExtraInfo", sizeof(AlbumExtraUpdate),
       {TEXT(AlbumExtraUpdate, tag)}},
  };
  return layouts;
}
// clang-format on

#undef TEXT
#undef INT
#undef REAL

}  // namespace velquin::tool
