/*
 * velquin.h - the public interface of the Velquin media-metadata framework.
 *
 * A host application that manages a library of media files loads libvelquin
 * into its own process. The framework keeps one SQLite database of metadata
 * (audio tracks and albums, videos, images, text documents), imports files
 * through sibling extractor libraries, analyses them on background threads
 * and tells the host through a callback when an analysis result is stored.
 *
 * Every path and text exchanged through this header is zero-terminated UTF-8.
 *
 * Threads: the host makes one call into the framework at a time. The export
 * layer takes no lock, so calls must never overlap, whichever host threads
 * make them (command 21 alone may overlap a running command 20). The callback runs on the framework's own threads (see
 * NotifyCallback), the sweep's events on the thread that called the sweep,
 * and must not call VelquinTerminate or VelquinAPI(11).
 *
 * Ownership: the host owns its CommandArguments, its update records and
 * every ResultTable or SupportedMediaTypes record handed to it. The
 * framework reads the host's data only during the call.
 */
#ifndef VELQUIN_H
#define VELQUIN_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(VELQUIN_BUILDING_LIBRARY)
#    define VELQUIN_EXPORT __declspec(dllexport)
#  else
#    define VELQUIN_EXPORT __declspec(dllimport)
#  endif
#elif defined(VELQUIN_BUILDING_LIBRARY)
#  define VELQUIN_EXPORT __attribute__((visibility("default")))
#else
#  define VELQUIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite3 sqlite3;

/* ------------------------------------------------------------------------ */
/* Result codes                                                              */
/* ------------------------------------------------------------------------ */

/* Signed 32-bit result of every export except GetSupportedMediaTypes and
 * VelquinGetDBInst. 0 is success. */
typedef int32_t ResultCode;

#define VELQUIN_OK               0  /* done */
#define VELQUIN_NO_TARGET        1  /* update selector the kind lacks; delete without a path */
#define VELQUIN_NOT_INITIALISED  2  /* also: commands without a result of their own (1, 6, 8, 10) and unknown codes */
#define VELQUIN_NO_ROW          10  /* the query matched no row; the host gets no table */
#define VELQUIN_MISSING_ARGUMENT 11 /* null path, SQL text or out-pointer; or memory is short */
#define VELQUIN_NOT_SUPPORTED   12  /* extension in no list, kind or selector without read/update, nothing to import */
#define VELQUIN_NOT_STORED      13  /* the update found no stored row for its key */
#define VELQUIN_DB_FAILURE      15  /* a SQLite call failed, or a read selector has no table for the kind */
#define VELQUIN_CONFIG_FAILURE  18  /* the configuration file cannot be opened, has no THUMBNAIL_PATH= line, names the root there, or another library's thumbnail directory */
#define VELQUIN_UNCHANGED       19  /* import: already imported and unchanged; no extractor called */
#define VELQUIN_IMPORTED_PARTLY 20  /* import: the extractor's own "imported with a shortfall" value */
/* Velquin's own extractors answer VELQUIN_IMPORTED_PARTLY, at both levels,
 * also when a thumbnail or a chapter's key frame could not be written (a
 * full or read-only thumbnail directory), and when a tag value was longer
 * than 64 KiB of UTF-8: every text they store is cut to at most 65,536
 * bytes, at the last whole character. A file that declares more than 4,096
 * metadata entries (Matroska tags and chapters, a FLAC file's Vorbis
 * comments, the frames of ID3v2 tags at its start) is not read by FFmpeg,
 * whose cost for them grows with the square of their count: the video
 * extractor answers VELQUIN_NOT_READABLE for it, and the mood analyser
 * leaves it without a mood. */
#define VELQUIN_NOT_READABLE    21  /* import: the extractor could not open or read the chosen file (gone, no regular file, unreadable); nothing stored */

/* Crash quarantine. Before a sibling library parses a file (commands 0 and
 * 9) or analyses one (the workers), the framework records the file in a
 * small journal beside the database, "<DB_PATH>.inflight", and clears the
 * record when the call returns. When the process ends inside the call (a
 * crash, but also a kill, an abort or an _exit; a plain exit() clears the
 * records first), the next VelquinInit finds the record. A death leaves the
 * same records whether a parser crashed or the process was killed from
 * outside (kill -9, an out-of-memory kill, a power cut), so a file is
 * quarantined only when it is the likely cause:
 * - a file that was in flight alone (command 0's or 9's parse, or one
 *   worker's analysis, with no other call of a sibling in flight) is
 *   quarantined at once;
 * - files that were in flight together (the reads of a batch's extraction
 *   threads, also the last one of them still in flight; a parse beside an
 *   analysis) are suspects, not quarantined: the next run parses (or
 *   analyses) each of them on its own, a batch with no extraction thread
 *   reading meanwhile, and one whose call returns is a suspect no more;
 * - a suspect in flight at a second death is quarantined;
 * - a death while no parse or analysis was in flight (a kill between
 *   files) quarantines nothing.
 * A quarantined file joins the quarantine list "<DB_PATH>.quarantine" (a
 * file of its own, no table of the database; the suspects are kept there
 * too) with its size and modification time at that moment. This holds at
 * both contract levels.
 * - A file quarantined by a crash in an extractor answers 22 to commands 0
 *   and 9 without the extractor being called (the import's transaction ends
 *   as after any other answer).
 * - A file quarantined by a crash in an analyser is not analysed again: the
 *   worker passes it over and sends event 32, as after an analyser's failure.
 * A file leaves the list when its size or modification time changes (the
 * next import or analysis tries it again), or through command 12 (which
 * lets suspects go too). Read selector 80 hands the quarantined files (no
 * suspects) to the host. Several processes (up to 16 at a
 * time) may share one database: each keeps its own records in the journal,
 * and the list is read again before every change to it. A record costs one
 * positioned write before the call and one after (no sync: about a
 * microsecond); a path longer than 4096 bytes is not recorded. */
#define VELQUIN_QUARANTINED     22  /* import: the file crashed a parser before; not parsed */

/* Any other value from commands 0 and 9 is an extractor's failure value,
 * handed on unchanged; update selector 41 answers SQLite's step result
 * (101 when the statement ran to completion). */

/* Answers of the sibling extractors for hostile files (commands 0 and 9).
 * Nothing of the file is stored for either; the host may retry the file once
 * it has changed.
 * VELQUIN_REFUSED_STRUCTURE: the file's structure nests deeper than any real
 *   file does (MP4 atoms, ID3v2 chapter frames inside chapter frames, ...) or
 *   declares sizes or counts that cannot be (an ASF header whose attribute
 *   objects declare more, or longer, attributes than they hold), or holds
 *   more objects or attributes than any real file; it is refused before any
 *   parser recurses into it or allocates for it, so it can exhaust neither
 *   the host thread's stack nor the host's memory.
 * VELQUIN_TIMED_OUT: reading the file took longer than the extractor's time
 *   budget (documented in each extractor's header; a few seconds), for
 *   example a gigabyte of zeros named ".mp3" that a tag reader would search
 *   for minutes. The call returns within the budget. */
#define VELQUIN_REFUSED_STRUCTURE 23
#define VELQUIN_TIMED_OUT         24

/* ------------------------------------------------------------------------ */
/* Kinds, selectors, commands, events                                        */
/* ------------------------------------------------------------------------ */

typedef int32_t MediaKind;      /* 0 unsupported, 1 audio, 2 video, 4 image, 5 album, 6 text; 7 whole library (deletion) */
typedef int32_t ReadSelector;   /* 1, 11, 20, 30, 40, 50, 60, 70; 80 the quarantine list */
typedef int32_t UpdateSelector; /* 2, 12, 21, 31, 41, 51, 61, 71 */

#define VELQUIN_KIND_UNSUPPORTED 0
#define VELQUIN_KIND_AUDIO       1
#define VELQUIN_KIND_VIDEO       2
#define VELQUIN_KIND_IMAGE       4
#define VELQUIN_KIND_ALBUM       5
#define VELQUIN_KIND_TEXT        6

/* Read selectors. What each reads depends on the kind of the path:
 *            audio / album          video         image        text
 *   1        Audios                 Videos        Images       Texts
 *   11       AudioExtraInfo         VideoExtraInfo ImageExtraInfo -
 *   20       Audio_Genres           Chapters      Faces        -
 *   30       Audio_Ratings          Summaries     Thumbnails   -
 *   40       Audio_Album            Thumbnails    -            -
 *   50       Albums (by album id)   -             -            -
 *   60       AlbumExtraInfo (by album id)
 *   70       Audio_Genres (by audio id)
 * Each update selector is the read selector of the same table plus one. */
