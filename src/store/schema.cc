#include "store/schema.h"

namespace velquin {

// The foreign-key clauses are declarations only: enforcement is never
// switched on, so the three BEFORE INSERT triggers at the end are the only
// checks of a child row's parent.
const std::array<CreationText, kCreationTextCount> kCreationTexts = {{
    {"PRAGMA synchronous=OFF;", nullptr},
    {"CREATE TABLE Audios (id text PRIMARY KEY NOT NULL COLLATE NOCASE, title text, date text, "
     "description text, isrc text, playLength text, performer text, composer text, writer text, "
     "bpm text, fileOwner text, originalYear text, language text, mood integer, preference integer, "
     "nrAudioChannels text, bookmark text, lyrics text, bitrate integer);",
     nullptr},
    {"CREATE TABLE Albums (id text PRIMARY KEY NOT NULL COLLATE NOCASE, title text, artwork blob, "
     "date text, rating text, copyright text, artistName text, amg_id text, genres text);",
     nullptr},
    {"CREATE TABLE AlbumExtraInfo (album_id text PRIMARY KEY NOT NULL COLLATE NOCASE, tag text, "
     "FOREIGN KEY(album_id) REFERENCES Albums(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Audio_Album (album_id text COLLATE NOCASE, audio_id text COLLATE NOCASE, trackNo integer, "
     "FOREIGN KEY(audio_id) REFERENCES Audios(id) ON DELETE CASCADE ON UPDATE CASCADE, "
     "FOREIGN KEY(album_id) REFERENCES Albums(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE AudioExtraInfo (audio_id text PRIMARY KEY NOT NULL COLLATE NOCASE, tag text, "
     "fileName text, filePath text, fileSize text, fileMediaType text, writeStatus text, "
     "lastPlaybackTime text, lastPlaybackTimeDaylightSaving text, playbackCount integer, "
     "modificationDate text, "
     "FOREIGN KEY(audio_id) REFERENCES Audios(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Audio_Genres (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, genreSystem text, "
     "genres text, audio_id text, "
     "FOREIGN KEY(audio_id) REFERENCES Audios(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Audio_Ratings (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, ratingSystem text, "
     "ratingValue text, audio_id text, "
     "FOREIGN KEY(audio_id) REFERENCES Audios(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Images (id text PRIMARY KEY NOT NULL COLLATE NOCASE, title text, width integer, "
     "height integer, date text, description text, make text, model text, software text, artist text, "
     "copyright text, sceneResult integer, orientation integer, gpsLatitude real, gpsLongitude real, "
     "gpsCountry text, gpsState text, gpsCity text, gpsGeodeticSystem text, color integer, "
     "composition integer, preference integer, isoSpeedRatings integer, exposureTime real, fNumber real);",
     nullptr},
    {"CREATE TABLE ImageExtraInfo (image_id text PRIMARY KEY NOT NULL COLLATE NOCASE, tag text, "
     "fileName text, filePath text, fileSize text, fileMediaType text, writeStatus text, "
     "lastPlaybackTime text, lastPlaybackTimeDaylightSaving text, playbackCount integer, "
     "userAnnotations text, modificationDate text, "
     "FOREIGN KEY(image_id) REFERENCES Images(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Faces (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, left integer, top integer, "
     "width integer, height integer, angle integer, smileScore integer, blinkScore integer, "
     "isMainFace integer, image_id text COLLATE NOCASE, "
     "FOREIGN KEY(image_id) REFERENCES Images(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Videos (id text PRIMARY KEY NOT NULL COLLATE NOCASE, title text, date text, "
     "description text, playLength integer, bookmark text, width integer, height integer, vcodec text, "
     "acodec text, bitrate integer, preference integer, genre text, copyright text, "
     "nrAudioChannels text, creator text);",
     nullptr},
    {"CREATE TABLE VideoExtraInfo (video_id text PRIMARY KEY NOT NULL COLLATE NOCASE, casting text, "
     "director text, tag text, fileName text, filePath text, fileSize text, fileMediaType text, "
     "captions text, writeStatus text, lastPlaybackTime text, lastPlaybackTimeDaylightSaving text, "
     "playbackCount integer, gpsCountry text, gpsState text, gpsCity text, modificationDate text, "
     "FOREIGN KEY(video_id) REFERENCES Videos(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Chapters (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, video_id text COLLATE NOCASE, "
     "name text, keyFrameUri text, mediaPositionType integer, startPoint integer, duration integer, "
     "FOREIGN KEY(video_id) REFERENCES Videos(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Summaries (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, video_id text COLLATE NOCASE, "
     "name text, keyFrameUri text, mediaDurationType integer, startPoint integer, duration integer, "
     "FOREIGN KEY(video_id) REFERENCES Videos(id) ON DELETE CASCADE ON UPDATE CASCADE);",
     nullptr},
    {"CREATE TABLE Thumbnails (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, content_id text NOT NULL, "
     "width integer NOT NULL, height integer NOT NULL, resolution text, fileSize text, filePath text);",
     nullptr},
    {"CREATE TABLE Texts (id text PRIMARY KEY NOT NULL COLLATE NOCASE, fileName text, filePath text, "
     "fileSize text, fileMediaType text, modificationDate text);",
     nullptr},
    {"CREATE INDEX Index01_AudioExtraInfo ON AudioExtraInfo (filePath, fileSize);", nullptr},
    {"CREATE INDEX Index03_ImageExtraInfo ON ImageExtraInfo (filePath, fileSize);", nullptr},
    {"CREATE INDEX Index02_VideoExtraInfo ON VideoExtraInfo (filePath, fileSize);", nullptr},
    {"CREATE INDEX Index02_TextExtraInfo ON Texts (filePath, fileSize);", nullptr},
    {"CREATE INDEX Index04_Thumbnails ON Thumbnails (content_id, filePath);", "THUMBNAILS_INDEX"},
    {"CREATE INDEX Index05_Audio_Album ON Audio_Album (audio_id);", "AUDIO_ALBUM_INDEX"},
    {"CREATE INDEX Index06_Audio_Genres ON Audio_Genres (audio_id);", "AUDIO_GENRES_INDEX"},
    {"CREATE INDEX Index07_Audio_Ratings ON Audio_Ratings (audio_id);", "AUDIO_RATINGS_INDEX"},
    {"CREATE INDEX Index08_Video_Chapters ON Chapters (video_id);", "VIDEO_CHAPTER_INDEX"},
    {"CREATE INDEX Index09_Video_Summaries ON Summaries (video_id);", "VIDEO_SUMMARY_INDEX"},
    {"CREATE INDEX Index10_Image_Faces ON Faces (image_id);", "IMAGE_FACE_INDEX"},
    {"CREATE TRIGGER AudioExtraInfo_bi_fk_Audios BEFORE INSERT ON AudioExtraInfo BEGIN SELECT CASE "
     "WHEN (SELECT 1 FROM Audios WHERE Audios.id = NEW.audio_id) IS NULL THEN RAISE(ABORT, "
     "'INSERT statement conflicted with COLUMN REFERENCE constraint [AudioExtraInfo -> Audios].') END; END;",
     "TABLE_OPTIMIZATION_1"},
    {"CREATE TRIGGER Faces_bi_fk_Images BEFORE INSERT ON Faces BEGIN SELECT CASE "
     "WHEN (SELECT 1 FROM Images WHERE Images.id = NEW.image_id) IS NULL THEN RAISE(ABORT, "
     "'INSERT statement conflicted with COLUMN REFERENCE constraint [Faces -> Images].') END; END;",
     "TABLE_IMAGE_OPTIMIZATION"},
    {"CREATE TRIGGER Chapters_bi_fk_Videos BEFORE INSERT ON Chapters BEGIN SELECT CASE "
     "WHEN (SELECT 1 FROM Videos WHERE Videos.id = NEW.video_id) IS NULL THEN RAISE(ABORT, "
     "'INSERT statement conflicted with COLUMN REFERENCE constraint [Chapters -> Videos].') END; END;",
     "TABLE_VIDEO_OPTIMIZATION"},
}};

}  // namespace velquin
