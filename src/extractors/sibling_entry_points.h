// Entry points of the seven sibling libraries: the audio, video, image and
// text extractors, and the chapter, mood and image analysers. The framework
// links them by name and calls them through the dynamic linker, so a host can
// put its own build of any of them in place.
#ifndef VELQUIN_EXTRACTORS_SIBLING_ENTRY_POINTS_H
#define VELQUIN_EXTRACTORS_SIBLING_ENTRY_POINTS_H

#include <stdint.h>
#include <uchar.h>

#include "velquin.h"

#if defined(_WIN32)
#  if defined(VELQUIN_BUILDING_SIBLING)
#    define VELQUIN_SIBLING_API __declspec(dllexport)
#  else
#    define VELQUIN_SIBLING_API __declspec(dllimport)
#  endif
#elif defined(VELQUIN_BUILDING_SIBLING)
#  define VELQUIN_SIBLING_API __attribute__((visibility("default")))
#else
#  define VELQUIN_SIBLING_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Start and end calls. The framework calls the two Init functions at start-up
// and the three Terminate functions after its threads have been joined; it
// examines none of their results.
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void);
VELQUIN_SIBLING_API int32_t InitVideoExtractor(void);
VELQUIN_SIBLING_API int32_t TerminateAudioExtractor(void);
VELQUIN_SIBLING_API int32_t TerminateVideoExtractor(void);
VELQUIN_SIBLING_API int32_t QelAutoChapterTerminate(void);

// Import extractors. Each takes the host's whole argument vector, exactly as
// the host passed it, picks the path of its own kind by its own rule (these
// libraries: the first one that names a non-empty file), and writes that file's rows through the main
// connection inside the transaction the framework has opened. 0 or 20 mean
// imported (20: with a shortfall the library documents); any other value is
// a failure that the framework hands to the host unchanged.
VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir);
VELQUIN_SIBLING_API int32_t VideoImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir);
VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir);
VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *arguments, sqlite3 *db);

// Split import, optional. An extractor may export, beside its import
// function, a pair that parts reading a file from writing its rows, so that
// the framework can read several files at once on threads of its own while
// every row still goes through the one connection. The framework looks the
// pair up by name when it starts; a build of the sibling without it is
// called through its import function, one file at a time.
//   <Kind>ImportRead: picks the path its import function would pick, parses
//     and decodes the file, writes any thumbnail or artwork file under a
//     temporary name in thumbnailDir, and hands back a record held in
//     memory. It touches no database, may run on any thread, and several
//     calls may run at once. 0: *record is set. Any other value is the
//     failure the import function would have answered; *record is null and
//     nothing is left on disk.
//   <Kind>ImportWrite: writes a record's rows through db inside the
//     transaction the framework has opened, gives its files their final
//     names, and releases the record. It answers what the import function
//     would have answered for the file (0, 20 or a failure; on a failure
//     nothing of the file stays, in the database or on disk). Called on the
//     thread that owns the connection, in the order the framework chose.
//     With db null it only releases the record and removes its temporary
//     files (a cancelled batch), and answers 0.
typedef struct VelquinImportRecord VelquinImportRecord;
VELQUIN_SIBLING_API int32_t AudioImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t AudioImportWrite(VelquinImportRecord *record, sqlite3 *db);
VELQUIN_SIBLING_API int32_t VideoImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t VideoImportWrite(VelquinImportRecord *record, sqlite3 *db);
VELQUIN_SIBLING_API int32_t ImageImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t ImageImportWrite(VelquinImportRecord *record, sqlite3 *db);
// The text extractor makes no files: its thumbnailDir is not read.
VELQUIN_SIBLING_API int32_t TextImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                           VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t TextImportWrite(VelquinImportRecord *record, sqlite3 *db);
// Function types of the pair, for the framework's lookup by name.
typedef int32_t (*VelquinImportReadFunction)(CommandArguments *, const char *, VelquinImportRecord **);
typedef int32_t (*VelquinImportWriteFunction)(VelquinImportRecord *, sqlite3 *);

// Import at the chosen slot, optional. The framework's selection may pass
// over a path of the kind (a file stored already and unchanged, with its
// sidecar) and choose a later one, which a sibling choosing by its own rule
// would not know. A library that exports these is called through them in
// place of its import function (<Kind>ImportAt) and of its split read
// (<Kind>ImportReadAt, taken only beside the whole pair), with the host's
// vector unchanged and `chosenSlot`, the 1-based slot of the path the
// framework chose; the call imports that path and otherwise does what the
// plain call does (companions are still found anywhere in the vector). A
// slot of 0, or one holding no path of the kind, means the plain rule.
VELQUIN_SIBLING_API int32_t AudioImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                          const char *thumbnailDir);
VELQUIN_SIBLING_API int32_t VideoImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                          const char *thumbnailDir);
VELQUIN_SIBLING_API int32_t ImageImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                          const char *thumbnailDir);
// The text extractor makes no files: its thumbnailDir is not read.
VELQUIN_SIBLING_API int32_t TextImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                         const char *thumbnailDir);
VELQUIN_SIBLING_API int32_t AudioImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                              VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t VideoImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                              VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t ImageImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                              VelquinImportRecord **record);
VELQUIN_SIBLING_API int32_t TextImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                             VelquinImportRecord **record);
typedef int32_t (*VelquinImportAtFunction)(CommandArguments *, int32_t, sqlite3 *, const char *);
typedef int32_t (*VelquinImportReadAtFunction)(CommandArguments *, int32_t, const char *, VelquinImportRecord **);
// Contract level, optional. An audio extractor may export this beside its
// import function; the framework looks it up by name and calls it on the
// host's thread when the host raises the contract level (command 25), with
// the new level (1 or 2). The extractor starts every InitAudioExtractor at
// level 1. At level 2 its albums are one folder's albums (see the level
// table in velquin.h); a build without the function keeps its own grouping.
// The answer is not examined.
VELQUIN_SIBLING_API int32_t AudioExtractorSetContractLevel(int32_t level);
typedef int32_t (*VelquinContractLevelFunction)(int32_t);

