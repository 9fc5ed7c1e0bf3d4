// The seven sibling libraries as fakes. Each is built as a shared library of
// its own with the real library's file name (one source, one entry group per
// library, chosen by FAKE_LIBRARY_*), so the framework loads it in place of
// the real one when the fakes' directory comes first on the library path.
#include <memory>
#include <string>
#include <vector>

#include "common/platform.h"
#include "extractors/argument_vector.h"
#include "extractors/sibling_entry_points.h"
#include "fake_control.h"
#include "media/classification.h"
#include "sibling_support/file_record.h"

namespace {

using velquin::fakes::FakeCall;

// Copies the arguments into the log entry, so the entry stays valid after the caller frees its
// vector. Slot 0 holds the count and the paths start at slot 1: a vector of 2, "a.mp3", "b.jpg"
// gives pathCount 2 and those two paths. A null vector gives 0 and no paths.
FakeCall importCall(const char *entry, CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  FakeCall call;
  call.entry = entry;
  call.db = db;
  // Kept as a flag of its own because a null directory and an empty one would both leave
  // thumbnailDir empty.
  call.thumbnailDirGiven = thumbnailDir != nullptr;
  if (thumbnailDir) call.thumbnailDir = thumbnailDir;
  if (arguments) {
    call.pathCount = velquin::argumentCount(arguments);
    for (int32_t i = 1; i <= call.pathCount; ++i) {
      const char *path = velquin::argumentPath(arguments, i);
      // A null slot still gets an entry, so paths[i - 1] keeps matching slot i.
      call.paths.push_back(path ? path : "<null>");
    }
  }
  return call;
}

// For calls that have no argument vector. Each library compiles only its own entry group, so some
// of these helpers go unused in some builds.
[[maybe_unused]] FakeCall plainCall(const char *entry) {
  FakeCall call;
  call.entry = entry;
  return call;
}

// The call is logged before the behaviour runs, so a behaviour that reads the log finds its own
// call there. The behaviour is fetched anew at each call, so a test can change it between two
// imports.
[[maybe_unused]] int32_t runImport(MediaKind kind, const char *entry, CommandArguments *arguments, sqlite3 *db,
                                   const char *thumbnailDir) {
  velquin::fakes::recordFakeCall(importCall(entry, arguments, db, thumbnailDir));
  return velquin::fakes::currentImportBehaviour()(kind, arguments, db, thumbnailDir);
}

}  // namespace

// The record of the fakes' split pair: the vector it was read from, so that
// the write half can run the scripted import on it.
struct VelquinImportRecord {
  // The write half is given only the record and a connection, so the kind has to travel in here.
  MediaKind kind;
  std::vector<std::string> paths;
  std::string thumbnailDir;
  // Lets the write half pass on a null directory where the read half was given null.
  bool thumbnailDirGiven;
};

