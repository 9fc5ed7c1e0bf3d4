// Face detection against its targets: recall and false positives on dlib's
// labelled example photos (a face counts as found at an overlap of 0.3),
// false positives on pictures without faces, and the milliseconds a
// 12-megapixel photo costs beyond its decode (the decode at the size the
// import asks for, then the detection with its scores).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "face_detection/face_finder.h"
#include "sibling_support/jpeg_decoder.h"
#include "support/bench_media.h"

namespace {

using velquin::faces::FaceBox;
using velquin::sibling::RgbImage;

// Holds the two label lists, the photos they name by relative path, and dogs.jpg.
const char kLabelledDir[] = "/usr/share/doc/libdlib19.1/examples/faces";

// Returns nothing when the file cannot be opened. `longSide` is the least long side asked of the
// decoder, not an exact output size, and the decode is given a deadline of 10 seconds.
std::optional<velquin::sibling::DecodedJpeg> decode(const std::string &path, int longSide) {
  auto file = velquin::sibling::RegularFile::open(path.c_str());
  if (!file) return std::nullopt;
  velquin::sibling::JpegReading reading;
  reading.minLongSide = longSide;
  return velquin::sibling::decodeJpeg(*file, reading, velquin::sibling::Deadline(std::chrono::seconds(10)));
}

// Read by `facesOf` and by the printed summary. `main` changes it between reports; the timed
// detection takes its size from the benchmark argument instead.
int workingSide = velquin::faces::kDetectionLongSide;

// The minimum of 100000 is beyond the long side of ordinary photos, so the picture is asked for at
// full size and `workingSide` alone sets the detection size. A picture that does not decode yields
// no boxes, so its labelled faces count as missed.
std::vector<FaceBox> facesOf(const std::string &path) {
  auto decoded = decode(path, 100000);
  if (!decoded || decoded->pixels.empty()) return {};
  return velquin::faces::findFaces(decoded->pixels, decoded->fullSize, velquin::faces::builtInFaceDetector(),
                                   workingSide);
}

void reportLabelledSet() {
  int labelled = 0, found = 0, falsePositives = 0;
  for (const char *list : {"training.xml", "testing.xml"}) {
    pugi::xml_document document;
    if (!document.load_file((std::string(kLabelledDir) + "/" + list).c_str())) {
      // One missing list ends the report without a summary, even if the other was already counted,
      // so figures for half the set are never printed.
      std::printf("labelled set: %s not found (install libdlib19.1)\n", list);
      return;
    }
    // The first match serves only to reach the parent element; the loop then walks that parent's
    // `image` children.
    for (pugi::xml_node image : document.select_nodes("//image").begin()->parent().children("image")) {
      std::vector<FaceBox> truth;
      for (pugi::xml_node box : image.children("box")) {
        // Boxes marked to be ignored stay out of `truth`, so they neither raise the labelled total
        // nor count as missed.
        if (box.attribute("ignore").as_int() != 0) continue;
        truth.push_back(FaceBox{box.attribute("left").as_int(), box.attribute("top").as_int(),
                                box.attribute("width").as_int(), box.attribute("height").as_int()});
      }
      std::vector<FaceBox> detected = facesOf(std::string(kLabelledDir) + "/" + image.attribute("file").value());
      labelled += static_cast<int>(truth.size());
      // A detection can answer for one label only. Without this, a single large box over two
      // neighbouring faces could count as two finds.
      std::vector<bool> used(detected.size(), false);
      for (const FaceBox &face : truth) {
        for (std::size_t i = 0; i < detected.size(); ++i) {
          // Takes the first unused detection that overlaps enough, not the best one, so the order
          // of the boxes can matter.
          if (!used[i] && velquin::faces::overlapOf(face, detected[i]) >= 0.3) {
            used[i] = true;
            ++found;
            break;
          }
        }
      }
      // Whatever matched no label is a false positive, including a second box on a face already
      // found. Two labels and three detections with two matches give 2 found and 1 false positive.
      for (bool hit : used) falsePositives += hit ? 0 : 1;
    }
  }
  std::printf("working long side %d: labelled set: %d of %d faces found (recall %.1f %%), %d false positives\n",
              workingSide, found, labelled, labelled ? 100.0 * found / labelled : 0.0, falsePositives);
}

// Pictures without faces: dlib's dogs.jpg and generated scenes (test
// patterns, gradients, noise, fractals, cellular patterns).
void reportPicturesWithoutFaces() {
  std::string directory = velquin::bench::newMediaDirectory("nofaces");
  const char *sources[] = {"testsrc2=s=1600x1200",  "smptehdbars=s=1920x1080", "mandelbrot=s=1600x1200",
                           "cellauto=s=1280x960",   "life=s=1280x960:mold=10", "gradients=s=1600x1200",
                           "rgbtestsrc=s=1280x960", "yuvtestsrc=s=1280x960",   "colorspectrum=s=1600x1200",
                           "sierpinski=s=1600x1200"};
  int pictures = 0, falsePositives = 0;
  int index = 0;
  for (const char *source : sources) {
    // Frames 0 and 25 of each source, so the ten sources give up to 20 pictures.
    for (int frame = 0; frame < 2; ++frame) {
      std::string file = directory + "/p" + std::to_string(index++) + ".jpg";
      // The shell's single quotes pass the backslash on to ffmpeg, where it keeps the comma inside
      // `eq()` from ending the filter.
      std::string command = "ffmpeg -v error -y -f lavfi -i " + std::string(source) + " -vf select='eq(n\\," +
                            std::to_string(frame * 25) + ")' -frames:v 1 -q:v 3 '" + file + "'";
      // A source that fails or writes no picture is skipped before it is counted, so the total
      // printed covers only pictures that exist.
      if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file)) continue;
      ++pictures;
      falsePositives += static_cast<int>(facesOf(file).size());
    }
  }
  std::string dogs = std::string(kLabelledDir) + "/dogs.jpg";
  if (std::filesystem::exists(dogs)) {
    ++pictures;
    falsePositives += static_cast<int>(facesOf(dogs).size());
  }
  std::printf("pictures without faces: %d false positives in %d pictures\n", falsePositives, pictures);
  std::filesystem::remove_all(directory);
}

