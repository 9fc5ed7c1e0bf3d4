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

// Import extractors. Each takes the host's whole argument vector, picks the
// first path of its own kind, and writes that file's rows through the main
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

// Analysers, each called on its worker's thread, one call at a time.
// Chapter analyser: a NUL-terminated UTF-16 path; 0 when the video's ".mta"
// sidecar was written.
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractor(const char16_t *utf16Path);
// Mood analyser: the narrow form of the path (UTF-8 bytes on Linux, the ANSI
// code page on Windows); *mood arrives preset to 5. Only 1 to 5 is stored.
VELQUIN_SIBLING_API int32_t QelMoodExtractor(const char *narrowPath, int32_t *mood);
// Image analyser: a UTF-8 path and four values preset to 0; on 0 the third
// is stored as the colour and the fourth as the composition (-1 as NULL).
VELQUIN_SIBLING_API int32_t QelImageExtractor(const char *utf8Path, int32_t *value1, int32_t *value2,
                                              int32_t *value3, int32_t *value4);

#ifdef __cplusplus
}
#endif

#endif  // VELQUIN_EXTRACTORS_SIBLING_ENTRY_POINTS_H