#define VELQUIN_READ_MAIN          1
#define VELQUIN_READ_EXTRA        11
#define VELQUIN_READ_LIST_A       20
#define VELQUIN_READ_LIST_B       30
#define VELQUIN_READ_LIST_C       40
#define VELQUIN_READ_ALBUM        50
#define VELQUIN_READ_ALBUM_EXTRA  60
#define VELQUIN_READ_GENRES_BY_ID 70

/* Read selector 80, whatever the path's extension: the crash quarantine list
 * (see VELQUIN_QUARANTINED) with the columns "filePath", "fileSize" (decimal
 * bytes) and "modificationDate" (UTC "%Y-%m-%d %H:%M:%S"), the facts recorded
 * when each file was quarantined, in byte order of the paths. The path ""
 * lists every quarantined file, any other path only that one. Answers 0 with
 * a table that the host releases with sqlite3_free_table(); 10 when no file
 * matches (table null, counts 0); 11 for a null path or out-pointer. */
#define VELQUIN_READ_QUARANTINE   80

#define VELQUIN_UPDATE_MAIN          2
#define VELQUIN_UPDATE_EXTRA        12
#define VELQUIN_UPDATE_LIST_A       21
#define VELQUIN_UPDATE_LIST_B       31
#define VELQUIN_UPDATE_TRACK_NO     41
#define VELQUIN_UPDATE_ALBUM        51
#define VELQUIN_UPDATE_ALBUM_EXTRA  61
#define VELQUIN_UPDATE_GENRES_BY_ID 71

/* Command codes of VelquinAPI. */
#define VELQUIN_CMD_IMPORT             0  /* import one file, committed at once */
#define VELQUIN_CMD_COMMIT             1  /* commit the main connection; answers 2 */
#define VELQUIN_CMD_DELETE             4  /* delete one file's or one album's metadata */
#define VELQUIN_CMD_SWEEP              5  /* delete the entries of vanished files (see below) */
#define VELQUIN_CMD_WAKE_WRITER        6  /* let the result writer make a pass at once; answers 2 */
#define VELQUIN_CMD_CLEAR              7  /* clear the whole library; the writer stays suspended until 8 */
#define VELQUIN_CMD_CLEAR_DONE         8  /* let the writer work again; answers 2 */
#define VELQUIN_CMD_IMPORT_IN_TRANSACTION 9 /* import inside the host's transaction */
#define VELQUIN_CMD_COMMIT_TRANSACTION 10 /* commit the host's transaction, wake all threads; answers 2 */
#define VELQUIN_CMD_TERMINATE          11 /* terminate; answers 0 */

/* Contract levels (command 25). A host written against the original
 * contract, and the sibling libraries it loads, get exactly the original
 * behaviour: that is level 1, every host's level after VelquinInit. What
 * would change an existing command, result, event or table happens only
 * for a host that asks for level 2, once, after VelquinInit:
 *     CommandArguments level[1] = { (void *)(intptr_t)VELQUIN_CONTRACT_EXTENDED };
 *     VelquinAPI(VELQUIN_CMD_SET_CONTRACT_LEVEL, level);
 * Slot 0 of the vector holds the level. Answers 0; 11 for a null vector; 1
 * for a value other than 1 or 2, or for 1 once level 2 is set (the level
 * only rises; nothing changes). The level lasts until VelquinTerminate (or
 * command 11); every VelquinInit starts at level 1, and start-up itself
 * (the configuration file, the database) is the same at both levels.
 *
 * The commands that are themselves additions to the original contract (12,
 * 14 to 25, 34) work the same at both levels, since only a host that knows them
 * sends them, and what such a command exists to produce it produces at both
 * (command 14's and 15's events 8 and 16, the batch's event 128). The
 * sibling entry points of the original contract receive the host's
 * argument vector exactly as the host passed it, at both levels.
 *
 * Behaviour                          Level 1                  Level 2
 * ---------------------------------  -----------------------  ----------------------
 * events 8 and 16 during command 5   not sent                 sent, as for command 14
 * event 32, an analysis without a    not sent (the file just  sent on the worker's
 *   result                             gets no event)           thread
 * event 64, a wait for a lock        not sent (the wait is    sent once a wait has
 *                                      the same)                lasted a second
 * chapter sidecars with              beside the videos        in that folder, under
 *   CHAPTER_SIDECAR_DIR= set           ("<video>.mta")        the video's path
 * the album an audio track joins     the stored album of its  one folder's album:
 *   (Albums, Audio_Album)              title and album artist   the same title and
 *                                      (without album artist:   album artist (without
 *                                      the one of its title     album artist, any) in
 *                                      with a track in its own  the same folder or its
 *                                      folder, else the one of  disc folders ("CD1",
 *                                      its title and            "Disc 2", "Disk 1 -
 *                                      performer), wherever it  Bonus") and, where
 *                                      lies                     both have one, the
 *                                                               same year; a tagged
 *                                                               MusicBrainz album id
 *                                                               decides alone, kept
 *                                                               in AlbumExtraInfo.tag
 *                                                               as "musicbrainz-album:"
 *                                                               and the id
 *   (the framework tells the level to an audio extractor that exports
 *   AudioExtractorSetContractLevel; one without it keeps its own grouping)
 * change detection of a stored file  the whole-second time     size, modification and
 *   (commands 0, 9, 20)                text and the size        change time at full
 *                                                               resolution, inode and
 *                                                               device, as noted at its
 *                                                               import (the whole-second
 *                                                               text for an entry never
 *                                                               noted, which is noted then)
 * a stored file told unchanged by   its whole-second time    its noted facts, as above;
 *   command 22 (answer 19)             text and size agree      an entry never noted
 *                                                               answers 0 (its import
 *                                                               notes it)
 * a changed file at import           its entry is deleted and  read again into its entry:
 *   (commands 0, 9, 20)                made anew (a new id;      the id, the album link
 *                                      ratings, play count and   where the album is the
 *                                      edits are lost)           same, ratings, play count,
 *                                                               preference and every
 *                                                               library-only edit of a
 *                                                               field the file did not
 *                                                               change stay; what the
 *                                                               file's tags changed, and
 *                                                               the lists (genres,
 *                                                               chapters, thumbnails,
 *                                                               faces), are the file's;
 *                                                               the writer's queued results
 *                                                               for the old content are
 *                                                               dropped and the file is
 *                                                               analysed again. A failed
 *                                                               re-read keeps the entry
 *                                                               as it was
 * a stored file that moved           its old entry is swept    its entry follows it (event
 *   (commands 0, 9, 20 and 5)          and a new one made        256) when a new file is the
 *                                                               same inode and device, or
 *                                                               the same size and content
 *                                                               fingerprint, and the stored
 *                                                               file has vanished; the
 *                                                               sweep looks for it below
 *                                                               the parent of its nearest
 *                                                               existing folder. A copy
 *                                                               (both there) is two entries
 * a stored video or image without    unchanged (19), as       imported again as a
 *   its thumbnail file (no row, or     stored                   changed file is (the
 *   the file gone)                                              directory was full, or
 *                                                               the file removed)
 * analysis threads                   one worker a kind, files a pool a kind (see
 *                                      in queue order, one at   ANALYSIS_THREADS=) for
 *                                      a time                   analysers that allow it
 * extension lists: classification,   the original four lists, every format the
 *   GetSupportedMediaTypes             searched as runs of      siblings read (see
 *                                      characters (.opus: 12)   "Formats" below),
 *                                                               whole entries only
 * Faces rows of a detected face      written at import        deferred by default: the
 *   (see "Faces" below)                ("FACE_DETECTION=off"    result writer adds them
 *                                      stops detection)         before event 4 * a text document's title and       not read (the Texts      read from HTML, EPUB,
 *   author (commands 0, 9, 20)         row as before)           OpenDocument and e-mail
 *                                                               files into the file
 *                                                               state's DocumentFacts
 *                                                               (see "The framework's
 *                                                               file state"); an EPUB or
 *                                                               OpenDocument zip that is
 *                                                               damaged or past the
 *                                                               readers' bounds answers
 *                                                               20, its row stored
 */
#define VELQUIN_CMD_SET_CONTRACT_LEVEL 25
#define VELQUIN_CONTRACT_ORIGINAL      1 /* the default: the original contract exactly */
#define VELQUIN_CONTRACT_EXTENDED      2 /* the extensions documented in this header */

