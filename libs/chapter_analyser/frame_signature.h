// A picture shrunk to a fixed small size, and how far two such pictures
// are apart: the measure behind every scene decision.
#ifndef VELQUIN_CHAPTER_ANALYSER_FRAME_SIGNATURE_H
#define VELQUIN_CHAPTER_ANALYSER_FRAME_SIGNATURE_H

#include <array>
#include <cstdint>

#include "sibling_support/ffmpeg_owners.h"

namespace velquin::chapters {

inline constexpr int kSignatureWidth = 64;
inline constexpr int kSignatureHeight = 36;

struct FrameSignature {
  std::array<uint8_t, kSignatureWidth * kSignatureHeight * 3> rgb{};
};

// Shrinks decoded frames to signatures, reusing its scaler while the frame
// size and format stay the same.
class SignatureMaker {
 public:
  // False when the frame cannot be converted.
  bool make(const AVFrame &frame, FrameSignature &out);

 private:
  sibling::ScalerOwner scaler_;
};

// 0 for equal pictures, 1 for pictures with nothing in common: the mean of
// the per-pixel colour difference and of the colour-histogram distance, so
// that both a change of layout and a change of palette count.
double signatureDistance(const FrameSignature &a, const FrameSignature &b);

}  // namespace velquin::chapters

#endif  // VELQUIN_CHAPTER_ANALYSER_FRAME_SIGNATURE_H
