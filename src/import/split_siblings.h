// The optional split import pair of each extractor (<Kind>ImportRead and
// <Kind>ImportWrite), looked up by name in the library that holds the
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
  bool present() const { return read != nullptr && write != nullptr; }
};

struct SplitSiblings {
  SplitPair audio;
  SplitPair video;
  SplitPair image;
  SplitPair text;
  // The pair of a selection outcome's extractor; null when that extractor
  // has none (or the outcome calls no extractor).
  const SplitPair *forOutcome(int32_t outcome) const;
};

// The function named `name` in the library that holds `anchor`, or null.
// Never loads anything: the library is already loaded, since `anchor` lies
// in it.
using AnyFunction = void (*)();
AnyFunction functionBeside(const void *anchor, const char *name);

// Looks every pair up; a pair is taken only when both halves are there.
SplitSiblings findSplitSiblings();

// Looked up once, at the first start of the framework: the siblings are
// linked by name and stay loaded for the life of the process.
const SplitSiblings &loadedSplitSiblings();

}  // namespace velquin

#endif  // VELQUIN_IMPORT_SPLIT_SIBLINGS_H