namespace {

// On success the caller owns the new record and hands it back through runWrite, which frees it. On
// failure the record stays null and the live count is unchanged, so no write is owed.
[[maybe_unused]] int32_t runRead(MediaKind kind, const char *entry, CommandArguments *arguments,
                                 const char *thumbnailDir, VelquinImportRecord **record) {
  // The read half has no connection, so its log entry carries a null db.
  FakeCall call = importCall(entry, arguments, nullptr, thumbnailDir);
  velquin::fakes::recordFakeCall(call);
  *record = nullptr;
  // The behaviour sees just the path picked for this kind, or an empty string when the vector has
  // none, while the log keeps every path.
  const char *path = velquin::sibling::firstPathOfKind(arguments, kind);
  int32_t result = velquin::fakes::currentReadBehaviour()(kind, path != nullptr ? path : "");
  if (result != 0) return result;
  *record = new VelquinImportRecord{kind, call.paths, call.thumbnailDir, call.thumbnailDirGiven};
  velquin::fakes::fakeRecordMade();
  return 0;
}

// Takes ownership of the record, which is freed on every way out, including a behaviour that
// throws. The live count drops before anything is logged or run, so a behaviour that asks for it
// no longer finds this record counted.
[[maybe_unused]] int32_t runWrite(const char *entry, VelquinImportRecord *record, sqlite3 *db) {
  std::unique_ptr<VelquinImportRecord> owned(record);
  velquin::fakes::fakeRecordReleased();
  FakeCall call;
  call.entry = entry;
  call.db = db;
  call.paths = owned->paths;
  call.pathCount = static_cast<int32_t>(owned->paths.size());
  velquin::fakes::recordFakeCall(call);
  // A null connection means release only: the call is logged and the record freed, but no import
  // behaviour runs.
  if (db == nullptr) return 0;
  // Rebuilds the argument vector in the layout importCall reads, with the count stored as the
  // pointer value of slot 0. Two paths give three slots: 2, first path, second path.
  std::vector<void *> slots{reinterpret_cast<void *>(static_cast<intptr_t>(owned->paths.size()))};
  // The slots borrow the record's strings, so owned must outlive the behaviour's call below.
  for (std::string &path : owned->paths) slots.push_back(path.data());
  return velquin::fakes::currentImportBehaviour()(owned->kind, slots.data(), db,
                                                  owned->thumbnailDirGiven ? owned->thumbnailDir.c_str() : nullptr);
}

// This library's own copy of the classification, and the control library's
// (whose default rows pick the path too).
[[maybe_unused]] void tellFormatLists(int32_t level) {
  // Both copies must be set together: runRead picks its path by this library's lists and
  // writeDefaultRows by the control library's, so with one left behind they could pick different
  // files from the same vector.
  velquin::setSiblingFormatLists(velquin::formatListsOfLevel(level));
  velquin::fakes::setFakeFormatLists(level);
}

}  // namespace

extern "C" {

#if defined(FAKE_LIBRARY_AUDIO_EXTRACTOR)
// Start and stop are only logged and answer 0; no behaviour can make them fail.
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void) {
  velquin::fakes::recordFakeCall(plainCall("InitAudioExtractor"));
  return 0;
}
VELQUIN_SIBLING_API int32_t TerminateAudioExtractor(void) {
  velquin::fakes::recordFakeCall(plainCall("TerminateAudioExtractor"));
  return 0;
}
// The one-step import: it makes no record, so the live count does not move.
VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  return runImport(VELQUIN_KIND_AUDIO, "AudioImport", arguments, db, thumbnailDir);
}
// The audio and image fakes have the split pair; the video and text fakes
// stand for a host's build without it.
VELQUIN_SIBLING_API int32_t AudioImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  return runRead(VELQUIN_KIND_AUDIO, "AudioImportRead", arguments, thumbnailDir, record);
}
VELQUIN_SIBLING_API int32_t AudioImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  return runWrite("AudioImportWrite", record, db);
}
VELQUIN_SIBLING_API void AudioImportFormatLists(int32_t level) { tellFormatLists(level); }
#endif

#if defined(FAKE_LIBRARY_VIDEO_EXTRACTOR)
VELQUIN_SIBLING_API int32_t InitVideoExtractor(void) {
  velquin::fakes::recordFakeCall(plainCall("InitVideoExtractor"));
  return 0;
}
VELQUIN_SIBLING_API int32_t TerminateVideoExtractor(void) {
  velquin::fakes::recordFakeCall(plainCall("TerminateVideoExtractor"));
  return 0;
}
VELQUIN_SIBLING_API int32_t VideoImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  return runImport(VELQUIN_KIND_VIDEO, "VideoImport", arguments, db, thumbnailDir);
}
#endif

#if defined(FAKE_LIBRARY_IMAGE_EXTRACTOR)
VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  return runImport(VELQUIN_KIND_IMAGE, "ImageImport", arguments, db, thumbnailDir);
}
VELQUIN_SIBLING_API int32_t ImageImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  return runRead(VELQUIN_KIND_IMAGE, "ImageImportRead", arguments, thumbnailDir, record);
}
VELQUIN_SIBLING_API int32_t ImageImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  return runWrite("ImageImportWrite", record, db);
}
VELQUIN_SIBLING_API void ImageImportFormatLists(int32_t level) { tellFormatLists(level); }
#endif

