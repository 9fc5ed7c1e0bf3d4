// The picture floor of the first scan: every JPEG under a folder decoded
// by a bare libjpeg-turbo loop at the scale a 320-pixel thumbnail needs
// (the smallest n/8 that keeps the long side), rows discarded, on THREADS
// threads (default 8) pulling files from one counter. Nothing is parsed,
// resized, encoded or stored: no import of these files can be faster on
// that many threads. Prints "jpegs <n>", "megabytes <compressed size>" and
// "decode_seconds <s>".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>

#include <jpeglib.h>

#include <csetjmp>

#include "support/library_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kThumbnailLongSide = 320;

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->jump, 1); }
void quiet(j_common_ptr) {}

// Decodes one file held in memory; false when libjpeg gives up.
bool decode(const std::vector<unsigned char> &bytes, std::vector<unsigned char> &row) {
  jpeg_decompress_struct info;
  ErrorJump error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = leave;
  error.manager.output_message = quiet;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  unsigned longSide = std::max(info.image_width, info.image_height);
  unsigned eighths = 1;
  while (eighths < 8 && longSide * eighths < kThumbnailLongSide * 8) ++eighths;
  info.scale_num = eighths;
  info.scale_denom = 8;
  info.out_color_space = JCS_RGB;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  row.resize(static_cast<std::size_t>(info.output_width) * 3);
  JSAMPROW target = row.data();
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, &target, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PHOTOS_DIR [THREADS]\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<unsigned char>> files;
  std::size_t bytes = 0;
  for (const std::string &path : velquin::bench::filesUnder(argv[1], {".jpg", ".jpeg"})) {
    std::ifstream in(path, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes += files.back().size();
  }
  if (files.empty()) {
    std::fprintf(stderr, "no JPEG files under %s\n", argv[1]);
    return 1;
  }
  int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<unsigned char> row;
      for (std::size_t index = next++; index < files.size(); index = next++)
        if (!decode(files[index], row)) ++failed;
    });
  }
  for (std::thread &thread : pool) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failed > 0) std::fprintf(stderr, "%zu files failed to decode\n", failed.load());
  std::printf("jpegs %zu\nmegabytes %.1f\ndecode_seconds %.3f\n", files.size(), static_cast<double>(bytes) / 1e6,
              seconds);
  return 0;
}
