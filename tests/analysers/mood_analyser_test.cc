// Mood classes of generated tracks with known character, and the rule that
// a track that cannot be analysed never keeps the preset class.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "analyser_media.h"
#include "mood_analyser/mood_classes.h"
#include "support/test_library.h"

namespace velquin::testing {
namespace {

using Outcome = std::pair<int32_t, int32_t>;  // result, mood

// What this process has read through read calls so far ("rchar").
uint64_t bytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

class MoodAnalyser : public ::testing::Test {
 protected:
  void SetUp() override {
    extract_ = analyserEntry<MoodExtractor>("mood_analyser", "QelMoodExtractor");
    ASSERT_NE(extract_, nullptr);
  }
  // The framework presets 5 before each call.
  Outcome analyse(const std::string &path) {
    int32_t mood = kMoodEnergetic;
    int32_t result = extract_(path.c_str(), &mood);
    return {result, mood};
  }

  TempDir dir_;
  MoodExtractor extract_ = nullptr;
};

// A slow, quiet sine and loud noise bursts eight times a second: the two
// ends of the scale.
constexpr const char *kQuietSine = "synth 20 sine 220 vol 0.03";
constexpr const char *kPercussion = "synth 0.04 whitenoise vol 0.9 pad 0 0.085 repeat 159";

// Three sines mixed, each a channel of their own before the mix-down.
std::string triad(const std::string &frequencies) {
  std::string command = "sox -n -r 44100 -c 3 -t wav - synth 20";
  std::size_t at = 0;
  while (at < frequencies.size()) {
    std::size_t space = frequencies.find(' ', at);
    if (space == std::string::npos) space = frequencies.size();
    command += " sine " + frequencies.substr(at, space - at);
    at = space + 1;
  }
  return command + " vol 0.2 | sox - -c 1 '%s'";
}

TEST_F(MoodAnalyser, TracksOfKnownCharacterGetTheirClass) {
  struct Case {
    const char *name;
    std::string make;
    int32_t mood;
  };
  const Case cases[] = {
      {"sine.wav", std::string("sox -n -r 44100 '%s' ") + kQuietSine, kMoodCalm},
      {"drums.wav", std::string("sox -n -r 44100 '%s' ") + kPercussion, kMoodEnergetic},
      // Quiet sustained chords: the key alone tells calm from sad.
      {"g-major.wav", triad("392 494 587"), kMoodCalm},
      {"a-minor.wav", triad("440 523 659"), kMoodSad},
      // The same as MP3 and Opus, decoded through other codecs and rates.
      {"sine.mp3", std::string("sox -n -r 44100 -t wav - ") + kQuietSine + " | ffmpeg -y -i - -c:a libmp3lame '%s'",
       kMoodCalm},
      {"drums.opus", std::string("sox -n -r 48000 -c 2 -t wav - ") + kPercussion + " | ffmpeg -y -i - '%s'",
       kMoodEnergetic},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.file(c.name);
    std::string command = c.make;
    command.replace(command.find("%s"), 2, path);
    ASSERT_TRUE(makeMedia(command));
    EXPECT_EQ(analyse(path), Outcome(kMoodAnalysed, c.mood));
  }
}

TEST_F(MoodAnalyser, ALongTrackIsJudgedAfterItsIntro) {
  // 30 s of quiet sine, then 80 s of percussion: the excerpt starts at 0:30.
  std::string intro = dir_.file("intro.wav");
  std::string body = dir_.file("body.wav");
  std::string track = dir_.file("long.mp3");
  ASSERT_TRUE(makeMedia("sox -n -r 44100 '" + intro + "' synth 30 sine 220 vol 0.03"));
  ASSERT_TRUE(makeMedia("sox -n -r 44100 '" + body + "' synth 0.04 whitenoise vol 0.9 pad 0 0.085 repeat 639"));
  ASSERT_TRUE(makeMedia("sox '" + intro + "' '" + body + "' -t wav - | ffmpeg -y -i - -c:a libmp3lame '" + track + "'"));
  uint64_t before = bytesReadByThisProcess();
  EXPECT_EQ(analyse(track), Outcome(kMoodAnalysed, kMoodEnergetic));
  // Only about the excerpt is read (60 of 110 s), not the 30 s before it:
  // the seek goes through the file's table of contents.
  EXPECT_LT(bytesReadByThisProcess() - before, std::filesystem::file_size(track) * 70 / 100);
}

TEST_F(MoodAnalyser, WhatCannotBeAnalysedGetsNoClass) {
  std::string silence = dir_.file("silence.wav");
  ASSERT_TRUE(makeMedia("sox -n -r 44100 '" + silence + "' trim 0 5"));
  std::string whisper = dir_.file("whisper.flac");
  ASSERT_TRUE(makeMedia("sox -n -r 44100 '" + whisper + "' synth 5 sine 440 vol 0.0005"));
  std::string blip = dir_.file("blip.wav");
  ASSERT_TRUE(makeMedia("sox -n -r 44100 '" + blip + "' synth 0.2 sine 440"));
  std::string mute = dir_.file("mute.mp4");
  ASSERT_TRUE(makeMedia("ffmpeg -y -f lavfi -i color=c=red:s=64x64:d=2 '" + mute + "'"));
  std::string text = dir_.file("notes.mp3");
  writeText(text, std::string(4000, 'x'));
  const std::pair<std::string, int32_t> cases[] = {
      {silence, kMoodSilent},
      {whisper, kMoodSilent},
      {blip, kMoodTooShort},
      {mute, kMoodNoAudio},
      {text, kMoodUnreadable},
      {dir_.file("absent.mp3"), kMoodUnreadable},
      {"", kMoodNoArgument},
  };
  for (const auto &[path, result] : cases) {
    EXPECT_EQ(analyse(path), Outcome(result, kMoodNone)) << path;
  }
  int32_t mood = kMoodEnergetic;
  EXPECT_EQ(extract_(nullptr, &mood), kMoodNoArgument);
  EXPECT_EQ(mood, kMoodNone);
  EXPECT_EQ(extract_(silence.c_str(), nullptr), kMoodNoArgument);
}

}  // namespace
}  // namespace velquin::testing
