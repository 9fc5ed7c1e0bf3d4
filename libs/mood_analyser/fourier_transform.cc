#include "mood_analyser/fourier_transform.h"

#include <cmath>
#include <numbers>

namespace velquin::mood {

Spectrum::Spectrum(int size) : size_(size), window_(size), reversed_(size / 2), twiddles_(size / 2), work_(size / 2) {
  double sum = 0;
  for (int i = 0; i < size; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size));
    sum += window_[i];
  }
  scale_ = static_cast<float>(2 / sum);
  int half = size / 2;
  int bits = 0;
  while ((1 << bits) < half) ++bits;
  for (int i = 0; i < half; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    reversed_[i] = r;
  }
  for (int k = 0; k < half; ++k) twiddles_[k] = std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * k / size));
}

// In-place iterative radix-2 FFT of work_ (size/2 points). The twiddles of
// the full size serve every stage: stage length L uses every (size/L)-th.
void Spectrum::transformHalf() {
  int n = size_ / 2;
  for (int i = 0; i < n; ++i) {
    if (i < reversed_[i]) std::swap(work_[i], work_[reversed_[i]]);
  }
  for (int length = 2; length <= n; length *= 2) {
    int stride = size_ / length;
    int halfLength = length / 2;
    for (int start = 0; start < n; start += length) {
      for (int k = 0; k < halfLength; ++k) {
        std::complex<float> odd = twiddles_[k * stride] * work_[start + k + halfLength];
        std::complex<float> even = work_[start + k];
        work_[start + k] = even + odd;
        work_[start + k + halfLength] = even - odd;
      }
    }
  }
}

void Spectrum::magnitudes(const float *frame, std::vector<float> &out) {
  int half = size_ / 2;
  // Even samples as the real parts, odd ones as the imaginary parts.
  for (int i = 0; i < half; ++i) {
    work_[i] = {frame[2 * i] * window_[2 * i], frame[2 * i + 1] * window_[2 * i + 1]};
  }
  transformHalf();
  out.resize(half + 1);
  // Untangle the two interleaved real transforms: X[k] = E[k] + W^k O[k].
  for (int k = 0; k <= half; ++k) {
    std::complex<float> z = work_[k % half];
    std::complex<float> mirror = std::conj(work_[(half - k) % half]);
    std::complex<float> even = 0.5f * (z + mirror);
    std::complex<float> odd = std::complex<float>(0, -0.5f) * (z - mirror);
    std::complex<float> twiddle = k < half ? twiddles_[k] : std::complex<float>(-1, 0);
    // std::abs would go through hypot, several times slower than this.
    out[k] = std::sqrt(std::norm(even + twiddle * odd)) * scale_;
  }
}

}  // namespace velquin::mood