/* Transactions, failed commits and a library shared by two processes.
 *
 * Every write transaction of the framework (command 0's import, command 9's
 * batch, an update, a deletion (command 4) or a clear (command 7) outside
 * the host's batch, the result writer's batch) begins with
 * "BEGIN IMMEDIATE;": it takes the database's write lock at once. When
 * another process holds that lock (its own import batch, say), a foreground
 * transaction waits for it, up to 60 s by default (command 19 changes
 * this), and the callback gets event 64 once the wait has lasted a second.
 * The result writer does not wait: its results stay queued for its next
 * pass. Other statements wait up to 5 s for another connection's lock.
 *
 * Command 0 answers 15 when its transaction could not begin (nothing was
 * imported: the lock stayed taken, or the database is read-only), when
 * SQLite rolled it back under the extractor (a full disk, an I/O error), or
 * when its COMMIT failed. Nothing of the file is stored then, whatever the
 * extractor said: import the file again later.
 *
 * Command 9: once the host's transaction is lost (it could not begin, or
 * SQLite rolled it back after an error inside one file's import, which
 * takes every file of the batch before it along), every further import of
 * the batch answers 15 without calling an extractor, until command 10. The
 * framework never goes on with the batch in autocommit mode. Command 10
 * then answers 15 instead of 2, as it does when its COMMIT fails: nothing
 * of the batch is stored, also for the files that answered 0, and the host
 * imports the whole batch again (files stored before are answered 19). A
 * transaction that somebody committed in the middle of the batch (an
 * update, the host's own "COMMIT;" through VelquinExeQuery) is not a loss:
 * the batch goes on in a new transaction and command 10 answers 2.
 *
 * Commands 4 and 7 are all or nothing: outside the host's transaction each
 * runs in one transaction of its own, so that a crash or a failed write in
 * the middle never leaves an entry half deleted. When its transaction could
 * not begin, SQLite rolled it back, a statement failed for want of room or
 * through an I/O error, or its COMMIT failed, it answers 15 and nothing of
 * it is deleted, nor any file it names: the thumbnail, key-frame and
 * artwork files go only once the rows that name them are committed gone
 * (the sweep's chunks keep to the same order). Inside the host's
 * transaction the deletion is part of it, and its statements stop,
 * answering 15, once that transaction is lost; there its files go as soon
 * as its statements have run, before the host commits.
 *
 * Command 1 answers 15 instead of 2 when it found a transaction open and
 * could not commit it. A transaction whose COMMIT failed is rolled back,
 * so that it never lingers half-done on the connection. */

/* Command 12 lifts the crash quarantine (see VELQUIN_QUARANTINED) of the
 * vector's paths, compared as exact text; a vector with a count of 0 lifts
 * every quarantined file. Null paths in the vector are passed over. Answers
 * 0 when at least one of the paths was quarantined (each such path is
 * parsed and analysed again from now on); 10 when none was; 11 for a null
 * vector. Host's thread; the list file is rewritten at once. Code 13 is
 * reserved for the quarantine too and answers 2 for now. */
#define VELQUIN_CMD_LIFT_QUARANTINE    12

/* The framework's file state. Beside the database file the framework keeps
 * a SQLite file of its own, "<DB_PATH>.velquin-state", with what it noted of
 * each file it imported (commands 0, 9 and 20): the file's size, its
 * modification and change times at full resolution, its inode and device, a
 * fingerprint of its content (a hash of its first and last 64 KiB and its
 * size) and the volume it lies on (the mount point, file system type and
 * source of /proc/self/mountinfo; on Windows the root of its drive or
 * share). None of it is in the sixteen tables, which stay as they are.
 * The file is attached to the main connection as the schema
 * "velquin_state" (so a host's VelquinExeQuery sees the name; a host should
 * leave it alone), and is written in the same transactions as the rows it
 * describes: a rolled-back import or batch leaves neither, and two processes
 * sharing the library lock both files alike. A row counts only while the
 * entry it was noted for is stored at its path under the same id, so rows
 * the host's own SQL made stale are passed over, never believed. A missing
 * state file is made again at the next start; a damaged one is moved aside
 * ("<state>.damaged") and made again; when none can be made (a read-only
 * folder) the framework runs without it: the sweep then judges by the
 * volume of each file's nearest existing folder, and change detection is
 * the whole-second comparison. The file may be deleted while no framework
 * runs on the library; what it held is noted again as files are imported.
 *
 * At level 2 the text extractor also keeps there, in the table
 * "velquin_state.DocumentFacts" (mediaId TEXT PRIMARY KEY, title TEXT,
 * author TEXT), what a document names itself, one row per Texts id that
 * has either: an HTML page's <title> and <meta name="author"> (else its
 * Dublin Core creator), read from its first 256 KiB in the charset it
 * declares (UTF-8 when none); an EPUB's package dc:title and first
 * dc:creator; an OpenDocument file's dc:title and meta:initial-creator (else
 * dc:creator); an e-mail's Subject and From, from its first 64 KiB, with
 * RFC 2047 encoded words decoded. Texts are UTF-8, white space made single
 * spaces. Of a zip at most 4096 entries are looked at and only entries of at
 * most 1 MiB inflated (never past 1 MiB, whatever they declare), within the
 * import's 10 s. The rows are written in the import's transaction and go
 * with their entry (commands 4, 5, 7, 14); a re-read in place gives the
 * entry the new document's facts, and a move keeps them. Read them by
 * joining on Texts.id; a row whose id no Texts row has is stale. */

/* The sweep (commands 5, 14, 15). Every stored audio, video, image and text
 * document path is tested; a file that no longer opens for reading (missing,
 * unreadable, not a regular file) is either offline or vanished, told by its
 * volume, at both contract levels:
 *   - offline: the volume noted at its import (see "The framework's file
 *     state") is not mounted now, or another file system is mounted at that
 *     volume's mount point (an unplugged drive, an unmounted share); or the
 *     open failed with an error that means unreachable rather than absent
 *     (EIO, ETIMEDOUT, EHOSTDOWN, ENOTCONN, ESTALE, ENODEV, ENXIO, ENOMEDIUM,
 *     a network error). Its entry, with its ratings, play counts and edits,
 *     is kept (event VELQUIN_EVENT_OFFLINE); command 14 removes it as well.
 *   - vanished: anything else, on a volume that is there: a deleted file,
 *     the last file of a folder, a folder removed whole. Its entry is
 *     removed (event VELQUIN_EVENT_SWEPT), as the original contract says.
 * An entry the framework never imported (the host's own rows) has no noted
 * volume: the volume of the nearest folder of its path that exists stands
 * for it, so it is offline only when that folder answers unreachable.
 * A path without a supported extension is never removed. Albums that no
 * track refers to are removed with their artwork, and so are the files of
 * the thumbnail directory itself that carry a name the extractors give
 * ("<id>.jpg", "<id>-chapter<n>.jpg", "<id>-artwork.<ext>") when no row names
 * them and they are over a minute old; no other file there is touched, and
 * none while another process holds the database's write lock (its batch's
 * rows are not visible yet; the files wait for a later sweep).
 * Files an extractor had not yet given such a name when its process ended
 * go too: "<name>.<process id>-<n>.part" (a thumbnail or key frame staged
 * by an import's read half, renamed by its write half) and
 * "<name>.<process id>-<n>-<m>.tmp" (a file being written), over a minute
 * old, once no process has that id any more, or once they are a day old (a
 * live process may have been given the id since).
 * The deletions are committed in chunks (every 256 entries, or each second),
 * so an interrupted sweep keeps what it removed, and events 8 follow the
 * commit of their chunk. Inside the host's transaction (command 9) nothing
 * is committed: the deletions are part of that transaction, and events 8
 * are sent as the entries are removed.
 * The events are sent on the calling thread, during the command; their path
 * is the stored path. Answers, for all three: 0 albums were examined, 10 the
 * library holds no album, 15 the album list could not be read, or some
 * entries are left to a later sweep: a chunk could not take the write lock
 * within the busy budget, its COMMIT failed, the host's transaction was
 * lost, or a file could not be judged (no file descriptor was left to open
 * it); what the sweep removed otherwise stays removed. */
#define VELQUIN_CMD_SWEEP_DROP_OFFLINE 14 /* sweep, removing the offline entries too */
#define VELQUIN_CMD_SWEEP_DRY_RUN      15 /* remove nothing; events 8 and 16 tell what command 5 would do */

