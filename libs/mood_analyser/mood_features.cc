#include "mood_analyser/mood_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "mood_analyser/fourier_transform.h"

namespace velquin::mood {
namespace {

// Frames of about 46 ms (1024 samples at 22 kHz), not overlapping: onsets
// closer than that do not make a track more energetic to the ear anyway.
int frameSizeFor(int sampleRate) {
  int size = 256;
  while (size * 2 <= sampleRate / 20) size *= 2;
  return size;
}

// Key templates, from the tonic upwards in semitones: the notes of the
// scale, the tonic triad twice. A major key and its relative minor share
// their notes, so the triads decide; both templates hold the same values,
// so neither is favoured by its mere shape.
constexpr std::array<double, 12> kMajorProfile = {2, 0, 1, 0, 2, 1, 0, 2, 0, 1, 0, 1};
constexpr std::array<double, 12> kMinorProfile = {2, 0, 1, 2, 0, 1, 0, 2, 1, 0, 1, 0};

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

// 0 unless some key fits at all well: noise and drums fit every profile a
// little, and which one a little better means nothing.
double keyTendencyOf(const std::array<double, 12> &chroma) {
  constexpr double kClearKey = 0.5;
  double major = -1, minor = -1;
  for (int tonic = 0; tonic < 12; ++tonic) {
    major = std::max(major, correlation(chroma, kMajorProfile, tonic));
    minor = std::max(minor, correlation(chroma, kMinorProfile, tonic));
  }
  return std::max(major, minor) >= kClearKey ? major - minor : 0;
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
  // Chroma comes from spectral peaks between these: below, the bins are
  // too coarse even with interpolation; above, harmonics no longer carry
  // the key.
  int chromaLow = std::max(2, static_cast<int>(100 / binHz));
  int chromaHigh = std::min(bins - 2, static_cast<int>(4000 / binHz));

  std::vector<float> magnitudes;
  std::vector<float> previous(fluxBins, 0);
  std::vector<double> flux;
  flux.reserve(samples.size() / size + 1);
  std::array<double, 12> chroma{};
  double weightedHz = 0, weight = 0;
  for (std::size_t at = 0; at + size <= samples.size(); at += size) {
    spectrum.magnitudes(samples.data() + at, magnitudes);
    double rise = 0;
    for (int k = 1; k < bins; ++k) {
      float m = magnitudes[k];
      weightedHz += k * binHz * m;
      weight += m;
      if (k < fluxBins) {
        // Log compression: a soft onset after silence counts like a loud
        // one after a quiet passage.
        float level = std::log1p(1000.0f * m);
        rise += std::max(0.0f, level - previous[k]);
        previous[k] = level;
      }
    }
    flux.push_back(rise);
    for (int k = chromaLow; k <= chromaHigh; ++k) {
      float m = magnitudes[k];
      // Peaks only (the window's leakage into neighbouring bins would add
      // semitones never played), each placed between bins by a parabola
      // through it and its neighbours, so that a bin wider than a semitone
      // still names the right one.
      if (!(m > magnitudes[k - 1] && m >= magnitudes[k + 1]) || m < 1e-4f) continue;
      float left = magnitudes[k - 1], right = magnitudes[k + 1];
      float curvature = left - 2 * m + right;
      double offset = curvature < 0 ? 0.5 * (left - right) / curvature : 0;
      double hz = (k + offset) * binHz;
      long semitone = std::lround(12 * std::log2(hz / 440.0)) + 9;
      chroma[static_cast<std::size_t>(((semitone % 12) + 12) % 12)] += m;
    }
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
