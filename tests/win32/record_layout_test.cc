// The public records as a 32-bit Windows host lays them out: pointers of 32
// bits, and every field of the update records at the offset that the widths
// of the fields before it give (texts, integers and unread fields 4 bytes,
// reals 8, face values 2). A host written against that layout hands the
// framework records it reads field by field, so any shift is a wrong column.
#include <gtest/gtest.h>

#include <cstddef>

#include "velquin.h"

namespace {

static_assert(sizeof(void *) == 4, "the Windows target is 32-bit");
static_assert(sizeof(CommandArguments) == 4 && sizeof(ResultTable) == 4);

static_assert(offsetof(SupportedMediaTypes, listCount) == 0);
static_assert(offsetof(SupportedMediaTypes, audioList) == 4);
static_assert(offsetof(SupportedMediaTypes, videoList) == 8);
static_assert(offsetof(SupportedMediaTypes, imageList) == 12);
static_assert(offsetof(SupportedMediaTypes, textList) == 16);

static_assert(offsetof(VideoUpdate, title) == 4);
static_assert(offsetof(VideoUpdate, description) == 12);
static_assert(offsetof(VideoUpdate, bookmark) == 20);
static_assert(offsetof(VideoUpdate, preference) == 44);  // after five unread fields
static_assert(offsetof(VideoUpdate, genre) == 48);
static_assert(offsetof(VideoUpdate, creator) == 64);     // after three unread fields

static_assert(offsetof(VideoExtraUpdate, director) == 4);
static_assert(offsetof(VideoExtraUpdate, casting) == 8);
static_assert(offsetof(VideoExtraUpdate, tag) == 12);
static_assert(offsetof(VideoExtraUpdate, captions) == 28);
static_assert(offsetof(VideoExtraUpdate, playbackCount) == 36);
static_assert(offsetof(VideoExtraUpdate, writeStatus) == 40);
static_assert(offsetof(VideoExtraUpdate, lastPlaybackTime) == 44);
static_assert(offsetof(VideoExtraUpdate, lastPlaybackTimeDaylightSaving) == 48);
static_assert(offsetof(VideoExtraUpdate, gpsCountry) == 52);
static_assert(offsetof(VideoExtraUpdate, gpsState) == 56);
static_assert(offsetof(VideoExtraUpdate, gpsCity) == 60);
static_assert(offsetof(VideoExtraUpdate, modificationDate) == 64);

static_assert(offsetof(AudioUpdate, title) == 4);
static_assert(offsetof(AudioUpdate, description) == 20);
static_assert(offsetof(AudioUpdate, performer) == 32);
static_assert(offsetof(AudioUpdate, composer) == 36);
static_assert(offsetof(AudioUpdate, writer) == 40);
static_assert(offsetof(AudioUpdate, mood) == 48);
static_assert(offsetof(AudioUpdate, preference) == 52);
static_assert(offsetof(AudioUpdate, fileOwner) == 60);
static_assert(offsetof(AudioUpdate, originalYear) == 64);
static_assert(offsetof(AudioUpdate, language) == 68);
static_assert(offsetof(AudioUpdate, bookmark) == 76);
static_assert(offsetof(AudioUpdate, lyrics) == 80);

// The audio and image extra records share their first ten fields.
static_assert(offsetof(AudioExtraUpdate, tag) == 4);
static_assert(offsetof(AudioExtraUpdate, writeStatus) == 20);
static_assert(offsetof(AudioExtraUpdate, lastPlaybackTime) == 24);
static_assert(offsetof(AudioExtraUpdate, lastPlaybackTimeDaylightSaving) == 28);
static_assert(offsetof(AudioExtraUpdate, playbackCount) == 36);
static_assert(offsetof(AudioExtraUpdate, modificationDate) == 40);
static_assert(offsetof(ImageExtraUpdate, tag) == offsetof(AudioExtraUpdate, tag));
static_assert(offsetof(ImageExtraUpdate, writeStatus) == offsetof(AudioExtraUpdate, writeStatus));
static_assert(offsetof(ImageExtraUpdate, playbackCount) == offsetof(AudioExtraUpdate, playbackCount));
static_assert(offsetof(ImageExtraUpdate, modificationDate) == 40);
static_assert(offsetof(ImageExtraUpdate, userAnnotations) == 44);

static_assert(offsetof(GenreRatingUpdate, system) == 0);
static_assert(offsetof(GenreRatingUpdate, value) == 4);
static_assert(offsetof(GenreRatingUpdate, audio_id) == 8);

static_assert(offsetof(AlbumTrackUpdate, trackNo) == 0);
static_assert(offsetof(AlbumTrackUpdate, album_id) == 4);
static_assert(offsetof(AlbumTrackUpdate, audio_id) == 8);

static_assert(offsetof(AlbumUpdate, title) == 4);
static_assert(offsetof(AlbumUpdate, artwork) == 12);
static_assert(offsetof(AlbumUpdate, rating) == 20);
static_assert(offsetof(AlbumUpdate, artistName) == 28);

static_assert(offsetof(AlbumExtraUpdate, tag) == 4);

static_assert(offsetof(ImageUpdate, title) == 4);
static_assert(offsetof(ImageUpdate, description) == 12);
static_assert(offsetof(ImageUpdate, artist) == 36);
static_assert(offsetof(ImageUpdate, gpsCountry) == 44);
static_assert(offsetof(ImageUpdate, gpsState) == 48);
static_assert(offsetof(ImageUpdate, gpsCity) == 52);
static_assert(offsetof(ImageUpdate, gpsGeodeticSystem) == 64);
static_assert(offsetof(ImageUpdate, preference) == 68);
// The reals fall on 8-byte boundaries by the widths alone, so the Windows
// alignment of double (8, unlike 4 on 32-bit Linux) adds no padding before them.
static_assert(offsetof(ImageUpdate, gpsLatitude) == 72);
static_assert(offsetof(ImageUpdate, gpsLongitude) == 80);
static_assert(offsetof(ImageUpdate, color) == 92);
static_assert(offsetof(ImageUpdate, composition) == 96);

static_assert(offsetof(FaceUpdate, left) == 0);
static_assert(offsetof(FaceUpdate, top) == 2);
static_assert(offsetof(FaceUpdate, width) == 4);
static_assert(offsetof(FaceUpdate, height) == 6);
static_assert(offsetof(FaceUpdate, angle) == 8);
static_assert(offsetof(FaceUpdate, smileScore) == 10);
static_assert(offsetof(FaceUpdate, blinkScore) == 12);
static_assert(offsetof(FaceUpdate, isMainFace) == 14);
static_assert(sizeof(FaceUpdate) == 16);

}  // namespace