/* Analysis that always completes. Command 16 queues for background analysis
 * every stored file that is on disk and still lacks its analysis result: a
 * track whose mood is not a class of 1 to 5 (NULL until a result is stored),
 * an image without colour or composition, a video (WMV files excepted, as at
 * import) without its ".mta" sidecar. Files already queued, in hand on a
 * worker or waiting for the writer are not queued again. The vector is not
 * read (it may be null). Answers 0 when it queued a file, 10 when nothing
 * needed queueing, 15 when the stored files cannot be listed. Host thread.
 *
 * Command 17 tells how much analysis is pending. Slot 0 of the vector must
 * be at least 1 and slot 1 point to an int32_t[3], which receives: [0] paths
 * queued for the workers, [1] paths in hand on a worker, [2] results waiting
 * for the writer (stored but not yet committed, or committed by a foreground
 * operation but not yet told, counts as waiting; a writer pass that does not
 * end within a quarter of a second counts as one). A file moves from one to
 * the next without a moment in none, so all three being 0 means every file
 * queued so far is analysed, its result committed and its event 1 or 4 sent,
 * or its failure sent as event 32. Results wait while a foreground operation
 * holds the writer back: send command 6 to let it store them. Answers 0; 11
 * for a null vector, a count below 1 or a null slot 1. Host thread. */
#define VELQUIN_CMD_QUEUE_MISSING_ANALYSIS 16
#define VELQUIN_CMD_PENDING_ANALYSIS       17

/* Answers SQLite's primary result code of the framework's most recent
 * failed SQLite call on its main connection: SQLITE_BUSY 5 (the database is
 * locked by another process), SQLITE_READONLY 8, SQLITE_IOERR 10,
 * SQLITE_CORRUPT 11, SQLITE_FULL 13 (the disk is full), ...; 0 when none
 * failed since VelquinInit. The vector is not read. Lets a host say why an
 * import or an update answered 15. Host's thread; the result writer's own
 * failures count as well. */
#define VELQUIN_CMD_LAST_SQLITE_ERROR  18

/* Sets how long foreground write transactions (imports, updates) wait for
 * another process's write lock when they begin: slot 0 of the vector holds
 * the milliseconds, as (void *)(intptr_t)ms; 0 means fail at once. Answers
 * 0; 11 for a null vector; 1 for a negative value. Lasts until the process
 * ends, across VelquinTerminate and VelquinInit. */
#define VELQUIN_CMD_SET_LOCK_WAIT      19

/* Moves a stored file's entry to a new path: slot 1 of the vector holds the
 * stored path, slot 2 the new one. When the file at the new path has the
 * stored size and modification time (compared as an import compares them),
 * the entry's path and file name change, and everything else stays as it
 * was: the id, the rows of every table that hang on it (genres, ratings,
 * album, chapters, faces, thumbnails), the analysis results and the host's
 * edits. Nothing is parsed. An entry stored at the new path already (the
 * move replaced that file) is deleted first, with its thumbnails. Inside the
 * host's transaction (command 9) the move is part of it; otherwise it
 * commits at once. The crash quarantine, kept by path, does not follow.
 * Answers 0 moved (also when both paths are the same); 10 no entry is stored
 * for the old path; 13 the file at the new path is missing or its size or
 * modification time differs (nothing moved: import it as a new file); 12 a
 * path without a supported extension, or the two paths are of different
 * kinds; 11 a null vector, a count below 2 or a null path; 15 a SQLite
 * failure (nothing moved). Host's thread. */
#define VELQUIN_CMD_MOVE_PATH          24

/* Batch import (commands 20 and 21). Command 20 imports many files in one
 * call: slot 0 of the vector must be at least 1 and slot 1 point to a
 * VelquinImportBatch (below). Each file's argument vector is what command 0
 * takes (the path and its companions), and each file is selected, checked
 * for freshness and quarantine, imported and queued for analysis exactly as
 * command 0 would; results[i] receives what command 0 (or 9) would answer
 * for files[i]. The extractors read and decode the files on up to `threads`
 * extraction threads of the framework (0: the configuration's
 * IMPORT_THREADS=, a positive number, or the number of cores when the line
 * is missing or holds no number; at most 64), with no more than four files
 * a thread in hand at once (queued, being read, or read and waiting for its
 * write), while every row is written on the calling thread,
 * in the order of `files`, through the one connection: the database after
 * a batch is the same whatever the thread count, ids and generated file
 * names aside. 1 thread imports one file after the other on the calling
 * thread, as commands 0 and 9 do. An extractor library without the split
 * read of its own kind is called for its files on the calling thread.
 *
 * Transactions: inside the host's transaction of command 9 the batch joins
 * it, with command 9's rules (a lost transaction answers 15 for the files
 * after it; command 10 commits). Otherwise the batch is one transaction of
 * its own, committed before command 20 returns; when it could not begin,
 * was lost or its COMMIT failed, every file it held answers 15 and nothing
 * of them is stored. The result writer waits until then.
 *
 * Progress: after each file's answer is in results[], the callback gets
 * event 128 on the calling thread with the file's chosen path (or its
 * vector's first path), in the order of `files`. Rows are committed with
 * the batch.
 *
 * Answers: 0 every file has its answer; 25 the batch was cancelled; 11 a
 * null vector, a count below 1, a null slot 1, a negative fileCount or
 * threads, or null files or results while fileCount is above 0 (nothing is
 * imported then). A null files[i] answers 11 for that file.
 *
 * Command 21 cancels the running batch. It is the one call that a host may
 * make while another of its calls runs: from any thread, or from its
 * callback, while command 20 runs. The batch stops before its next file:
 * the files written so far are committed (or stay in the host's
 * transaction), each file is wholly stored or absent, and every file not
 * written answers 25; records read ahead are released unwritten. The
 * vector is not read. Answers 0 when a batch was running, 10 when none was
 * (a later batch is not affected). Code 23 is reserved for the batch import
 * and answers 2.
 *
 * Command 22 tells which of many files are stored and unchanged, without
 * importing any, for the daily rescan of a library: slot 0 of the vector
 * holds 1 and slot 1 a VelquinUnchangedCheck. Each file costs one status
 * call, made on up to `threads` threads at once (0: IMPORT_THREADS=, or
 * the cores), so that a slow or network file system's latency is paid in
 * parallel; the stored facts are read with one statement per media table
 * for the whole request (folder by folder when its paths lie scattered
 * among many other stored files), best in path order, as a walk gives them. results[i] is 19 when importing paths[i]
 * alone (a vector of that one path, commands 0, 9 or 20) would answer 19
 * and write nothing, at the host's contract level: a file of the audio,
 * image or text kind, not empty, stored in one entry whose whole-second
 * time text and size agree (level 1), or whose noted size, modification
 * and change times at full resolution, inode and device agree (level 2; an
 * entry never noted is left to the import, which notes it). Every other
 * file answers 0: new, changed, a video (whose unchanged import may queue
 * its chapters), a file whose status cannot be read, or one the check
 * cannot decide; import it to know. Nothing is written, no event is sent,
 * the transactions are not touched (inside the host's transaction of
 * command 9 its rows are seen). A null paths[i] answers 0.
 * Answers: 0 every file has its answer; 11 a null vector, a count below 1,
 * a null slot 1, a negative fileCount or threads, or null paths or results
 * while fileCount is above 0. */
#define VELQUIN_CMD_IMPORT_BATCH       20
#define VELQUIN_CMD_CANCEL_BATCH       21
#define VELQUIN_CMD_CHECK_UNCHANGED    22
#define VELQUIN_CANCELLED              25 /* batch import: not imported, the batch was cancelled */
#define VELQUIN_EVENT_BATCH_FILE_DONE 128 /* batch import: a file's answer is known; calling thread */

/* Chapter sidecars in a folder of the library's own.
 *
 * The configuration line "CHAPTER_SIDECAR_DIR=<folder>" names a folder
 * where the chapter analyser's sidecars are kept instead of beside the
 * videos, so that analysis writes nothing into the media folders (which
 * may be read-only, or shared). It takes effect at contract level 2 only
 * (VELQUIN_CMD_SET_CONTRACT_LEVEL); at level 1 the line is read and not
 * used, and every sidecar lies at "<video>.mta" as before. Without the
 * line, or with an empty value, nothing changes at either level.
 *
 * At level 2 the sidecar of the video at PATH is "<folder>PATH.mta" (the
 * video's absolute path appended to the folder, a Windows drive's colon
 * dropped): "/media/v/a.mp4" with the folder "/lib/chapters" has
 * "/lib/chapters/media/v/a.mp4.mta". The video worker creates the folders
 * above it as needed. Every reader in the framework looks there: the
 * import's freshness check (an unchanged video whose sidecar exists answers
 * 19), and command 16 (a video without its sidecar is queued). The video
 * extractor reads the sidecar a host names in the argument vector (as
 * always: the first path ending in ".mta"), so a host that re-imports a
 * video with its chapters names the sidecar's path in the folder.
 *
 * The chapter analyser learns the path through an optional entry point
 * that its build exports beside QelAutoChapterExtractor:
 *   int32_t QelAutoChapterExtractorTo(const char16_t *utf16Path,
 *                                     const char *utf8SidecarPath);
 * the same analysis, with the sidecar written at utf8SidecarPath. An
 * analyser without it keeps its sidecars beside the videos, and the folder
 * is then not used at all, so that the readers and the writer agree.
 *
 * The line is read at VelquinInit, at most 1023 bytes, as DB_PATH= is; a
 * folder that cannot be created makes each video's analysis fail (event 32
 * at level 2). */

