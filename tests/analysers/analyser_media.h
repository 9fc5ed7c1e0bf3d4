// What the analyser tests share: the real analyser libraries' entry points,
// looked up in the build's library directory, and media made on the spot by
// ffmpeg, sox and ImageMagick so that every expected answer is known.
#ifndef VELQUIN_TESTS_ANALYSERS_ANALYSER_MEDIA_H
#define VELQUIN_TESTS_ANALYSERS_ANALYSER_MEDIA_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "extractors/sibling_entry_points.h"

namespace velquin::testing {

// The entry point `symbol` of the sibling library `role` (e.g.
// "mood_analyser"), or null with a test failure. The library stays loaded
// for the rest of the process.
template <typename Function>
Function analyserEntry(const char *role, const char *symbol) {
  std::string path = std::string(VELQUIN_BINARY_DIR) + "/lib/libvelquin_" + role + ".so";
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    return nullptr;
  }
  auto function = reinterpret_cast<Function>(dlsym(library, symbol));
  if (function == nullptr) ADD_FAILURE() << symbol << " not exported by " << path;
  return function;
}

using ChapterExtractor = decltype(&QelAutoChapterExtractor);
using MoodExtractor = decltype(&QelMoodExtractor);
using ImageExtractor = decltype(&QelImageExtractor);

// Runs a media tool quietly; true when it succeeded.
inline bool makeMedia(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// UTF-8 to UTF-16 for the test's own paths (characters of the basic plane).
inline std::u16string utf16(const std::string &utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char16_t code = extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    out.push_back(code);
    i += 1 + extra;
  }
  return out;
}

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_ANALYSERS_ANALYSER_MEDIA_H
