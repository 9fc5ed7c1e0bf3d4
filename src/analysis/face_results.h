// Faces that deferred detection found, on their way to the Faces table:
// asked of the image analyser's optional entry point on the image worker's
// thread, and stored by the result writer beside the colour and
// composition.
#ifndef VELQUIN_ANALYSIS_FACE_RESULTS_H
#define VELQUIN_ANALYSIS_FACE_RESULTS_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "analysis/queues.h"

namespace velquin {

// The faces of the image, when detection is deferred (faceDetectionInEffect)
// and the image analyser has QelImageFaceExtractor; nothing otherwise, or
// when it fails.
FaceResults deferredFacesOf(const std::string &path);

// Inserts the faces that no Faces row of the image covers yet (the face
// tags of the import, or an earlier run of the same result); a face is not
// the main one when a stored row already is. False when a statement failed.
bool writeFaceResults(sqlite3 *connection, const char *imageId, const std::vector<FaceResult> &faces);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_FACE_RESULTS_H