/* The configuration line "IMPORT_THREADS=<n>" sets command 20's default
 * thread count; older configurations lack it (the number of cores). The
 * request is VelquinImportBatch, with the shared types below.
 *
 * The extractors' optional split-import entry points. A build of an
 * extractor library may export, beside its import function (AudioImport,
 * VideoImport, ImageImport, TextImport), a pair that parts reading a file
 * from writing its rows:
 *   int32_t <Kind>ImportRead(CommandArguments *arguments,
 *                            const char *thumbnailDir,
 *                            VelquinImportRecord **record);
 *   int32_t <Kind>ImportWrite(VelquinImportRecord *record, sqlite3 *db);
 * with <Kind> one of Audio, Video, Image, Text. The read picks the path its
 * import function would pick, parses and decodes it, writes any thumbnail
 * under a temporary name, and hands back an opaque record; it touches no
 * database, may run on any thread, several at once, and answers 0 with
 * *record set or the import function's failure with *record null. The write
 * stores the record's rows through db inside the transaction the framework
 * has opened, gives its files their final names, releases the record and
 * answers what the import function would have; with db null it only
 * releases the record and its temporary files and answers 0. VelquinInit
 * looks the pair up by name in the library that holds the import function;
 * a library without both is called through its import function, one file
 * at a time, on the thread of VELQUIN_CMD_IMPORT_BATCH. Commands 0 and 9
 * always call the import function (or its ImportAt form, below). The
 * sibling libraries' own header (src/extractors/sibling_entry_points.h)
 * declares the pair.
 *
 * Every extractor entry point gets the host's argument vector exactly as
 * the host passed it, at both contract levels: a sibling may choose its
 * path by a rule of its own. Since the selection can pass over a path (a
 * file stored already, unchanged, with its sidecar) and choose a later one
 * of the same kind, an extractor library may also export
 *   int32_t <Kind>ImportAt(CommandArguments *arguments, int32_t chosenSlot,
 *                          sqlite3 *db, const char *thumbnailDir);
 *   int32_t <Kind>ImportReadAt(CommandArguments *arguments, int32_t chosenSlot,
 *                              const char *thumbnailDir,
 *                              VelquinImportRecord **record);
 * which the framework then calls in place of the import function and of
 * the split read, with the 1-based slot of the path it chose; the call
 * imports that path. Velquin's own extractors export both. */

/* Analysis on every core (level 2). At level 1 each kind (video, audio,
 * image) has one worker thread, which analyses its queued files one at a
 * time in queue order. Once a host asks for level 2 (command 25), each
 * kind whose analyser allows concurrent calls gets a pool of threads, as
 * many as the configuration line "ANALYSIS_THREADS=<n>" says (1 to 64; a
 * missing line, or anything but a positive number there, means the cores
 * but one, and at least 1). The framework's own analysers allow it; a
 * host's own build of an analyser does so by exporting, beside its entry
 * point, a function of the entry point's name followed by "ThreadSafe":
 *     int32_t QelMoodExtractorThreadSafe(void);          (and
 *     QelImageExtractorThreadSafe, QelAutoChapterExtractorThreadSafe)
 * that answers nonzero when the entry point may be called from several
 * threads at once, each call with a file of its own. An analyser without
 * it keeps one thread at both levels.
 *
 * What is guaranteed about order at level 2: each kind's threads take the
 * queued files in queue order (the order of the imports), but several run
 * at once, so their results reach the writer, and events 1, 2, 4 and 32
 * the host, in the order the analyses end, not in queue order. Two
 * analyses of one path (a file queued again before its first analysis
 * ended) never run at once: the later one starts after the earlier one's
 * result is queued, so the later result is stored last. Every queued file
 * still ends with one of events 1, 2, 4 or 32, and events 1 and 4 still
 * follow the commit of their result, which the one result writer stores in
 * batched transactions as at level 1. Command 17 counts as at level 1,
 * with up to a pool's size of files in hand per kind.
 *
 * Priorities at level 2: the analysis threads run at a lower scheduling
 * priority (ten nice steps below the host's thread on Linux, below normal
 * on Windows), so that the host's own threads (an import, a request of a
 * server) and other processes go first; and while a batch import (command 20) of this
 * process runs, they start no further file (those in hand are finished).
 * Threads: the pools start on the thread that sends command 25, and
 * VelquinTerminate waits for every one of them, as for the workers.
 *
 * Command 34 tells the analysis kind by kind, for a progress display. Slot
 * 0 of the vector must be at least 1 and slot 1 point to an int32_t[15],
 * which receives for video, audio and image in turn five values: [0] paths
 * queued, [1] paths in hand on the kind's threads, [2] results waiting for
 * the writer (always 0 for video, whose event the worker sends), [3] files
 * whose analysis ended (its result queued, or its failure told) since
 * VelquinInit, and [4] the kind's analysis threads (1 at level 1). The
 * figures of a kind are read in one step; command 17 remains the test that
 * everything is analysed, committed and told. Answers 0; 11 for a null
 * vector, a count below 1 or a null slot 1. Host's thread. Code 35 is reserved for the analysis and answers 2. */
#define VELQUIN_CMD_ANALYSIS_PROGRESS  34

/* Events of the NotifyCallback. */
#define VELQUIN_EVENT_MOOD_STORED      1  /* result writer's thread */
#define VELQUIN_EVENT_CHAPTERS_READY   2  /* video worker's thread (at level 2, a thread of its pool) */
#define VELQUIN_EVENT_IMAGE_STORED     4  /* result writer's thread */
/* Events 1 and 4 are sent once the result's transaction has committed; a
 * result whose transaction was lost is stored again later and told then. */
/* Events 8 and 16 come from commands 14 and 15 at both levels, from
 * command 5 at level 2 only (see VELQUIN_CMD_SET_CONTRACT_LEVEL). */
#define VELQUIN_EVENT_SWEPT            8  /* a sweep removed this entry (or would: command 15); calling thread */
#define VELQUIN_EVENT_OFFLINE          16 /* a sweep kept this entry as offline; calling thread */
/* Under the extended contract: a stored file that had vanished was found
 * again at this (new) path, by its inode and device or by its size and
 * content fingerprint, and its entry moved there with its id, analysis and
 * edits, as command 24 moves it. Sent by the imports (commands 0, 9, 20) and
 * the sweeps on the calling thread; the path is the new one. */
#define VELQUIN_EVENT_MOVED            256
/* A queued file's analysis gave no result (the chapter or image analyser
 * failed, the mood analyser left no class of 1 to 5, or the file's analysis
 * is quarantined after a crash): no event 1, 2 or 4
 * follows for it. Sent on the worker's thread before the file stops counting
 * as in hand for command 17. */
/* Level 2 only. */
#define VELQUIN_EVENT_ANALYSIS_FAILED 32
/* Waiting for another connection's lock (as a rule another process's write
 * lock) for more than a second; path: the database path. Sent once per
 * wait, on the waiting thread (the host's, during the call that waits, or
 * the result writer's while it commits). The wait goes on while the
 * callback runs, with the main connection held: the callback returns
 * without waiting for a call into the framework, its own or another
 * thread's, which would wait for the connection in turn. */
/* Level 2 only. */
#define VELQUIN_EVENT_WAITING_FOR_LOCK 64

/* ------------------------------------------------------------------------ */
/* Shared types                                                              */
/* ------------------------------------------------------------------------ */

/* The array that sqlite3_get_table produces: (rows + 1) x columns pointers
 * to UTF-8 texts, column names first, SQL NULL as a null pointer. The host
 * owns it and releases it, array and texts together, with
 * sqlite3_free_table(). */
typedef char **ResultTable;

/* One slot of the argument vector of VelquinAPI. The vector is an array of
 * slots: slot 0 holds the path count, stored as (void *)(intptr_t)count;
 * slots 1..count hold const char * UTF-8 paths. */
