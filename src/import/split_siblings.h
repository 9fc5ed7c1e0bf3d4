// The optional entry points of each extractor: the split import pair
// (<Kind>ImportRead and <Kind>ImportWrite) and the calls that take the
// chosen slot (<Kind>ImportAt, <Kind>ImportReadAt), looked up by name in the library that holds the
// extractor's import function, so that a host's own build of a sibling
// without the pair is still called through its import function.
#ifndef VELQUIN_IMPORT_SPLIT_SIBLINGS_H
#define VELQUIN_IMPORT_SPLIT_SIBLINGS_H

#include <cstdint>

#include "extractors/sibling_entry_points.h"

namespace velquin {

struct SplitPair {
  VelquinImportReadFunction read = nullptr;
  VelquinImportWriteFunction write = nullptr;
  // <Kind>ImportReadAt, taken only beside a whole pair; null without it.
  VelquinImportReadAtFunction readAt = nullptr;
  bool present() const { return read != nullptr && write != nullptr; }
};

struct SplitSiblings {
  SplitPair audio;
  SplitPair video;
  SplitPair image;
  SplitPair text;
  // <Kind>ImportAt of each extractor, or null.
  VelquinImportAtFunction audioAt = nullptr;
  VelquinImportAtFunction videoAt = nullptr;
  VelquinImportAtFunction imageAt = nullptr;
  VelquinImportAtFunction textAt = nullptr;
  // The audio extractor's optional AudioExtractorSetContractLevel.
  VelquinContractLevelFunction audioContractLevel = nullptr;
  // The pair of a selection outcome's extractor; null when that extractor
  // has none (or the outcome calls no extractor).
  const SplitPair *forOutcome(int32_t outcome) const;
  // The outcome's extractor's <Kind>ImportAt; null when it has none.
  VelquinImportAtFunction importAtFor(int32_t outcome) const;
};

// Looks every pair up; a pair is taken only when both halves are there.
SplitSiblings findSplitSiblings();

// Tells the siblings that have the optional entry point the host's new
// contract level.
void tellSiblingsContractLevel(int32_t level);

// Looked up once, at the first start of the framework: the siblings are
// linked by name and stay loaded for the life of the process.
const SplitSiblings &loadedSplitSiblings();

}  // namespace velquin

#endif  // VELQUIN_IMPORT_SPLIT_SIBLINGS_H
