// The mood analyser: a track's first minute (from 0:30 when the track is
// longer than 1:30) decoded to mono, four features, and one of five classes.
//
//   1 calm       quiet, slow and dull, not clearly in a minor key
//   2 sad        quiet or moderate, in a minor key
//   3 neutral    moderate energy, no clear key tendency
//   4 happy      moderate energy, in a major key
//   5 energetic  loud, dense onsets and bright
//
// Energy is a weighted mean (0.4, 0.4, 0.2) of loudness (RMS, -40 dBFS to
// -6 dBFS), onset rate (0 to 8 onsets a second) and brightness (spectral
// centroid, 500 Hz to 4 kHz), each scaled to 0..1: at least 0.7 is energetic,
// below 0.35 calm or sad. The key tendency compares how well the track's
// pitch-class profile (from spectral peaks, 100 Hz to 4 kHz) fits the best
// major and the best minor key; it counts only when some key fits clearly.
//
// QelMoodExtractor(path, mood) answers one of the values below. On every
// value but kMoodAnalysed it sets *mood to 0 (when mood is not null), so that
// a track that could not be analysed is never stored with a class. The path
// is the narrow form (UTF-8 on Linux); only a regular file is opened (a FIFO
// or device is unreadable), and one track may take kMoodAnalysisBudget
// (sibling_support/time_budget.h, 30 s) before the call gives up with
// kMoodTimedOut. Calls hold no state between them: any
// thread may call, also several at once.
#ifndef VELQUIN_MOOD_ANALYSER_MOOD_CLASSES_H
#define VELQUIN_MOOD_ANALYSER_MOOD_CLASSES_H

#include <stdint.h>

enum MoodClass : int32_t {
  kMoodNone = 0,  // not analysed: the framework stores nothing
  kMoodCalm = 1,
  kMoodSad = 2,
  kMoodNeutral = 3,
  kMoodHappy = 4,
  kMoodEnergetic = 5
};

enum MoodAnalysisResult : int32_t {
  kMoodAnalysed = 0,
  kMoodNoArgument = 1,     // null path or null mood
  kMoodUnreadable = 2,     // no regular file, not one FFmpeg can open and probe, or a metadata flood
  kMoodNoAudio = 3,        // no audio stream, or its codec cannot be decoded
  kMoodTooShort = 4,       // less than half a second could be decoded
  kMoodSilent = 5,         // below -60 dBFS throughout
  kMoodInternalError = 6,  // memory ran out, or another unexpected fault
  kMoodTimedOut = 7        // the track took longer than the budget
};

#endif  // VELQUIN_MOOD_ANALYSER_MOOD_CLASSES_H
