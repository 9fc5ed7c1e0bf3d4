// The chapter analyser: scene cuts of a video become chapters and a few
// short highlights, written as the video's ".mta" sidecar (format in
// sibling_support/chapter_sidecar.h) through QelAutoChapterExtractor.
//
// How it works. The video is read once. Key frames, at most four a second,
// are decoded (without the loop filter) and shrunk to a 64x36 signature; when
// two neighbouring samples differ, the packets between them are decoded
// again, reference frames only, to place the cut on the frame where the
// picture changes. So the cost is about that of decoding the key frames,
// plus one stretch between key frames per scene change.
//
// Chapters are at least max(2 s, duration / 50) long: weaker cuts closer than
// that to a stronger one, to the start or to the end are dropped. Chapters
// are named "Chapter 1", "Chapter 2", ...; up to three highlights of at most
// 4 s, "Highlight 1" ..., lie at the most animated moments of the chapters
// with the most movement.
//
// Bounds: a file that is no regular file (a FIFO, a device) is unreadable;
// one video may take kChapterAnalysisBudget (sibling_support/time_budget.h,
// 15 minutes: a two-hour film at tens of times real time fits), after which
// the analysis answers kChapterTimedOut and writes nothing. The sidecar is
// written only where no file of its name exists or where the existing one
// is a sidecar of this format (its first line): a ".mta" another program
// wrote is never replaced.
//
// Calls hold no state between them, so any thread may call at any time;
// QelAutoChapterTerminate has nothing to release and answers 0.
#ifndef VELQUIN_CHAPTER_ANALYSER_CHAPTER_ANALYSIS_H
#define VELQUIN_CHAPTER_ANALYSER_CHAPTER_ANALYSIS_H

#include <stdint.h>

// Results of QelAutoChapterExtractor. Nothing is written unless it answers
// kChapterSidecarWritten; an older sidecar of ours is then replaced whole.
enum ChapterAnalysisResult : int32_t {
  kChapterSidecarWritten = 0,
  kChapterNoPath = 1,        // null path, or one without a narrow form
  kChapterUnreadable = 2,    // no regular file, or not one FFmpeg can open and probe
  kChapterNoVideo = 3,       // no video stream (audio only, a cover picture)
  kChapterNoDecoder = 4,     // the video's codec cannot be decoded here
  kChapterNoFrames = 5,      // not one picture could be decoded
  kChapterWriteFailed = 6,   // the sidecar could not be written in place
  kChapterInternalError = 7,  // memory ran out, or another unexpected fault
  kChapterForeignSidecar = 8,  // "<video>.mta" exists and is not ours (or no regular file): left alone
  kChapterTimedOut = 9         // the video took longer than the budget
};

#endif  // VELQUIN_CHAPTER_ANALYSER_CHAPTER_ANALYSIS_H
