/*
 * Lays the stored face rectangles over an image's picture as an SVG, and supplies the style rules
 * that hold the two together. The rectangles stay in image pixels; the SVG's view box and the
 * style sheet scale them to whatever size the picture is shown at.
 */
#include "serve_faces.h"

#include <fmt/format.h>

#include <map>

#include "serve_html.h"

namespace velquin::tool {
namespace {

using Json = nlohmann::ordered_json;

// Takes a number or a decimal string. A missing key, null, a fraction stored as a number, text
// that does not start with a number and a value out of range all give 0.
int64_t integerOf(const Json &row, const char *key) {
  if (!row.contains(key)) return 0;
  const Json &value = row[key];
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_string()) {
    try {
      return std::stoll(value.get<std::string>());
    } catch (const std::exception &) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

std::string pictureWithFaces(const Json &tables, const std::string &pictureHtml) {
  if (!tables.contains("Faces") || tables["Faces"].empty() || !tables.contains("Images") || tables["Images"].empty())
    return pictureHtml;
  const Json &image = tables["Images"][0];
  int64_t width = integerOf(image, "width"), height = integerOf(image, "height");
  int64_t orientation = integerOf(image, "orientation");
  // Orientations 5 to 8 turn the image by a quarter: 4000 x 3000 stored with orientation 6 is
  // shown as 3000 x 4000.
  if (orientation >= 5 && orientation <= 8) std::swap(width, height);
  if (width <= 0 || height <= 0) return pictureHtml;
  std::map<int64_t, std::string> names;
  if (tables.contains("People"))
    for (const Json &person : tables["People"]) names[integerOf(person, "face_id")] = person.value("name", "");
  std::string boxes;
  for (const Json &face : tables["Faces"]) {
    // A face without a row in People is titled "face".
    auto name = names.find(integerOf(face, "id"));
    boxes += fmt::format(R"(<rect class="{}" x="{}" y="{}" width="{}" height="{}"><title>{}</title></rect>)",
                         integerOf(face, "isMainFace") == 1 ? "face main" : "face", integerOf(face, "left"),
                         integerOf(face, "top"), integerOf(face, "width"), integerOf(face, "height"),
                         escaped(name != names.end() ? name->second : std::string("face")));
  }
  return fmt::format(
      R"(<figure class="faces">{}<svg class="face-boxes" viewBox="0 0 {} {}" preserveAspectRatio="none">{}</svg></figure>)",
      pictureHtml, width, height, boxes);
}

// The SVG fills the figure, so a 3000 pixel wide image shown at 480 has a box at x=1500 drawn at
// 240.
const char *faceBoxStyle() {
  return R"css(
figure.faces { position: relative; display: inline-block; margin: 0; max-width: 480px; }
figure.faces img.thumb { display: block; width: 100%; }
figure.faces svg.face-boxes { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }
rect.face { fill: none; stroke: #fd0; stroke-width: 2; vector-effect: non-scaling-stroke; }
rect.face.main { stroke: #0cf; }
)css";
}

}  // namespace velquin::tool
