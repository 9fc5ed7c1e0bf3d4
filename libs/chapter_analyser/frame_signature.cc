/*
 * Reduces a decoded frame to 64x36 RGB through a cached scaler, then scores two such pictures by
 * averaging a position-bound colour difference with a position-free histogram difference. Both
 * parts are brought to the range 0 to 1 before they are averaged, so neither outweighs the other.
 */
#include "chapter_analyser/frame_signature.h"

#include <cstdlib>

namespace velquin::chapters {

bool SignatureMaker::make(const AVFrame &frame, FrameSignature &out) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  // Area averaging: every source pixel counts, so noise and fine texture
  // average out instead of flickering through point samples.
  SwsContext *next = sws_getCachedContext(scaler_.get(), frame.width, frame.height,
                                          static_cast<AVPixelFormat>(frame.format), kSignatureWidth,
                                          kSignatureHeight, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
  // A context it does not hand back (replaced, or failed) it has freed.
  if (next != scaler_.get()) {
    (void)scaler_.release();
    // Without the release above, reset would free the old context a second time.
    scaler_.reset(next);
  }
  if (!scaler_) return false;
  return sibling::scaleToRgb(scaler_.get(), frame, kSignatureWidth, kSignatureHeight, out.rgb.data());
}

double signatureDistance(const FrameSignature &a, const FrameSignature &b) {
  constexpr int kBinsPerChannel = 4;
  constexpr int kBins = kBinsPerChannel * kBinsPerChannel * kBinsPerChannel;
  int histogramA[kBins] = {};
  int histogramB[kBins] = {};
  long pixelDifference = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    int binA = 0;
    int binB = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      pixelDifference += std::abs(static_cast<int>(a.rgb[i + c]) - static_cast<int>(b.rgb[i + c]));
      // Each channel falls into one of 4 ranges of 64 levels, and the three digits form a base-4
      // number: (200, 100, 10) gives 3, 1, 0 and so bin 52.
      binA = binA * kBinsPerChannel + a.rgb[i + c] / (256 / kBinsPerChannel);
      binB = binB * kBinsPerChannel + b.rgb[i + c] / (256 / kBinsPerChannel);
    }
    ++histogramA[binA];
    ++histogramB[binB];
  }
  long histogramDifference = 0;
  for (int bin = 0; bin < kBins; ++bin) histogramDifference += std::abs(histogramA[bin] - histogramB[bin]);
  constexpr double kPixels = kSignatureWidth * kSignatureHeight;
  double pixelPart = static_cast<double>(pixelDifference) / (kPixels * 3 * 255);
  // A pixel that changes bin counts twice, once in the bin it leaves and once in the one it joins,
  // hence the factor 2.
  double histogramPart = static_cast<double>(histogramDifference) / (2 * kPixels);
  return (pixelPart + histogramPart) / 2;
}

}  // namespace velquin::chapters
