// Writes a tree of many real, distinct small audio files, in folders of 10
// to 50 as a real library has, from one template file: each copy gets its
// own title (the file's number) and its folder's album, patched into the
// template's fixed-width tag fields, so every file is a valid, different
// MP3 that the audio extractor reads and groups as a real album.
//   velquin_bench_make_tree TEMPLATE OUT_DIR COUNT
// The template's title must be "TTTTTTTTTTTTTTTT" and its album
// "AAAAAAAAAAAAAAAA" (16 characters each, as run.sh makes it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kTitleMark[] = "TTTTTTTTTTTTTTTT";
constexpr char kAlbumMark[] = "AAAAAAAAAAAAAAAA";
constexpr std::size_t kMarkLength = 16;

std::vector<std::size_t> offsetsOf(const std::string &bytes, const char *mark) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) offsets.push_back(at);
  return offsets;
}

void patch(std::string &bytes, const std::vector<std::size_t> &offsets, const std::string &text) {
  for (std::size_t at : offsets) std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string fixedWidth(const char *prefix, long number) {
  char text[kMarkLength + 1];
  std::snprintf(text, sizeof text, "%s%0*ld", prefix, static_cast<int>(kMarkLength - std::char_traits<char>::length(prefix)),
                number);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TEMPLATE OUT_DIR COUNT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::size_t> titles = offsetsOf(bytes, kTitleMark), albums = offsetsOf(bytes, kAlbumMark);
  if (titles.empty() || albums.empty()) {
    std::fprintf(stderr, "the template holds no title or album mark\n");
    return 1;
  }
  const std::filesystem::path out = argv[2];
  const long count = std::atol(argv[3]);
  std::mt19937 random(42);
  std::uniform_int_distribution<long> folderSize(10, 50);
  long written = 0;
  for (long folder = 0; written < count; ++folder) {
    // Two levels, as artist/album, about a hundred albums an artist folder.
    std::filesystem::path dir = out / fixedWidth("artist", folder / 100) / fixedWidth("album", folder);
    std::filesystem::create_directories(dir);
    patch(bytes, albums, fixedWidth("Album ", folder));
    for (long track = folderSize(random); track > 0 && written < count; --track, ++written) {
      patch(bytes, titles, fixedWidth("Track ", written));
      std::ofstream file(dir / (fixedWidth("t", written) + ".mp3"), std::ios::binary);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!file) {
        std::fprintf(stderr, "cannot write under %s\n", dir.c_str());
        return 1;
      }
    }
  }
  std::printf("files %ld\n", written);
  return 0;
}
