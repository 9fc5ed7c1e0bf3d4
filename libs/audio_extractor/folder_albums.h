// Albums at level 2 of the contract: one folder's album. Tracks are one
// album when they share the album title and album artist (or, without an
// album-artist tag, only the folder) and lie in one folder or its disc
// sub-folders ("CD1", "Disc 2", "Disk 1 - Bonus"), and their years (where
// both have one) agree; a MusicBrainz album id, where tagged, decides alone.
// So the same title and artist in two folders, or of two years, are two
// albums, and a compilation without album artist in one folder is one.
//
// The framework tells the extractor the host's level through the optional
// AudioExtractorSetContractLevel; at level 1 albums are grouped as the
// original contract did (album_rows.h).
#ifndef VELQUIN_AUDIO_EXTRACTOR_FOLDER_ALBUMS_H
#define VELQUIN_AUDIO_EXTRACTOR_FOLDER_ALBUMS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "audio_extractor/album_rows.h"

namespace velquin::audio {

// The host's contract level as the framework told it; 1 after every
// InitAudioExtractor. Any thread.
void setContractLevel(int32_t level);
bool albumsByFolder();

// "CD1", "cd 2", "Disc 02", "Disk-3", "Disc 1 - Live": a folder that holds
// one disc of the album in the folder above it.
bool isDiscFolderName(std::string_view name);

// The folder whose album the track belongs to, with its trailing separator:
// the track's directory, or the one above it when that is a disc folder.
// Empty for a path without a directory.
std::string albumFolderOf(std::string_view trackPath);

// The stored album that the track joins by the rules above, created when
// none matches; false when SQLite failed. `metadata.album` must be set.
bool findOrCreateFolderAlbum(StatementCache &statements, const AudioMetadata &metadata, const char *trackPath,
                             AlbumRef &album);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_FOLDER_ALBUMS_H
