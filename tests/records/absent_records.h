// One update record of each type with every field absent, and the fields
// the update never reads filled with a pattern.
#ifndef VELQUIN_TESTS_RECORDS_ABSENT_RECORDS_H
#define VELQUIN_TESTS_RECORDS_ABSENT_RECORDS_H

#include <cstring>

#include "velquin.h"

namespace velquin::testing {

// Holds one instance of each record type, so a test can set a single field and hand the address of
// that member to VelquinUpdate. absentRecords returns the set by value: take the address from the
// caller's copy, and keep that copy alive until the update returns.
struct Records {
  VideoUpdate video;
  VideoExtraUpdate videoExtra;
  AudioUpdate audio;
  AudioExtraUpdate audioExtra;
  GenreRatingUpdate genre;
  AlbumTrackUpdate track;
  AlbumUpdate album;
  AlbumExtraUpdate albumExtra;
  ImageUpdate image;
  ImageExtraUpdate imageExtra;
  FaceUpdate face;
};

inline Records absentRecords() {
  Records r;
  // This must come before the assignments, which it would otherwise overwrite. A four-byte integer
  // left alone then reads 0x5A5A5A5A, which matches none of the absent markers set below.
  std::memset(&r, 0x5A, sizeof r);  // what the host left in the unread fields
  r.video.title = r.video.description = r.video.bookmark = r.video.genre = r.video.creator = nullptr;
  // Zero cannot mark an absent number here, because the field tests store a preference of 0.
  r.video.preference = -1;

  VideoExtraUpdate &ve = r.videoExtra;
  ve.director = ve.casting = ve.tag = ve.captions = ve.writeStatus = ve.lastPlaybackTime = nullptr;
  ve.lastPlaybackTimeDaylightSaving = ve.gpsCountry = ve.gpsState = ve.gpsCity = ve.modificationDate = nullptr;
  ve.playbackCount = -1;

  AudioUpdate &a = r.audio;
  a.title = a.description = a.performer = a.composer = a.writer = a.fileOwner = nullptr;
  a.originalYear = a.language = a.bookmark = a.lyrics = nullptr;
  a.mood = a.preference = -1;

  AudioExtraUpdate &ae = r.audioExtra;
  ae.tag = ae.writeStatus = ae.lastPlaybackTime = ae.lastPlaybackTimeDaylightSaving = ae.modificationDate = nullptr;
  ae.playbackCount = -1;

  r.genre = GenreRatingUpdate{nullptr, nullptr, nullptr};
  // The track number is absent at 0 and not at -1, which the list tests store as a value.
  r.track = AlbumTrackUpdate{0, nullptr, nullptr};
  r.album.title = r.album.artwork = r.album.rating = r.album.artistName = nullptr;
  r.albumExtra.tag = nullptr;

  ImageUpdate &i = r.image;
  i.title = i.description = i.artist = i.gpsCountry = i.gpsState = i.gpsCity = nullptr;
  // The image preference is a text pointer, so null marks it absent, unlike the numeric
  // preferences of video and audio.
  i.gpsGeodeticSystem = i.preference = nullptr;
  i.gpsLatitude = i.gpsLongitude = -1.0;
  i.color = i.composition = -1;

  ImageExtraUpdate &ie = r.imageExtra;
  ie.tag = ie.writeStatus = ie.lastPlaybackTime = ie.lastPlaybackTimeDaylightSaving = nullptr;
  ie.modificationDate = ie.userAnnotations = nullptr;
  ie.playbackCount = -1;

  // Zero is the absent marker for a face, so setting a field to 0 is the same as leaving it out.
  r.face = FaceUpdate{0, 0, 0, 0, 0, 0, 0, 0};
  return r;
}

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_RECORDS_ABSENT_RECORDS_H
