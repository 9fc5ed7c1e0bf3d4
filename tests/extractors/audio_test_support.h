// Shared by the audio extractor tests: a started framework over a fresh
// library with the real sibling libraries, rows read back through the
// host's SQL export, tagged tracks made with ffmpeg, and a child process
// for inputs that might hang or crash.
#ifndef VELQUIN_TESTS_EXTRACTORS_AUDIO_TEST_SUPPORT_H
#define VELQUIN_TESTS_EXTRACTORS_AUDIO_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_library.h"

namespace velquin::testing {

using Row = std::vector<std::optional<std::string>>;

class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(library.init(), 0); }
  void TearDown() override { VelquinTerminate(); }

  ResultCode import(int32_t command, std::initializer_list<std::string> paths) {
    ArgVector args(paths);
    return VelquinAPI(command, args.get());
  }

  TestLibrary library;
};

// The rows of a query on the main connection (uncommitted rows included).
std::vector<Row> queryRows(const std::string &sql);
// The first column of the first row, "<none>" without a row, "<null>" for NULL.
std::string queryText(const std::string &sql);
int64_t rowCount(const std::string &table);
// One SQL literal of the text, for building test queries.
std::string sqlLiteral(const std::string &text);

// True when the path's extension puts it in the framework's audio list and
// no list tested before it (image, video).
bool classifiesAsAudio(const std::string &path);
bool classifiesAsText(const std::string &path);

// Runs `ffmpeg -y <arguments>`; true when it succeeded.
bool runFfmpeg(const std::string &arguments);
// A one-second stereo tone at `path` (the extension picks the format) with the
// given tags (-metadata key=value) and, when `cover` names an image, that
// image embedded as the front cover.
bool makeTrack(const std::string &path, const std::map<std::string, std::string> &tags,
               const std::string &cover = {});
// A small JPEG test picture.
bool makeCoverJpeg(const std::string &path, const std::string &colour = "red");

// Runs `body` in a child process with a time and memory limit. Answers the
// child's exit status, or -1 when it was killed (a crash, the time limit).
int runIsolated(const std::function<int()> &body, int seconds);

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_EXTRACTORS_AUDIO_TEST_SUPPORT_H
