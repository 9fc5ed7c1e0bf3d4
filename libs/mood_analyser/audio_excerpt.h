// The stretch of a track the mood is judged on, as mono samples.
#ifndef VELQUIN_MOOD_ANALYSER_AUDIO_EXCERPT_H
#define VELQUIN_MOOD_ANALYSER_AUDIO_EXCERPT_H

#include <cstdint>
#include <string>
#include <vector>

namespace velquin::mood {

struct AudioExcerpt {
  int sampleRate = 0;
  std::vector<float> samples;  // mono, nominally -1..1
};

// Up to 60 s of the track at a narrow path: from 30 s on when the track is
// longer than 90 s (intros are often quieter than the song), else from the
// start. Rates above 32 kHz are halved, by averaging pairs, until they are
// not: the features need nothing above 8 kHz. Only the excerpt is decoded,
// and of a long track only about the excerpt is read: the container's seek
// goes to 0:30 (for MP3, through its table of contents or bit rate). Answers
// a MoodAnalysisResult.
int32_t decodeExcerpt(const std::string &path, AudioExcerpt &excerpt);

}  // namespace velquin::mood

#endif  // VELQUIN_MOOD_ANALYSER_AUDIO_EXCERPT_H
