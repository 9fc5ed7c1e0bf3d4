// The scripting side of the fake sibling libraries. Framework tests run the
// real libvelquin with these fakes loaded in place of the real extractors and
// analysers; each test says what the fakes do and reads back every call.
#ifndef VELQUIN_TESTS_FAKES_FAKE_CONTROL_H
#define VELQUIN_TESTS_FAKES_FAKE_CONTROL_H

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "velquin.h"

#define VELQUIN_FAKE_API __attribute__((visibility("default")))

namespace velquin::fakes {

// One call into a fake, in the order the calls happened.
struct FakeCall {
  std::string entry;               // "AudioImport", "QelMoodExtractor", "InitAudioExtractor", ...
  std::vector<std::string> paths;  // the vector's paths, or the analyser's path (UTF-8)
  int32_t pathCount = 0;           // slot 0 of the vector
  sqlite3 *db = nullptr;
  std::string thumbnailDir;
  bool thumbnailDirGiven = false;
  std::u16string widePath;         // the chapter analyser's UTF-16 path
  int32_t presetMood = 0;          // *mood on entry to the mood analyser
  int32_t presetValues[4] = {0, 0, 0, 0};
  std::thread::id thread;
};

// An import fake's behaviour: gets the kind it stands for (1, 2, 4, 6), the
// vector, the connection and the thumbnail directory (null for text).
using ImportBehaviour = std::function<int32_t(MediaKind, CommandArguments *, sqlite3 *, const char *)>;
using MoodBehaviour = std::function<int32_t(const std::string &narrowPath, int32_t *mood)>;
using ImageBehaviour = std::function<int32_t(const std::string &path, int32_t *values)>;
using ChapterBehaviour = std::function<int32_t(const std::string &utf8Path)>;
// The read half of a fake with the split pair (audio and image): gets the
// kind and the path the import function would pick; 0 makes a record, any
// other value is the read's failure. Runs on the framework's extraction
// threads; the write half runs the import behaviour with the record's vector.
using ReadBehaviour = std::function<int32_t(MediaKind, const std::string &path)>;

// Back to the defaults and an empty call log: every import writes the
// default rows and answers 0; every split read answers 0; mood 3; image
// values {10, 20, 3, 2}; chapters 0; mood and image analysers thread-safe.
VELQUIN_FAKE_API void resetFakes();

VELQUIN_FAKE_API void scriptImport(ImportBehaviour behaviour);
VELQUIN_FAKE_API void scriptMood(MoodBehaviour behaviour);
VELQUIN_FAKE_API void scriptImage(ImageBehaviour behaviour);
VELQUIN_FAKE_API void scriptChapter(ChapterBehaviour behaviour);
VELQUIN_FAKE_API void scriptRead(ReadBehaviour behaviour);

// What the fake mood and image analysers' optional ThreadSafe functions
// answer (both true after resetFakes), asked when the pools start. The
// chapter analyser's fake has no such function: it stands for a host's
// build of an analyser that is called one file at a time.
VELQUIN_FAKE_API void scriptAnalysersThreadSafe(bool mood, bool image);
VELQUIN_FAKE_API bool moodAnalyserThreadSafe();
VELQUIN_FAKE_API bool imageAnalyserThreadSafe();

// Records made by the split reads and not yet released by a write.
VELQUIN_FAKE_API int liveFakeRecords();
VELQUIN_FAKE_API void fakeRecordMade();
VELQUIN_FAKE_API void fakeRecordReleased();

// The rows a real extractor writes for the first path of `kind` in the
// vector: main row and extra-information row (or the Texts row) with
// filePath, fileName, fileSize and modificationDate, plus a genre row for
// audio. Answers 0, or 7 when there is no such path or a statement failed.
VELQUIN_FAKE_API int32_t writeDefaultRows(MediaKind kind, CommandArguments *arguments, sqlite3 *db);

// The framework's file-system probe seam (common/file_identity.h): the
// error number that probing a path fails with (EIO, ENOTCONN...), 0 for the
// real call. Cleared by resetFakes; read by the framework from any thread.
using ProbeFaultBehaviour = std::function<int(const std::string &path)>;
VELQUIN_FAKE_API void scriptProbeFault(ProbeFaultBehaviour behaviour);
// The lists the fakes pick their paths by (1 original, 2 extended): the
// audio and image fakes export <Kind>ImportFormatLists and set it; the
// video and text fakes stand for a host's build without that entry point.
// Not logged as a call, so that start-up sequences stay as they were.
VELQUIN_FAKE_API void setFakeFormatLists(int32_t level);
VELQUIN_FAKE_API int32_t fakeFormatLists();

VELQUIN_FAKE_API std::vector<FakeCall> fakeCalls();
VELQUIN_FAKE_API std::size_t fakeCallCount(const std::string &entry);

// Used by the fake libraries themselves.
VELQUIN_FAKE_API void recordFakeCall(FakeCall call);
VELQUIN_FAKE_API ImportBehaviour currentImportBehaviour();
VELQUIN_FAKE_API MoodBehaviour currentMoodBehaviour();
VELQUIN_FAKE_API ImageBehaviour currentImageBehaviour();
VELQUIN_FAKE_API ChapterBehaviour currentChapterBehaviour();
VELQUIN_FAKE_API ReadBehaviour currentReadBehaviour();

}  // namespace velquin::fakes

#endif  // VELQUIN_TESTS_FAKES_FAKE_CONTROL_H
