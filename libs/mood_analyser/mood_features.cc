#include "mood_analyser/mood_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "mood_analyser/spectrum.h"

namespace velquin::mood {
namespace {

// Frames of about 46 ms (1024 samples at 22 kHz), not overlapping: onsets
// closer than that do not make a track more energetic to the ear anyway.
int frameSizeFor(int sampleRate) {
  int size = 256;
  while (size * 2 <= sampleRate / 20) size *= 2;
  return size;
}

// Key profiles (Krumhansl and Kessler), from the tonic upwards in semitones.
constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

double correlation(const std::array<double, 12> &chroma, const std::array<double, 12> &profile, int tonic) {
  double meanChroma = std::accumulate(chroma.begin(), chroma.end(), 0.0) / 12;
  double meanProfile = std::accumulate(profile.begin(), profile.end(), 0.0) / 12;
  double cross = 0, chromaSquares = 0, profileSquares = 0;
  for (int pc = 0; pc < 12; ++pc) {
    double c = chroma[(pc + tonic) % 12] - meanChroma;
    double p = profile[pc] - meanProfile;
    cross += c * p;
    chromaSquares += c * c;
    profileSquares += p * p;
  }
  if (chromaSquares <= 0 || profileSquares <= 0) return 0;
  return cross / std::sqrt(chromaSquares * profileSquares);
}

double keyTendencyOf(const std::array<double, 12> &chroma) {
  double major = -1, minor = -1;
  for (int tonic = 0; tonic < 12; ++tonic) {
    major = std::max(major, correlation(chroma, kMajorProfile, tonic));
    minor = std::max(minor, correlation(chroma, kMinorProfile, tonic));
  }
  return major - minor;
}

// Onsets: peaks of the spectral flux that stand out from their
// neighbourhood and from a floor that steady tones never reach.
double onsetRate(const std::vector<double> &flux, double floor, double seconds) {
  constexpr int kReach = 8;
  int count = 0;
  for (std::size_t i = 1; i + 1 < flux.size(); ++i) {
    if (flux[i] < floor || flux[i] <= flux[i - 1] || flux[i] < flux[i + 1]) continue;
    std::size_t from = i >= kReach ? i - kReach : 0;
    std::size_t to = std::min(flux.size(), i + kReach + 1);
    double mean = std::accumulate(flux.begin() + from, flux.begin() + to, 0.0) / (to - from);
    if (flux[i] > 1.5 * mean) ++count;
  }
  return seconds > 0 ? count / seconds : 0;
}

double scaled(double value, double low, double high) { return std::clamp((value - low) / (high - low), 0.0, 1.0); }

}  // namespace

MoodFeatures measureFeatures(const AudioExcerpt &excerpt) {
  MoodFeatures features;
  const std::vector<float> &samples = excerpt.samples;
  if (samples.empty() || excerpt.sampleRate <= 0) return features;
  double squares = 0;
  for (float s : samples) squares += static_cast<double>(s) * s;
  double rms = std::sqrt(squares / samples.size());
  features.rmsDb = rms > 0 ? 20 * std::log10(rms) : -200;

  int size = frameSizeFor(excerpt.sampleRate);
  Spectrum spectrum(size);
  double binHz = static_cast<double>(excerpt.sampleRate) / size;
  int bins = size / 2 + 1;
  int fluxBins = std::min(bins, static_cast<int>(8000 / binHz) + 1);
  // Each bin's pitch class (0 = C), or -1 outside the range where a bin
  // resolves pitch well enough (below, one bin spans several semitones) and
  // harmonics still carry the key.
  std::vector<int> pitchClass(bins, -1);
  for (int k = 1; k < bins; ++k) {
    double hz = k * binHz;
    if (hz < 250 || hz > 4000) continue;
    long semitone = std::lround(12 * std::log2(hz / 440.0)) + 9;
    pitchClass[k] = static_cast<int>(((semitone % 12) + 12) % 12);
  }

  std::vector<float> magnitudes;
  std::vector<float> previous(bins, 0);
  std::vector<double> flux;
  std::array<double, 12> chroma{};
  double weightedHz = 0, weight = 0;
  for (std::size_t at = 0; at + size <= samples.size(); at += size) {
    spectrum.magnitudes(samples.data() + at, magnitudes);
    double rise = 0;
    for (int k = 1; k < bins; ++k) {
      float m = magnitudes[k];
      weightedHz += k * binHz * m;
      weight += m;
      // Spectral peaks only: the window's leakage into the neighbouring
      // bins would otherwise add semitones that were never played.
      bool peak = m > magnitudes[k - 1] && (k + 1 == bins || m >= magnitudes[k + 1]);
      if (peak && pitchClass[k] >= 0) chroma[pitchClass[k]] += m;
      // Log compression: a soft onset after silence counts like a loud one
      // after a quiet passage.
      float level = std::log1p(1000.0f * m);
      if (k < fluxBins) rise += std::max(0.0f, level - previous[k]);
      previous[k] = level;
    }
    flux.push_back(rise);
  }
  features.centroidHz = weight > 0 ? weightedHz / weight : 0;
  features.onsetsPerSecond =
      onsetRate(flux, 0.05 * fluxBins, static_cast<double>(samples.size()) / excerpt.sampleRate);
  features.keyTendency = keyTendencyOf(chroma);
  return features;
}

MoodClass classifyMood(const MoodFeatures &features) {
  double energy = 0.4 * scaled(features.rmsDb, -40, -6) + 0.4 * scaled(features.onsetsPerSecond, 0, 8) +
                  0.2 * scaled(features.centroidHz, 500, 4000);
  if (energy >= 0.7) return kMoodEnergetic;
  if (energy < 0.35) return features.keyTendency < -0.1 ? kMoodSad : kMoodCalm;
  if (features.keyTendency > 0.05) return kMoodHappy;
  if (features.keyTendency < -0.05) return kMoodSad;
  return kMoodNeutral;
}

}  // namespace velquin::mood