#if defined(FAKE_LIBRARY_TEXT_EXTRACTOR)
// This entry point takes no thumbnail directory; the null passed on is logged as not given.
VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *arguments, sqlite3 *db) {
  return runImport(VELQUIN_KIND_TEXT, "TextImport", arguments, db, nullptr);
}
#endif

#if defined(FAKE_LIBRARY_CHAPTER_ANALYSER)
// Logs the path both as it came, in widePath, and converted, in paths. A null path still logs one
// empty entry and reaches the behaviour as an empty string.
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractor(const char16_t *utf16Path) {
  FakeCall call = plainCall("QelAutoChapterExtractor");
  std::string utf8;
  if (utf16Path) {
    call.widePath = utf16Path;
#if !defined(_WIN32)
    // The conversion the real analyser makes back to a file name: a byte
    // that is not UTF-8 comes back as that byte.
    utf8 = velquin::narrowPathOfWide(utf16Path).value_or("");
#else
    // Test paths are ASCII or two-byte UTF-8; enough to tell them apart.
    for (char16_t unit : call.widePath) {
      if (unit < 0x80) {
        utf8.push_back(static_cast<char>(unit));
      } else if (unit < 0x800) {
        // Five bits go in the lead byte and six in the next: U+00E9 becomes C3 A9.
        utf8.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
      } else {
        // Four bits, then six and six: U+20AC becomes E2 82 AC.
        utf8.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        utf8.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
      }
    }
#endif
  }
  call.paths.push_back(utf8);
  velquin::fakes::recordFakeCall(call);
  return velquin::fakes::currentChapterBehaviour()(utf8);
}
VELQUIN_SIBLING_API int32_t QelAutoChapterTerminate(void) {
  velquin::fakes::recordFakeCall(plainCall("QelAutoChapterTerminate"));
  return 0;
}
#endif

#if defined(FAKE_LIBRARY_MOOD_ANALYSER)
// The value in mood on entry is logged before the behaviour can overwrite it, so a test can check
// what the caller had preset.
VELQUIN_SIBLING_API int32_t QelMoodExtractor(const char *narrowPath, int32_t *mood) {
  FakeCall call = plainCall("QelMoodExtractor");
  call.paths.push_back(narrowPath ? narrowPath : "<null>");
  call.presetMood = mood ? *mood : 0;
  velquin::fakes::recordFakeCall(call);
  return velquin::fakes::currentMoodBehaviour()(narrowPath ? narrowPath : "", mood);
}
VELQUIN_SIBLING_API int32_t QelMoodExtractorThreadSafe(void) {
  return velquin::fakes::moodAnalyserThreadSafe() ? 1 : 0;
}
#endif

#if defined(FAKE_LIBRARY_IMAGE_ANALYSER)
// All four pointers must be valid, as they are read before the behaviour runs.
VELQUIN_SIBLING_API int32_t QelImageExtractor(const char *utf8Path, int32_t *value1, int32_t *value2,
                                              int32_t *value3, int32_t *value4) {
  FakeCall call = plainCall("QelImageExtractor");
  call.paths.push_back(utf8Path ? utf8Path : "<null>");
  call.presetValues[0] = *value1;
  call.presetValues[1] = *value2;
  call.presetValues[2] = *value3;
  call.presetValues[3] = *value4;
  velquin::fakes::recordFakeCall(call);
  // Gathers the four separate values into the array a behaviour expects. It starts from the
  // presets, so a slot the behaviour leaves alone goes back unchanged; the default behaviour turns
  // any presets into 10, 20, 3, 2.
  int32_t values[4] = {*value1, *value2, *value3, *value4};
  int32_t result = velquin::fakes::currentImageBehaviour()(utf8Path ? utf8Path : "", values);
  *value1 = values[0];
  *value2 = values[1];
  *value3 = values[2];
  *value4 = values[3];
  // The values have been copied back by now whatever the result, so a behaviour that fails can
  // still change them.
  return result;
}
// Reads the flag at each call, so the answer follows the latest scriptAnalysersThreadSafe or
// resetFakes.
VELQUIN_SIBLING_API int32_t QelImageExtractorThreadSafe(void) {
  return velquin::fakes::imageAnalyserThreadSafe() ? 1 : 0;
}
#endif

}  // extern "C"