constexpr int kPhotos = 4;

// Made on the first call and shared by the benchmarks and the clean-up in `main`. The object is
// never deleted, so no destructor runs at exit.
const velquin::bench::Photos &photos() {
  static const velquin::bench::Photos &made =
      *new velquin::bench::Photos(velquin::bench::makeNoisyPhotos("faces", kPhotos));
  return made;
}

// The decode the import makes when it detects (long side at least 1280).
void BM_DecodeForDetection(benchmark::State &state) {
  for (auto _ : state)
    for (const std::string &file : photos().files)
      benchmark::DoNotOptimize(decode(file, velquin::faces::kDetectionLongSide));
  // One iteration handles all four photos, so a reported 200 ms means 50 ms a photo.
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_DecodeForDetection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decode the import makes for the thumbnail alone (long side 320).
void BM_DecodeForThumbnail(benchmark::State &state) {
  // The gap between this time and that of the decode for detection is what the larger decode adds
  // to an import.
  for (auto _ : state)
    for (const std::string &file : photos().files) benchmark::DoNotOptimize(decode(file, 320));
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_DecodeForThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// Detection with its scores on the decoded picture, one core.
void BM_DetectionBeyondDecode(benchmark::State &state) {
  // Decoded ahead of the timed loop, so that only `findFaces` is measured. Every working size gets
  // the same decoded pictures.
  std::vector<velquin::sibling::DecodedJpeg> decoded;
  for (const std::string &file : photos().files) decoded.push_back(*decode(file, velquin::faces::kDetectionLongSide));
  for (auto _ : state)
    for (const auto &picture : decoded)
      benchmark::DoNotOptimize(velquin::faces::findFaces(
          picture.pixels, picture.fullSize, velquin::faces::builtInFaceDetector(), static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_DetectionBeyondDecode)
    ->Arg(1280)
    ->Arg(velquin::faces::kDetectionLongSide)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  // The shipped working size first, then smaller ones for comparison.
  for (int side : {velquin::faces::kDetectionLongSide, 1280, 800}) {
    workingSide = side;
    reportLabelledSet();
  }
  // The loop above leaves 800 behind, so the shipped size is set again before the pictures without
  // faces are checked.
  workingSide = velquin::faces::kDetectionLongSide;
  reportPicturesWithoutFaces();
  return velquin::bench::runThenRemove(argc, argv, [] { return photos().directory; });
}