// Extension lists, optional. An extractor may export <Kind>ImportFormatLists,
// which the framework looks up by name and calls on the host's thread with
// the contract level whenever it changes (1 at every start and tear-down, 2
// when the host asks for the extended contract), never during an import.
// At level 2 the framework hands the extractor files of every extension of
// the extended lists, and the extractor picks its path by those lists. A
// build of a sibling without it is handed only the original lists' files
// at level 1, and at level 2 whatever the extended lists give its kind.
VELQUIN_SIBLING_API void AudioImportFormatLists(int32_t level);
VELQUIN_SIBLING_API void VideoImportFormatLists(int32_t level);
VELQUIN_SIBLING_API void ImageImportFormatLists(int32_t level);
VELQUIN_SIBLING_API void TextImportFormatLists(int32_t level);
typedef void (*VelquinFormatListsFunction)(int32_t);

// Faces, optional. The image extractor may export
//   int32_t ImageSetFaceDetection(int32_t setting)
// (VELQUIN_FACES_OFF, _AT_IMPORT or _DEFERRED of velquin.h): the framework
// calls it on the host's thread before an import when the setting in effect
// changed. Without the call the extractor detects at import.
typedef int32_t (*VelquinFaceSettingFunction)(int32_t);
// The image analyser may export
//   int32_t QelImageFaceExtractor(const char *utf8Path, VelquinFaceBox *faces,
//                                 int32_t capacity, int32_t *count)
// for detection deferred to the image worker: on 0, *count (at most
// capacity) faces were written, boxes in the pixels of the image as shown
// after its EXIF orientation, main face chosen; -1 for a score not
// measured. Any other value: no faces known. Called on the worker's thread,
// after QelImageExtractor answered 0 for the path.
typedef struct VelquinFaceBox {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t angle;
  int32_t smileScore;
  int32_t blinkScore;
  int32_t isMainFace;
} VelquinFaceBox;
typedef int32_t (*VelquinFaceExtractorFunction)(const char *, VelquinFaceBox *, int32_t, int32_t *);

// Analysers, each called on its worker's thread, one call at a time (at the
// extended contract, several at once when the analyser allows it: below).
// Chapter analyser: a NUL-terminated UTF-16 path; 0 when the video's ".mta"
// sidecar was written.
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractor(const char16_t *utf16Path);
// Optional, found by name beside QelAutoChapterExtractor: the same analysis
// with the sidecar written at `utf8SidecarPath` (whose folder exists)
// instead of beside the video. The framework calls it only when the
// configuration keeps the sidecars in a folder of the library's own
// ("CHAPTER_SIDECAR_DIR=", contract level 2); a build of the analyser
// without it keeps its sidecars beside the videos, and the folder is then
// not used.
typedef int32_t (*VelquinChapterToPathFunction)(const char16_t *utf16Path, const char *utf8SidecarPath);
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractorTo(const char16_t *utf16Path, const char *utf8SidecarPath);
// Mood analyser: the narrow form of the path (UTF-8 bytes on Linux, the ANSI
// code page on Windows); *mood arrives preset to 5. Only 1 to 5 is stored.
VELQUIN_SIBLING_API int32_t QelMoodExtractor(const char *narrowPath, int32_t *mood);
// Image analyser: a UTF-8 path and four values preset to 0; on 0 the third
// is stored as the colour and the fourth as the composition (-1 as NULL).
VELQUIN_SIBLING_API int32_t QelImageExtractor(const char *utf8Path, int32_t *value1, int32_t *value2,
                                              int32_t *value3, int32_t *value4);

// Concurrent analysis, optional. An analyser may export, beside its entry
// point, a function of the entry point's name followed by "ThreadSafe" that
// answers nonzero when the entry point may be called from several threads
// at once (each call on a file of its own). The framework looks it up by
// name in the library that holds the entry point when a host asks for the
// extended contract; only then, and only for an analyser that answers
// nonzero, does it run the kind's analyses on a pool of threads. A build
// without it (a host's own) is called one file at a time, as ever.
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractorThreadSafe(void);
VELQUIN_SIBLING_API int32_t QelMoodExtractorThreadSafe(void);
VELQUIN_SIBLING_API int32_t QelImageExtractorThreadSafe(void);
typedef int32_t (*VelquinThreadSafeFunction)();

#ifdef __cplusplus
}
#endif

#endif  // VELQUIN_EXTRACTORS_SIBLING_ENTRY_POINTS_H
