// What the mood is judged from, measured on an excerpt, and the judgement.
#ifndef VELQUIN_MOOD_ANALYSER_MOOD_FEATURES_H
#define VELQUIN_MOOD_ANALYSER_MOOD_FEATURES_H

#include "mood_analyser/audio_excerpt.h"
#include "mood_analyser/mood_classes.h"

namespace velquin::mood {

struct MoodFeatures {
  double rmsDb = -200;         // loudness, dB below full scale
  double centroidHz = 0;       // spectral brightness
  double onsetsPerSecond = 0;  // note and beat density
  double keyTendency = 0;      // best major fit minus best minor fit, -2..2
};

MoodFeatures measureFeatures(const AudioExcerpt &excerpt);

// Below this the excerpt counts as silence and gets no class.
inline constexpr double kSilenceDb = -60;

// The class of audible features (rmsDb at least kSilenceDb).
MoodClass classifyMood(const MoodFeatures &features);

}  // namespace velquin::mood

#endif  // VELQUIN_MOOD_ANALYSER_MOOD_FEATURES_H