typedef void *CommandArguments;

/* Command 20's request (see VELQUIN_CMD_IMPORT_BATCH). */
typedef struct VelquinImportBatch {
    int32_t            fileCount;
    CommandArguments **files;    /* fileCount argument vectors, as command 0 takes them */
    ResultCode        *results;  /* fileCount answers, written by the framework */
    int32_t            threads;  /* extraction threads; 0 the configured default */
} VelquinImportBatch;

/* ------------------------------------------------------------------------ */
/* Formats and sizes                                                         */
/* ------------------------------------------------------------------------ */

/* Formats (level 2). A host that asked for VELQUIN_CONTRACT_EXTENDED gets
 * longer extension lists from GetSupportedMediaTypes, and paths, reads,
 * updates, deletions and the sweep classify by them: each original list
 * followed by
 *   audio: aif aiff aifc opus oga spx wv mpc mp+ mpp tta m4b m4p m4r 3g2 it
 *          mod s3m xm tak dsf dff shn mka snd rf64
 *   video: webm mk3d ogv mts m2t dv mxf wtv nut
 *   image: jpe tif tiff webp heic heif hif avif psd jp2 j2k jpf jpx jxl dng
 *          and camera RAW: crw cr2 nef nrw arw srf sr2 orf rw2 raf pef srw
 *          x3f 3fr erf kdc dcr mrw mef iiq rwl
 *   text:  rtf odt ods odp odg epub html htm xhtml eml msg csv tsv json md
 *          ps eps svg tex vcf ics
 * each in lower and upper case. An extension matches only a whole entry at
 * level 2 ("ra" stays audio, though "raf" is an image; "mp" is no kind).
 * ".xml" and ".mta" stay companions, in no list. The framework tells the
 * extractors the level through their optional <Kind>ImportFormatLists
 * entry points; a sibling without one is handed the new formats' files of
 * its kind all the same, and answers for them as it can.
 *
 * What a file holds decides how it is read and typed, not its extension:
 * a JPEG named ".png" is stored as image/jpeg, an MP4 named ".mkv" as
 * video/mp4; the kind still comes from the extension.
 *
 * Sizes. The import's size thresholds are the original contract's, at both
 * levels: an audio file or an image needs more than 1000 bytes, a video
 * more than 10000 bytes, a text document at least 1 byte; a smaller file
 * answers VELQUIN_NOT_SUPPORTED (12), as does an unlisted extension. */
#define VELQUIN_MIN_AUDIO_BYTES 1001
#define VELQUIN_MIN_VIDEO_BYTES 10001
#define VELQUIN_MIN_IMAGE_BYTES 1001
#define VELQUIN_MIN_TEXT_BYTES  1
/* Command 22's request (see VELQUIN_CMD_CHECK_UNCHANGED). */
typedef struct VelquinUnchangedCheck {
    int32_t             fileCount;
    const char *const  *paths;    /* fileCount UTF-8 paths, absolute as the host stores them */
    ResultCode         *results;  /* fileCount answers, written by the framework: 19 or 0 */
    int32_t             threads;  /* status calls in flight; 0 the configured default */
} VelquinUnchangedCheck;

/* Called with an event code and the UTF-8 path of the file concerned. The
 * path belongs to the framework and is valid only during the call. */
typedef void (*NotifyCallback)(int32_t event, const char *path);

/* Released by the host with free(). The four texts belong to the framework
 * and stay valid while the library is loaded. */
typedef struct SupportedMediaTypes {
    int32_t     listCount; /* always 4 */
    const char *audioList;
    const char *videoList;
    const char *imageList;
    const char *textList;
} SupportedMediaTypes;

/* ------------------------------------------------------------------------ */
/* Update records                                                            */
/*                                                                           */
/* A field is either a new value or absent. Absent marks: a null text; -1 for */
/* a signed 32-bit field (0 for trackNo); exactly -1.0 for a real; 0 for a    */
/* face value. An empty text is a value. An absent field keeps the stored    */
/* value. The reserved fields are the host's; the update never reads them.   */
/* ------------------------------------------------------------------------ */

typedef struct VideoUpdate {               /* selector 2 on a video: Videos */
    int32_t     reserved0;
    const char *title;
    int32_t     reserved1;
    const char *description;
    int32_t     reserved2;
    const char *bookmark;
    int32_t     reserved3[5];
    int32_t     preference;
    const char *genre;
    int32_t     reserved4[3];
    const char *creator;
} VideoUpdate;

typedef struct VideoExtraUpdate {          /* selector 12 on a video: VideoExtraInfo */
    int32_t     reserved0;
    const char *director;
    const char *casting;
    const char *tag;
    int32_t     reserved1[3];
    const char *captions;
    int32_t     reserved2;
    int32_t     playbackCount;
    const char *writeStatus;
    const char *lastPlaybackTime;
    const char *lastPlaybackTimeDaylightSaving;
    const char *gpsCountry;
    const char *gpsState;
    const char *gpsCity;
    const char *modificationDate;
} VideoExtraUpdate;

typedef struct AudioUpdate {               /* selector 2 on an audio file: Audios */
    int32_t     reserved0;
    const char *title;
    int32_t     reserved1[3];
    const char *description;
    int32_t     reserved2[2];
    const char *performer;
    const char *composer;
    const char *writer;
    int32_t     reserved3;
    int32_t     mood;
    int32_t     preference;
    int32_t     reserved4;
    const char *fileOwner;
    const char *originalYear;
    const char *language;
    int32_t     reserved5;
    const char *bookmark;
    const char *lyrics;
} AudioUpdate;

typedef struct AudioExtraUpdate {          /* selector 12 on an audio file: AudioExtraInfo */
    int32_t     reserved0;
    const char *tag;
    int32_t     reserved1[3];
    const char *writeStatus;
    const char *lastPlaybackTime;
    const char *lastPlaybackTimeDaylightSaving;
    int32_t     reserved2;
    int32_t     playbackCount;
    const char *modificationDate;
} AudioExtraUpdate;

typedef struct GenreRatingUpdate {         /* selectors 21, 71 (Audio_Genres) and 31 (Audio_Ratings) */
    const char *system;                    /* key: genreSystem or ratingSystem */
    const char *value;                     /* genres or ratingValue */
    const char *audio_id;                  /* key */
} GenreRatingUpdate;

typedef struct AlbumTrackUpdate {          /* selector 41: Audio_Album */
    int32_t     trackNo;                   /* absent when 0 */
    const char *album_id;                  /* key */
    const char *audio_id;                  /* key */
} AlbumTrackUpdate;

typedef struct AlbumUpdate {               /* selector 51: Albums, keyed by the album id passed as path */
    int32_t     reserved0;
    const char *title;
    int32_t     reserved1;
    const char *artwork;
    int32_t     reserved2;
    const char *rating;
    int32_t     reserved3;
    const char *artistName;
} AlbumUpdate;

typedef struct AlbumExtraUpdate {          /* selector 61: AlbumExtraInfo, keyed by the album id */
    int32_t     reserved0;
    const char *tag;
} AlbumExtraUpdate;

typedef struct ImageUpdate {               /* selector 2 on an image: Images */
    int32_t     reserved0;
    const char *title;
    int32_t     reserved1;
    const char *description;
    int32_t     reserved2[5];
    const char *artist;
    int32_t     reserved3;
    const char *gpsCountry;
    const char *gpsState;
    const char *gpsCity;
    int32_t     reserved4[2];
    const char *gpsGeodeticSystem;
    const char *preference;                /* a decimal number as text */
    double      gpsLatitude;
    double      gpsLongitude;
    int32_t     reserved5;
    int32_t     color;
    int32_t     composition;
} ImageUpdate;

typedef struct ImageExtraUpdate {          /* selector 12 on an image: ImageExtraInfo */
    int32_t     reserved0;
    const char *tag;
    int32_t     reserved1[3];
    const char *writeStatus;
    const char *lastPlaybackTime;
    const char *lastPlaybackTimeDaylightSaving;
    int32_t     reserved2;
    int32_t     playbackCount;
    const char *modificationDate;
    const char *userAnnotations;
} ImageExtraUpdate;

typedef struct FaceUpdate {                /* selector 21 on an image: every Faces row of the image */
    int16_t left;
    int16_t top;
    int16_t width;
    int16_t height;
    int16_t angle;
    int16_t smileScore;
    int16_t blinkScore;
    int16_t isMainFace;
} FaceUpdate;

