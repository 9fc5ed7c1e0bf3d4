// From a scan's cuts and motion to the chapters and highlights of the
// sidecar (the rules are described in chapter_analysis.h).
#ifndef VELQUIN_CHAPTER_ANALYSER_CHAPTER_PLAN_H
#define VELQUIN_CHAPTER_ANALYSER_CHAPTER_PLAN_H

#include "chapter_analyser/scene_scan.h"
#include "sibling_support/chapter_sidecar.h"

namespace velquin::chapters {

// At least one chapter, starting at 0 and together covering the duration.
sibling::ChapterSidecar planChapters(const SceneScan &scan);

}  // namespace velquin::chapters

#endif  // VELQUIN_CHAPTER_ANALYSER_CHAPTER_PLAN_H
