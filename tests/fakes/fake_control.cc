/*
 * Holds the script of the fakes for the whole process: one replaceable function for each sort of
 * fake behaviour, and a log of the calls made. A test installs behaviours through the script
 * functions. A fake entry point logs itself with recordFakeCall, fetches a copy of its behaviour
 * through the matching current function, and runs that copy with stateMutex released, so a
 * behaviour may log or script again without deadlock. The state outlives a single test, so
 * resetFakes has to run between tests.
 */
#include "fake_control.h"

#include <atomic>
#include <mutex>

#include "extractors/argument_vector.h"
#include "media/classification.h"
#include "sibling_support/file_record.h"
#include "sibling_support/media_id.h"
#include "sibling_support/statement_binder.h"

namespace velquin::fakes {
namespace {

// The thumbnail directory is ignored, so the default import writes rows but no thumbnail file.
int32_t defaultImport(MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
  return writeDefaultRows(kind, arguments, db);
}

int32_t defaultMood(const std::string &, int32_t *mood) {
  *mood = 3;
  return 0;
}

// values must have room for four numbers; all four are overwritten, whatever the caller preset.
int32_t defaultImage(const std::string &, int32_t *values) {
  values[0] = 10;
  values[1] = 20;
  values[2] = 3;
  values[3] = 2;
  return 0;
}

int32_t defaultChapter(const std::string &) { return 0; }

int32_t defaultRead(MediaKind, const std::string &) { return 0; }

// Guards everything below: analysers are called on the framework's threads.
std::mutex stateMutex;
// Entries stand in the order in which their callers took stateMutex.
std::vector<FakeCall> callLog;
ImportBehaviour importBehaviour = defaultImport;
MoodBehaviour moodBehaviour = defaultMood;
ImageBehaviour imageBehaviour = defaultImage;
ChapterBehaviour chapterBehaviour = defaultChapter;
ReadBehaviour readBehaviour = defaultRead;
// Counted outside stateMutex, and left alone by resetFakes: zeroing it while a record is still
// held would take it to -1 at that record's release.
std::atomic<int> liveRecords{0};
// Empty means that no fault is scripted, and the probe then answers 0.
ProbeFaultBehaviour probeFault;
std::atomic<bool> moodThreadSafe{true};
std::atomic<bool> imageThreadSafe{true};

// A statement that failed to prepare is never run; both failures come back as false.
bool run(sibling::StatementBinder &statement) { return statement.prepared() && statement.run(); }

}  // namespace

void resetFakes() {
  std::lock_guard lock(stateMutex);
  callLog.clear();
  importBehaviour = defaultImport;
  moodBehaviour = defaultMood;
  imageBehaviour = defaultImage;
  chapterBehaviour = defaultChapter;
  readBehaviour = defaultRead;
  probeFault = nullptr;
  // A test that said its analysers run one call at a time must not say so
  // for the next one in the same process (as every test runs under Wine).
  moodThreadSafe = true;
  imageThreadSafe = true;
}

void scriptProbeFault(ProbeFaultBehaviour behaviour) {
  std::lock_guard lock(stateMutex);
  probeFault = std::move(behaviour);
  moodThreadSafe = true;
  imageThreadSafe = true;
}

// Takes effect only if called before the pools start, because that is when the answer is asked
// for.
void scriptAnalysersThreadSafe(bool mood, bool image) {
  moodThreadSafe = mood;
  imageThreadSafe = image;
}
bool moodAnalyserThreadSafe() { return moodThreadSafe; }
bool imageAnalyserThreadSafe() { return imageThreadSafe; }

void scriptRead(ReadBehaviour behaviour) {
  std::lock_guard lock(stateMutex);
  readBehaviour = std::move(behaviour);
}

// Returns a copy, made while the lock is still held, so a later scriptRead cannot change a
// behaviour that is already running. The other current functions work the same way.
ReadBehaviour currentReadBehaviour() {
  std::lock_guard lock(stateMutex);
  return readBehaviour;
}

int liveFakeRecords() { return liveRecords.load(); }
void fakeRecordMade() { ++liveRecords; }
void fakeRecordReleased() { --liveRecords; }

void scriptImport(ImportBehaviour behaviour) {
  std::lock_guard lock(stateMutex);
  importBehaviour = std::move(behaviour);
}
void scriptMood(MoodBehaviour behaviour) {
  std::lock_guard lock(stateMutex);
  moodBehaviour = std::move(behaviour);
}
void scriptImage(ImageBehaviour behaviour) {
  std::lock_guard lock(stateMutex);
  imageBehaviour = std::move(behaviour);
}
void scriptChapter(ChapterBehaviour behaviour) {
  std::lock_guard lock(stateMutex);
  chapterBehaviour = std::move(behaviour);
}

ImportBehaviour currentImportBehaviour() {
  std::lock_guard lock(stateMutex);
  return importBehaviour;
}
MoodBehaviour currentMoodBehaviour() {
  std::lock_guard lock(stateMutex);
  return moodBehaviour;
}
ImageBehaviour currentImageBehaviour() {
  std::lock_guard lock(stateMutex);
  return imageBehaviour;
}
ChapterBehaviour currentChapterBehaviour() {
  std::lock_guard lock(stateMutex);
  return chapterBehaviour;
}

// The thread id is taken here, on the calling thread, and replaces whatever the caller had put in
// that field.
void recordFakeCall(FakeCall call) {
  call.thread = std::this_thread::get_id();
  std::lock_guard lock(stateMutex);
  callLog.push_back(std::move(call));
}

// A copy, so a test can walk it while framework threads go on logging.
std::vector<FakeCall> fakeCalls() {
  std::lock_guard lock(stateMutex);
  return callLog;
}

// Names must match exactly: counting "AudioImport" leaves out "AudioImportRead". Each comparison
// adds 1 or 0.
std::size_t fakeCallCount(const std::string &entry) {
  std::lock_guard lock(stateMutex);
  std::size_t count = 0;
  for (const FakeCall &call : callLog) count += call.entry == entry;
  return count;
}

void setFakeFormatLists(int32_t level) { setSiblingFormatLists(formatListsOfLevel(level)); }

int32_t fakeFormatLists() { return static_cast<int32_t>(activeFormatLists()); }

// Opens no transaction of its own: if the second INSERT fails, the row of the first stays unless
// the caller rolls back.
int32_t writeDefaultRows(MediaKind kind, CommandArguments *arguments, sqlite3 *db) {
  const char *path = sibling::firstPathOfKind(arguments, kind);
  auto file = sibling::fileRecordOf(path);
  if (!file) return 7;
  std::string id = sibling::newMediaId();
  // No tags are read; the file name stands in for the title.
  std::string title = file->fileName;
  bool ok = true;
  switch (kind) {
    case VELQUIN_KIND_AUDIO: {
      sibling::StatementBinder audio(db, "INSERT INTO Audios (id, title, performer, playLength, bitrate) VALUES (?1, ?2, 'Fake Artist', '180000', 192000);");
      // The main row goes in first because the rows after it carry its id. From here on, ok stops
      // later statements from running once one has failed.
      ok = run(audio.text(1, id).text(2, title));
      sibling::StatementBinder extra(db, "INSERT INTO AudioExtraInfo (audio_id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES (?1, ?2, ?3, ?4, 'audio/mpeg', ?5);");
      ok = ok && run(extra.text(1, id).text(2, file->fileName).text(3, file->filePath).text(4, file->fileSize).text(5, file->modificationDate));
      sibling::StatementBinder genre(db, "INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES ('ID3', 'Rock', ?1);");
      ok = ok && run(genre.text(1, id));
      break;
    }
    case VELQUIN_KIND_VIDEO: {
      sibling::StatementBinder video(db, "INSERT INTO Videos (id, title, playLength, width, height, vcodec) VALUES (?1, ?2, 60000, 1920, 1080, 'h264');");
      ok = run(video.text(1, id).text(2, title));
      sibling::StatementBinder extra(db, "INSERT INTO VideoExtraInfo (video_id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES (?1, ?2, ?3, ?4, 'video/mp4', ?5);");
      ok = ok && run(extra.text(1, id).text(2, file->fileName).text(3, file->filePath).text(4, file->fileSize).text(5, file->modificationDate));
      break;
    }
    case VELQUIN_KIND_IMAGE: {
      sibling::StatementBinder image(db, "INSERT INTO Images (id, title, width, height) VALUES (?1, ?2, 4000, 3000);");
      ok = run(image.text(1, id).text(2, title));
      sibling::StatementBinder extra(db, "INSERT INTO ImageExtraInfo (image_id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES (?1, ?2, ?3, ?4, 'image/jpeg', ?5);");
      ok = ok && run(extra.text(1, id).text(2, file->fileName).text(3, file->filePath).text(4, file->fileSize).text(5, file->modificationDate));
      break;
    }
    // Texts holds the file's details itself, so one row is enough and no extra-information row
    // follows.
    case VELQUIN_KIND_TEXT: {
      sibling::StatementBinder text(db, "INSERT INTO Texts (id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES (?1, ?2, ?3, ?4, 'text/plain', ?5);");
      ok = run(text.text(1, id).text(2, file->fileName).text(3, file->filePath).text(4, file->fileSize).text(5, file->modificationDate));
      break;
    }
    default:
      return 7;
  }
  return ok ? 0 : 7;
}

}  // namespace velquin::fakes

// Found by name by the framework at its start (common/file_identity.h).
extern "C" VELQUIN_FAKE_API int velquin_test_file_probe_fault(const char *path) {
  velquin::fakes::ProbeFaultBehaviour behaviour;
  {
    // The inner block frees the mutex before the behaviour runs; stateMutex is not recursive, so a
    // behaviour that called scriptProbeFault under it would deadlock.
    std::lock_guard lock(velquin::fakes::stateMutex);
    behaviour = velquin::fakes::probeFault;
  }
  return behaviour ? behaviour(path) : 0;
}