/* ------------------------------------------------------------------------ */
/* Faces                                                                     */
/*                                                                           */
/* The Faces rows of an image (selector 20 reads them, FaceUpdate through    */
/* selector 21 edits them) are written by the image extractor at import and, */
/* when detection is deferred, by the result writer with the colour and      */
/* composition. Face tags that photo managers wrote into the file's XMP come */
/* first: MWG regions (mwg-rs:Regions, of type Face) and Microsoft Photo     */
/* regions (MP:RegionInfo), in that order; the detector (dlib's HOG frontal  */
/* face detector, from a face of about 8 % of the picture's long side) adds  */
/* only faces that no row of the image covers (overlap of 0.3 or more, or    */
/* one box's centre inside the other). The values of a row:                  */
/*   left, top      the box's top-left corner, in pixels of the image as it  */
/*                  is displayed: after its EXIF orientation (all eight), on */
/*                  the full-size image (Images.width and height are the     */
/*                  stored size: swapped for orientations 5 to 8)            */
/*   width, height  the box's size, same pixels; both above 0                */
/*   angle          the face's roll in degrees, -90 to 90, clockwise         */
/*                  positive (the line between the eyes); 0 when the eyes    */
/*                  were not both found, and for face tags                   */
/*   smileScore     0 to 100: how strongly the smile cascade answers in the  */
/*                  lower half of the face; NULL for face tags and faces     */
/*                  narrower than 48 pixels at the detector's size           */
/*   blinkScore     0 both eyes found open, 50 one, 100 none (closed or      */
/*                  hidden); NULL as for smileScore                          */
/*   isMainFace     1 for the one face of the image a person would call its  */
/*                  subject (the largest, weighted by nearness to the        */
/*                  centre), 0 for the others                                */
/*   image_id       the image's Images.id                                    */
/*                                                                           */
/* Person names. A face tag's name has no column in Faces: it is kept in the */
/* person file, the SQLite file "<database file>.people" beside the          */
/* database, table PersonNames (image_id TEXT, face_id INTEGER, name TEXT;   */
/* face_id is Faces.id). Hosts read it with their own connection, as in      */
/*     ATTACH '<database file>.people' AS people;                            */
/*     SELECT f.* FROM Faces f JOIN people.PersonNames n                     */
/*       ON n.face_id = f.id AND n.image_id = f.image_id WHERE n.name = ?;   */
/* Always join on both columns: a name whose import was undone names an      */
/* image id that no row carries. Deleting an image leaves its names, which   */
/* then join nothing. No person file exists until a tag with a name is met.  */
/*                                                                           */
/* Where detection runs ("FACE_DETECTION=" in the configuration file:       */
/* "import", "deferred" or "off"; an unknown value counts as absent):        */
/*   level 1   at import, unless the key says "off" ("deferred" counts as    */
/*             "import": the original result writer stores no faces)         */
/*   level 2   deferred unless the key says otherwise: the import stores the */
/*             face tags only, the image analyser's optional entry point     */
/*             QelImageFaceExtractor detects on the worker's thread, and the */
/*             result writer adds the faces with the colour and composition  */
/*             (before event 4). An image analyser without that entry point  */
/*             leaves the image with its tags' rows.                         */
/* "off" stops detection only: face tags are imported at every setting.      */
/* The framework tells the image extractor through its optional entry point  */
/* ImageSetFaceDetection; an extractor without it detects at import.         */
/* ------------------------------------------------------------------------ */
#define VELQUIN_FACES_OFF       0
#define VELQUIN_FACES_AT_IMPORT 1
#define VELQUIN_FACES_DEFERRED  2

/* ------------------------------------------------------------------------ */
/* Exports                                                                   */
/* ------------------------------------------------------------------------ */

/* Every export below is called on one host thread at a time (see the file's
 * comment on threads) and never throws: every failure is a result code.
 * "Empty" out-parameters: *table null, *rows 0, *columns 0. An out-pointer
 * that the host passes as null is never written through. */

/* GetSupportedMediaTypes: the four extension lists that the import
 * classifies by (the image, video, audio and text lists, searched in that
 * order as runs of characters). At level 2 the longer lists of "Formats"
 * below, searched in the same order as whole entries.
 * Before VelquinInit, and when memory is short: null.
 * Ownership: the record is the host's, released with free(); its four texts
 * are the framework's and stay valid while the library is loaded. */
VELQUIN_EXPORT SupportedMediaTypes *GetSupportedMediaTypes(void);

/* VelquinInit: starts the framework. Reads DB_PATH= and THUMBNAIL_PATH= from
 * the configuration file, opens or creates the database, starts the
 * background threads and registers the callback. Without a DB_PATH= line
 * the database is "mirel.db" in the process's current working directory.
 *
 * Null handling: a null configPath answers VELQUIN_MISSING_ARGUMENT. A null
 * callback keeps the callback of an earlier VelquinInit (none at the first).
 * Ownership: configPath is read only during the call. The callback stays
 * registered across VelquinTerminate, until a later VelquinInit passes a
 * non-null one.
 * Already initialised: the running framework is first terminated exactly as
 * VelquinTerminate does (there is never more than one per process), then
 * started anew from the given configuration.
 *
 * The whole configuration is read and checked before anything is made on
 * disk, and an existing file is never written, replaced or removed by a
 * start. Answers:
 *   VELQUIN_OK started: DB_PATH= (or mirel.db) named nothing and a new
 *      database with the complete schema is there now; or it names a SQLite
 *      database that opens for reading and writing; or an empty file, which
 *      is used as it is (it has no tables: statements on them answer
 *      VELQUIN_DB_FAILURE later). A database on a full disk starts too: reads
 *      work, writes answer VELQUIN_DB_FAILURE.
 *   VELQUIN_MISSING_ARGUMENT a null configuration path, or no memory.
 *   VELQUIN_CONFIG_FAILURE the configuration file cannot be opened, has no
 *      THUMBNAIL_PATH= line, or its THUMBNAIL_PATH= names the file system's
 *      root ("/", a path that resolves to it, a drive's root such as "C:\"
 *      on Windows), or a directory that belongs to another library (below).
 *      Nothing was made: no database file, no directory.
 *   VELQUIN_DB_FAILURE the database cannot be used or made, and whatever is
 *      at the path is left as it was (one missing directory level above it
 *      may have been made). Each refusal of an existing file prints
 *      "@# Database file <path> is not usable: <reason>". The causes:
 *      - DB_PATH= is empty or ends with a separator; or more than one
 *        directory level is missing;
 *      - the path names a directory, a FIFO, a device, or anything but a
 *        regular file (a FIFO is never opened);
 *      - the file is not a SQLite database (a text file, a damaged header);
 *      - the file may be written but could not be opened for writing just
 *        now (SQLite would fall back to reading it).
 *      A file that this process may not write at all (no write permission,
 *      a read-only file system) starts as a read-only library: reads work,
 *      and every import, update and result answers VELQUIN_DB_FAILURE
 *      (VELQUIN_CMD_LAST_SQLITE_ERROR then says SQLITE_READONLY, 8);
 *      - opening or reading it failed just now (too many open files, a
 *        permission, another process's lock held past five seconds): a
 *        later start may work;
 *      - a new database could not be made (no permission in the directory,
 *        a full disk): nothing is left at the path;
 *      - SQLite is not built thread-safe.
 *   After any other answer the framework is not initialised, also when it
 *   was before the call; only a null configPath leaves a running framework
 *   as it was.
 * The thumbnail directory belongs to one library: the sweep removes the
 * files there that no row of its own database names, so two libraries in
 * one directory would remove each other's. A start on an existing
 * directory without one writes a marker file ".velquin-library" into it,
 * holding the real path of the database ("VELQUIN-LIBRARY 1" and the path,
 * a line each). A start whose THUMBNAIL_PATH= holds a marker that names
 * another database which still exists prints "@# THUMBNAIL_PATH= <dir>
 * belongs to the library <database>" and answers VELQUIN_CONFIG_FAILURE. A
 * marker whose database no longer exists is taken over by the next sweep
 * (a start writes no existing file). The sweep removes files only from a
 * directory whose marker names its own database, writing the marker first
 * when the directory was made after the start. A directory that two
 * libraries shared before markers existed is taken by the one that starts
 * first there: move the other's THUMBNAIL_PATH= before its files go.
 * A new database is built in a staging file "<DB_PATH>.new-<process id>-<n>"
 * beside the path and takes the path's name only once complete, never
 * replacing a file that has the name by then: processes that start together
 * on a new library all end on the one database made first. A process killed
 * while building one can leave its staging file (and a "-journal" beside it)
 * behind; nothing uses it. Every start removes such files beside the path,
 * of that exact name and only regular files (never a link), when they are
 * over a minute old and no process has the id they carry any more, or when
 * they are a day old.
 * Every start adds to the database the indexes that a large library needs,
 * when they are missing ("CREATE INDEX IF NOT EXISTS"; a library made by an
 * older version gains them once, and a database that has them is not
 * written): Index11_Albums_Title on Albums (title, artistName) and
 * Index12_Audio_Album_Album on Audio_Album (album_id). When they cannot be
 * made (a read-only file) the start still succeeds, and the lookups are slower. */
