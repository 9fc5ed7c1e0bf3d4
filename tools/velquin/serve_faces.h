// The faces on the web view: boxes drawn over an image's picture, in the
// pixels of the image as shown (the Faces columns), and the photo grid's
// filter to photos with people.
#ifndef VELQUIN_TOOL_SERVE_FACES_H
#define VELQUIN_TOOL_SERVE_FACES_H

#include <nlohmann/json.hpp>

#include <string>

namespace velquin::tool {

// The picture `pictureHtml` (an <img>) with an SVG of the faces of `tables`
// (showDocument's "tables": Images, Faces, People) laid over it; the
// picture alone when the image has no faces. The SVG's view box is the
// shown image's size, Images.width x height turned by its orientation, so
// a box lands where its face is whatever the orientation; geometry is in
// attributes, which the pages' style policy allows.
std::string pictureWithFaces(const nlohmann::ordered_json &tables, const std::string &pictureHtml);

// The style sheet's rules for the boxes.
const char *faceBoxStyle();

// For the photo grid: the images that have at least one face, as a
// condition over ImageExtraInfo (with `people=1` in the query string).
inline constexpr const char kImagesWithFaces[] = "image_id IN (SELECT image_id FROM Faces)";

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_FACES_H
