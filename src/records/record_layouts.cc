// The field tables of the eleven update records. Columns are places in the
// schema's column order of the table each statement updates.
#include <cstddef>

#include "records/update_bindings.h"
#include "velquin.h"

namespace velquin {
namespace {

constexpr FieldType kText = FieldType::Text;
constexpr FieldType kInt32 = FieldType::Int32;

#define FIELD(record, name, type, parameter, column) FieldBinding{offsetof(record, name), type, parameter, column}
#define RECORD_KEY(record, name, parameter) KeyBinding{KeySource::RecordText, parameter, offsetof(record, name)}

// The WHERE key of most statements: the fetched row's id (its column 0),
// bound as the statement's last parameter.
constexpr KeyBinding kFetchedIdAsParameter7[] = {{KeySource::FetchedColumn, 7, 0}};
constexpr KeyBinding kFetchedIdAsParameter8[] = {{KeySource::FetchedColumn, 8, 0}};
constexpr KeyBinding kFetchedIdAsParameter13[] = {{KeySource::FetchedColumn, 13, 0}};

// Videos: id 0, title 1, description 3, bookmark 5, preference 11, genre 12,
// creator 15.
constexpr FieldBinding kVideoFields[] = {
    FIELD(VideoUpdate, title, kText, 1, 1),    FIELD(VideoUpdate, description, kText, 2, 3),
    FIELD(VideoUpdate, bookmark, kText, 3, 5), FIELD(VideoUpdate, preference, kInt32, 4, 11),
    FIELD(VideoUpdate, genre, kText, 5, 12),   FIELD(VideoUpdate, creator, kText, 6, 15),
};

// VideoExtraInfo: video_id 0, casting 1, director 2, tag 3, captions 8,
// writeStatus 9 .. lastPlaybackTimeDaylightSaving 11, playbackCount 12,
// gpsCountry 13 .. gpsCity 15, modificationDate 16. The record's second
// field is the director and its third the casting, the reverse of the
// statement's parameters.
constexpr FieldBinding kVideoExtraFields[] = {
    FIELD(VideoExtraUpdate, director, kText, 2, 2),
    FIELD(VideoExtraUpdate, casting, kText, 1, 1),
    FIELD(VideoExtraUpdate, tag, kText, 3, 3),
    FIELD(VideoExtraUpdate, captions, kText, 4, 8),
    FIELD(VideoExtraUpdate, playbackCount, kInt32, 8, 12),
    FIELD(VideoExtraUpdate, writeStatus, kText, 5, 9),
    FIELD(VideoExtraUpdate, lastPlaybackTime, kText, 6, 10),
    FIELD(VideoExtraUpdate, lastPlaybackTimeDaylightSaving, kText, 7, 11),
    FIELD(VideoExtraUpdate, gpsCountry, kText, 9, 13),
    FIELD(VideoExtraUpdate, gpsState, kText, 10, 14),
    FIELD(VideoExtraUpdate, gpsCity, kText, 11, 15),
    FIELD(VideoExtraUpdate, modificationDate, kText, 12, 16),
};

// Audios: id 0, title 1, description 3, performer 6, composer 7, writer 8,
// fileOwner 10, originalYear 11, language 12, mood 13, preference 14,
// bookmark 16, lyrics 17.
constexpr FieldBinding kAudioFields[] = {
    FIELD(AudioUpdate, title, kText, 1, 1),         FIELD(AudioUpdate, description, kText, 2, 3),
    FIELD(AudioUpdate, performer, kText, 3, 6),     FIELD(AudioUpdate, composer, kText, 4, 7),
    FIELD(AudioUpdate, writer, kText, 5, 8),        FIELD(AudioUpdate, mood, kInt32, 9, 13),
    FIELD(AudioUpdate, preference, kInt32, 10, 14), FIELD(AudioUpdate, fileOwner, kText, 6, 10),
    FIELD(AudioUpdate, originalYear, kText, 7, 11), FIELD(AudioUpdate, language, kText, 8, 12),
    FIELD(AudioUpdate, bookmark, kText, 11, 16),    FIELD(AudioUpdate, lyrics, kText, 12, 17),
};

// AudioExtraInfo: audio_id 0, tag 1, writeStatus 6 ..
// lastPlaybackTimeDaylightSaving 8, playbackCount 9, modificationDate 10.
constexpr FieldBinding kAudioExtraFields[] = {
    FIELD(AudioExtraUpdate, tag, kText, 1, 1),
    FIELD(AudioExtraUpdate, writeStatus, kText, 2, 6),
    FIELD(AudioExtraUpdate, lastPlaybackTime, kText, 3, 7),
    FIELD(AudioExtraUpdate, lastPlaybackTimeDaylightSaving, kText, 4, 8),
    FIELD(AudioExtraUpdate, playbackCount, kInt32, 5, 9),
    FIELD(AudioExtraUpdate, modificationDate, kText, 6, 10),
};

// Audio_Genres and Audio_Ratings alike: id 0, system 1, value 2, audio_id 3.
constexpr FieldBinding kGenreRatingFields[] = {FIELD(GenreRatingUpdate, value, kText, 1, 2)};
constexpr KeyBinding kGenreRatingKeys[] = {RECORD_KEY(GenreRatingUpdate, system, 2),
                                           RECORD_KEY(GenreRatingUpdate, audio_id, 3)};

// Audio_Album: album_id 0, audio_id 1, trackNo 2.
constexpr FieldBinding kAlbumTrackFields[] = {FIELD(AlbumTrackUpdate, trackNo, FieldType::TrackNo, 1, 2)};
constexpr KeyBinding kAlbumTrackKeys[] = {RECORD_KEY(AlbumTrackUpdate, album_id, 2),
                                          RECORD_KEY(AlbumTrackUpdate, audio_id, 3)};

// Albums: id 0, title 1, artwork 2, rating 4, artistName 6; keyed by the id
// the host passed.
constexpr FieldBinding kAlbumFields[] = {
    FIELD(AlbumUpdate, title, kText, 1, 1),
    FIELD(AlbumUpdate, artwork, kText, 2, 2),
    FIELD(AlbumUpdate, rating, kText, 3, 4),
    FIELD(AlbumUpdate, artistName, kText, 4, 6),
};
constexpr KeyBinding kAlbumKeys[] = {{KeySource::PathArgument, 5, 0}};

// AlbumExtraInfo: album_id 0, tag 1.
constexpr FieldBinding kAlbumExtraFields[] = {FIELD(AlbumExtraUpdate, tag, kText, 1, 1)};
constexpr KeyBinding kAlbumExtraKeys[] = {{KeySource::PathArgument, 2, 0}};

// Images: id 0, title 1, description 5, artist 9, gpsLatitude 13,
// gpsLongitude 14, gpsCountry 15 .. gpsGeodeticSystem 18, color 19,
// composition 20, preference 21 (handed over as text).
constexpr FieldBinding kImageFields[] = {
    FIELD(ImageUpdate, title, kText, 1, 1),
    FIELD(ImageUpdate, description, kText, 2, 5),
    FIELD(ImageUpdate, artist, kText, 3, 9),
    FIELD(ImageUpdate, gpsCountry, kText, 6, 15),
    FIELD(ImageUpdate, gpsState, kText, 7, 16),
    FIELD(ImageUpdate, gpsCity, kText, 8, 17),
    FIELD(ImageUpdate, gpsGeodeticSystem, kText, 9, 18),
    FIELD(ImageUpdate, preference, kText, 12, 21),
    FIELD(ImageUpdate, gpsLatitude, FieldType::Real, 4, 13),
    FIELD(ImageUpdate, gpsLongitude, FieldType::Real, 5, 14),
    FIELD(ImageUpdate, color, kInt32, 10, 19),
    FIELD(ImageUpdate, composition, kInt32, 11, 20),
};

// ImageExtraInfo: image_id 0, tag 1, writeStatus 6 ..
// lastPlaybackTimeDaylightSaving 8, playbackCount 9, userAnnotations 10,
// modificationDate 11.
constexpr FieldBinding kImageExtraFields[] = {
    FIELD(ImageExtraUpdate, tag, kText, 1, 1),
    FIELD(ImageExtraUpdate, writeStatus, kText, 2, 6),
    FIELD(ImageExtraUpdate, lastPlaybackTime, kText, 3, 7),
    FIELD(ImageExtraUpdate, lastPlaybackTimeDaylightSaving, kText, 4, 8),
    FIELD(ImageExtraUpdate, playbackCount, kInt32, 5, 9),
    FIELD(ImageExtraUpdate, modificationDate, kText, 7, 11),
    FIELD(ImageExtraUpdate, userAnnotations, kText, 6, 10),
};

// Faces: id 0, left 1 .. isMainFace 8, image_id 9. The key is the image id
// of the first face row, so every face of the image changes alike.
constexpr FieldType S = FieldType::Int16;
constexpr FieldBinding kFaceFields[] = {
    FIELD(FaceUpdate, left, S, 1, 1),       FIELD(FaceUpdate, top, S, 2, 2),
    FIELD(FaceUpdate, width, S, 3, 3),      FIELD(FaceUpdate, height, S, 4, 4),
    FIELD(FaceUpdate, angle, S, 5, 5),      FIELD(FaceUpdate, smileScore, S, 6, 6),
    FIELD(FaceUpdate, blinkScore, S, 7, 7), FIELD(FaceUpdate, isMainFace, S, 8, 8),
};
constexpr KeyBinding kFaceKeys[] = {{KeySource::FetchedColumn, 9, 9}};

#undef FIELD
#undef RECORD_KEY

}  // namespace

#define BINDINGS(function, fields, keys)                  \
  const RecordBindings &function() {                      \
    static constexpr RecordBindings kBindings{fields, keys}; \
    return kBindings;                                     \
  }

BINDINGS(videoUpdateBindings, kVideoFields, kFetchedIdAsParameter7)
BINDINGS(videoExtraUpdateBindings, kVideoExtraFields, kFetchedIdAsParameter13)
BINDINGS(audioUpdateBindings, kAudioFields, kFetchedIdAsParameter13)
BINDINGS(audioExtraUpdateBindings, kAudioExtraFields, kFetchedIdAsParameter7)
BINDINGS(genreRatingUpdateBindings, kGenreRatingFields, kGenreRatingKeys)
BINDINGS(albumTrackUpdateBindings, kAlbumTrackFields, kAlbumTrackKeys)
BINDINGS(albumUpdateBindings, kAlbumFields, kAlbumKeys)
BINDINGS(albumExtraUpdateBindings, kAlbumExtraFields, kAlbumExtraKeys)
BINDINGS(imageUpdateBindings, kImageFields, kFetchedIdAsParameter13)
BINDINGS(imageExtraUpdateBindings, kImageExtraFields, kFetchedIdAsParameter8)
BINDINGS(faceUpdateBindings, kFaceFields, kFaceKeys)

#undef BINDINGS

}  // namespace velquin