VELQUIN_EXPORT ResultCode VelquinInit(const char *configPath, NotifyCallback callback);

/* VelquinAPI: runs one command (VELQUIN_CMD_*); each command's answers are
 * given beside its code above.
 * Before VelquinInit: VELQUIN_NOT_INITIALISED for every code, the vector
 * not read.
 * Unknown codes and code 13 answer VELQUIN_NOT_INITIALISED too; codes 2 and
 * 3 answer VELQUIN_NOT_SUPPORTED.
 * Null handling: the vector is read only by VELQUIN_CMD_IMPORT,
 * VELQUIN_CMD_DELETE, VELQUIN_CMD_IMPORT_IN_TRANSACTION,
 * VELQUIN_CMD_LIFT_QUARANTINE, VELQUIN_CMD_PENDING_ANALYSIS,
 * VELQUIN_CMD_SET_LOCK_WAIT, VELQUIN_CMD_IMPORT_BATCH and
 * VELQUIN_CMD_MOVE_PATH; a null vector answers VELQUIN_MISSING_ARGUMENT for
 * all of them except VELQUIN_CMD_DELETE, which answers VELQUIN_NO_TARGET.
 * Null paths inside a vector are passed over.
 * Ownership: the vector and its paths are the host's and read only during
 * the call. Memory short anywhere: VELQUIN_MISSING_ARGUMENT.
 * Threads: the command runs on the calling thread; the sweep's events are
 * sent on it during the call. VELQUIN_CMD_TERMINATE sent from the callback
 * answers VELQUIN_MISSING_ARGUMENT and does nothing. VELQUIN_CMD_CANCEL_BATCH is the one exception to the
 * one-call-at-a-time rule: it may be sent from any thread or from the
 * callback while VELQUIN_CMD_IMPORT_BATCH runs.
 * The framework opens only regular files, and never waits on one: a FIFO,
 * socket or device named as a media file, companion or sidecar, or found
 * at a stored path by the sweep, counts as an unreadable file. A stored
 * file counts as changed (and is imported anew) when its modification time
 * or its size differs from the stored modificationDate and fileSize. */
VELQUIN_EXPORT ResultCode VelquinAPI(int32_t command, CommandArguments *arguments);

/* VelquinRead: one table's rows for a file, an album id (selectors
 * VELQUIN_READ_ALBUM and VELQUIN_READ_ALBUM_EXTRA) or an audio id
 * (VELQUIN_READ_GENRES_BY_ID), or the quarantine list
 * (VELQUIN_READ_QUARANTINE). The query runs on the main connection and sees
 * what a transaction open there has written.
 Answers, with what each leaves in the out-parameters:
 *   VELQUIN_OK at least one row: *table the rows, *rows 1 or more,
 *      *columns the column count. The host owns *table and releases it
 *      with sqlite3_free_table().
 *   VELQUIN_NOT_INITIALISED before VelquinInit (checked first): nothing
 *      written.
 *   VELQUIN_MISSING_ARGUMENT a null path (checked next, for every
 *      selector); a null out-pointer or a negative selector (checked after
 *      the kind selection); memory is short: nothing written.
 *   VELQUIN_NOT_SUPPORTED the path has no supported extension and the
 *      selector addresses no album: nothing written.
 *   VELQUIN_NO_ROW the query ran and matched nothing: *table null, *rows
 *      and *columns 0.
 *   VELQUIN_DB_FAILURE the selector names no table for the path's kind:
 *      *rows and *columns 0, *table not written; the query failed
 *      (printed): *table null, *rows and *columns 0.
 * So a host that sets *table to null before the call holds a table to
 * release exactly when the answer is VELQUIN_OK.
 * The path is the host's, read only during the call. */
VELQUIN_EXPORT ResultCode VelquinRead(ReadSelector selector, const char *path,
                                      ResultTable *table, int32_t *rows, int32_t *columns);

/* VelquinUpdate: writes the editable columns of one table from an update
 * record of the type the kind and selector name, in one transaction on the
 * main connection (a transaction already open there is joined and committed
 * with it). Answers:
 *   VELQUIN_OK written (for VELQUIN_UPDATE_TRACK_NO: SQLite's step result
 *      instead, 101 SQLITE_DONE when the row was written).
 *   VELQUIN_NOT_INITIALISED before VelquinInit (checked first).
 *   VELQUIN_MISSING_ARGUMENT a null path (checked next); a null record
 *      (checked after the kind selection, so that a path of no supported
 *      kind answers VELQUIN_NOT_SUPPORTED first); memory is short.
 *   VELQUIN_NOT_SUPPORTED the path has no supported extension (and the
 *      selector addresses no album), or its kind has no editable table
 *      (text documents).
 *   VELQUIN_NO_TARGET a selector that the kind has no table for.
 *   VELQUIN_NOT_STORED no stored row has the key.
 *   VELQUIN_DB_FAILURE the fetch, the write or its COMMIT failed (another
 *      process held the write lock longer than the wait of
 *      VELQUIN_CMD_SET_LOCK_WAIT, a read-only database, a full disk):
 *      nothing of the update is stored, and the host makes it again later.
 * Ownership: path and record are the host's, read only during the call. */
VELQUIN_EXPORT ResultCode VelquinUpdate(UpdateSelector selector, const char *path,
                                        const void *record);

/* VelquinGetDBInst: the host's own connection to the database, which the
 * framework runs nothing on. Null before VelquinInit.
 * Ownership: the framework's; valid until VelquinTerminate (or the next
 * VelquinInit), which closes it: the host must not close it itself. SQLite's
 * serialized mode lets the host use it from any of its threads. */
VELQUIN_EXPORT sqlite3 *VelquinGetDBInst(void);

/* VelquinExeQuery: runs the SQL text (one or more statements) on the
 * framework's main connection, inside whatever transaction is open there.
 * That connection keeps its temporary tables and indexes in memory
 * ("PRAGMA temp_store=MEMORY"): a host's large sort belongs on its own
 * connection (VelquinGetDBInst).
 *   VELQUIN_OK every statement ran.
 *   VELQUIN_NOT_INITIALISED before VelquinInit (checked first).
 *   VELQUIN_MISSING_ARGUMENT a null text.
 *   VELQUIN_DB_FAILURE a statement failed (printed).
 * The text is the host's, read only during the call. */
VELQUIN_EXPORT ResultCode VelquinExeQuery(const char *sql);

/* VelquinExeQueryRet: as VelquinExeQuery, handing back the rows.
 Answers, with what each leaves in the out-parameters:
 *   VELQUIN_OK rows: *table the rows, *rows 1 or more, *columns the column
 *      count. The host owns *table and releases it with sqlite3_free_table().
 *   VELQUIN_NOT_INITIALISED before VelquinInit (checked first): nothing
 *      written.
 *   VELQUIN_MISSING_ARGUMENT a null text or out-pointer: nothing written;
 *      memory is short: *table null, *rows and *columns 0.
 *   VELQUIN_NO_ROW no row, also for statements that produce none (which
 *      have run): *table null, *rows and *columns 0.
 *   VELQUIN_DB_FAILURE a statement failed (printed): *table null, *rows
 *      and *columns 0. */
VELQUIN_EXPORT ResultCode VelquinExeQueryRet(const char *sql, ResultTable *table,
                                             int32_t *rows, int32_t *columns);

/* VelquinTerminate: stops the background threads (each finishes the file in
 * hand; the call waits for them), discards queued work, closes the database
 * and its connections (VelquinGetDBInst's too) and ends the extractors.
 * Answers VELQUIN_OK, or VELQUIN_NOT_INITIALISED when the framework is not
 * initialised (nothing is done then). The callback stays registered.
 * From inside the callback (on any thread, at either level) it answers
 * VELQUIN_MISSING_ARGUMENT and does nothing: ending the framework there
 * would join the thread that runs the callback. VelquinInit and command 11
 * answer the same there, and leave the framework as it was. */
VELQUIN_EXPORT ResultCode VelquinTerminate(void);

#ifdef __cplusplus
}
#endif

#endif /* VELQUIN_H */
