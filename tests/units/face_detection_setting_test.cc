// FACE_DETECTION= of the configuration combined with the contract level:
// where faces are detected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/contract_level.h"
#include "common/face_detection_setting.h"
#include "framework/config_file.h"

namespace velquin {
namespace {

// Each case is read from a real file and then checked at both levels without reading it again, so
// the answer must be worked out from the current level at each call.
TEST(FaceDetectionSetting, TheLineAndTheLevelChooseWhereFacesAreDetected) {
  struct Case {
    const char *lines;
    int32_t atLevel1;
    int32_t atLevel2;
  };
  // An unknown or empty value counts like a missing line, while " Off \r" is still understood:
  // case, blanks and the carriage return do not matter.
  const Case cases[] = {
      {"", VELQUIN_FACES_AT_IMPORT, VELQUIN_FACES_DEFERRED},  // an older configuration
      {"FACE_DETECTION=import\n", VELQUIN_FACES_AT_IMPORT, VELQUIN_FACES_AT_IMPORT},
      // Level 1's writer stores no faces: deferral counts as at import there.
      {"FACE_DETECTION=deferred\n", VELQUIN_FACES_AT_IMPORT, VELQUIN_FACES_DEFERRED},
      {"FACE_DETECTION=off\n", VELQUIN_FACES_OFF, VELQUIN_FACES_OFF},
      {"FACE_DETECTION= Off \r\n", VELQUIN_FACES_OFF, VELQUIN_FACES_OFF},
      {"FACE_DETECTION=never\n", VELQUIN_FACES_AT_IMPORT, VELQUIN_FACES_DEFERRED},
      {"FACE_DETECTION=\n", VELQUIN_FACES_AT_IMPORT, VELQUIN_FACES_DEFERRED},
  };
  const std::string path = (std::filesystem::temp_directory_path() / "velquin-face-detection.conf").string();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    {
      // Binary mode keeps the line ends exactly as the case spells them, and the inner scope
      // closes the file before it is read.
      std::ofstream out(path, std::ios::binary);
      out << "DB_PATH=/tmp/x.db\nTHUMBNAIL_PATH=/tmp/t\n" << c.lines;
    }
    setConfiguredFaceDetection(configuredFaceDetection(path.c_str()));
    setContractLevel(ContractLevel::Original);
    EXPECT_EQ(faceDetectionInEffect(), c.atLevel1);
    setContractLevel(ContractLevel::Extended);
    EXPECT_EQ(faceDetectionInEffect(), c.atLevel2);
  }
  // Both settings outlive the test, so they are reset for tests that run later in the same
  // process.
  setContractLevel(ContractLevel::Original);
  setConfiguredFaceDetection(std::nullopt);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace velquin
