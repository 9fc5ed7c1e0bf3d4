// Magnitude spectra of real frames: a Hann window and a real FFT of a power
// of two, computed as a complex FFT of half the size.
#ifndef VELQUIN_MOOD_ANALYSER_FOURIER_TRANSFORM_H
#define VELQUIN_MOOD_ANALYSER_FOURIER_TRANSFORM_H

#include <complex>
#include <vector>

namespace velquin::mood {

class Spectrum {
 public:
  // `size` is a power of two, at least 4.
  explicit Spectrum(int size);
  int size() const { return size_; }

  // The amplitudes of bins 0..size/2 of `frame` (size samples), scaled so
  // that a full-scale sine at a bin's centre reads about 1.
  void magnitudes(const float *frame, std::vector<float> &out);

 private:
  void transformHalf();

  int size_;
  std::vector<float> window_;
  float scale_ = 1;
  std::vector<int> reversed_;                 // bit reversal of size/2 indices
  std::vector<std::complex<float>> twiddles_;  // e^(-2 pi i k / size), k < size/2
  std::vector<std::complex<float>> work_;
};

}  // namespace velquin::mood

#endif  // VELQUIN_MOOD_ANALYSER_FOURIER_TRANSFORM_H
