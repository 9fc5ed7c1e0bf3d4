/*
 * Turns the configured text into a setting, keeps it in one process-wide atomic and combines it
 * with the contract level on each query, so a level change takes effect without storing the
 * setting again.
 */
#include "common/face_detection_setting.h"

#include <atomic>
#include <cctype>
#include <string>

#include "common/contract_level.h"
#include "velquin.h"

namespace velquin {
namespace {

// Marks an absent key, so it must differ from every VELQUIN_FACES_* value.
constexpr int32_t kNotConfigured = -1;
std::atomic<int32_t> configured{kNotConfigured};

}  // namespace

std::optional<int32_t> parseFaceDetectionSetting(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string lower;
  // The cast matters: a negative char passed to tolower is undefined behaviour.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "import") return VELQUIN_FACES_AT_IMPORT;
  if (lower == "deferred") return VELQUIN_FACES_DEFERRED;
  if (lower == "off") return VELQUIN_FACES_OFF;
  return std::nullopt;
}

void setConfiguredFaceDetection(std::optional<int32_t> setting) {
  configured.store(setting.value_or(kNotConfigured), std::memory_order_relaxed);
}

int32_t faceDetectionInEffect() {
  int32_t setting = configured.load(std::memory_order_relaxed);
  // Tested before the level, so off holds at both; "deferred" at level 1 still gives
  // VELQUIN_FACES_AT_IMPORT.
  if (setting == VELQUIN_FACES_OFF) return VELQUIN_FACES_OFF;
  if (!extendedContract()) return VELQUIN_FACES_AT_IMPORT;
  return setting == kNotConfigured ? VELQUIN_FACES_DEFERRED : setting;
}

}  // namespace velquin
