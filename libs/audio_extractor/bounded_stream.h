// The stream TagLib reads an audio file through: a descriptor of a regular
// file (never a FIFO), a deadline, and a mask over chapter frames.
//
// The deadline: TagLib searches a file without tags or frames from end to
// end (a gigabyte of zeros named ".mp3" takes minutes). Once it has passed,
// every read answers nothing, which ends any search at once; timedOut() then
// tells the import that what TagLib made of the file is incomplete.
//
// Both guards below act on the reads of an ID3v2 tag's body: TagLib reads a
// tag's header, then its whole body in one read, and parses the frames from
// that, in every format and position it finds such a tag. Nothing else the
// stream shows is changed: the text of other tags and the audio data reach
// TagLib as the file holds them.
//
// The mask: TagLib parses an ID3v2 chapter frame (CHAP, and the table of
// contents CTOC) by parsing the frames embedded in it, recursively, one C++
// call per level; tens of thousands of nested chapter frames exhaust the
// host thread's stack. Wherever a tag's body holds "CHAP" or "CTOC" followed
// by a size that fits in the rest of the body (as a frame header would), the
// stream shows "XHAP" or "XTOC" instead: TagLib keeps such a frame as an
// unknown frame with its bytes unparsed. Nothing the import stores comes
// from chapter frames. chapter_nesting.h then measures the nesting in those
// bytes, iteratively.
//
// The frame bound: TagLib keeps some 500 bytes for every frame of a tag,
// however small, so a tag of a million 11-byte frames (11 MB) costs half a
// gigabyte, and its parse, done in memory, is past any deadline's reach. The
// stream counts the places in a tag's body where a frame header could
// stand; with more than kMostId3v2Frames it answers nothing to that read and
// every later one, and refused() tells the import.
#ifndef VELQUIN_AUDIO_EXTRACTOR_BOUNDED_STREAM_H
#define VELQUIN_AUDIO_EXTRACTOR_BOUNDED_STREAM_H

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>

#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::audio {

// The frame ids the mask shows in place of CHAP and CTOC.
inline constexpr char kMaskedChapterId[] = "XHAP";
inline constexpr char kMaskedTableOfContentsId[] = "XTOC";
// More frames than any real ID3v2 tag holds (real ones hold dozens, a
// podcast's chapters some hundreds): at 500 bytes each in TagLib, this many
// cost some 8 MB.
inline constexpr int64_t kMostId3v2Frames = 16384;

class BoundedStream : public TagLib::IOStream {
 public:
  // `name` is what TagLib sees as the file's name (its extension picks the
  // format); the file and the deadline must outlive the stream.
  BoundedStream(std::string name, const sibling::RegularFile &file, const sibling::Deadline &deadline)
      : name_(std::move(name)), file_(file), deadline_(deadline) {}

  bool timedOut() const { return timedOut_; }
  // An ID3v2 tag held more than kMostId3v2Frames frames.
  bool refused() const { return refused_; }

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  // The stream is read-only: TagLib never writes, these are never called.
  void writeBlock(const TagLib::ByteVector &) override {}
  void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  void truncate(long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return position_; }
  long length() override { return static_cast<long>(file_.size()); }

 private:
  std::string name_;
  const sibling::RegularFile &file_;
  const sibling::Deadline &deadline_;
  long position_ = 0;
  bool timedOut_ = false;
  bool refused_ = false;
  // The ID3v2 tag whose header the last read returned: where its body
  // starts, its size and its version.
  uint64_t tagBodyAt_ = UINT64_MAX;
  uint32_t tagBodySize_ = 0;
  unsigned tagVersion_ = 0;
};

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_BOUNDED_STREAM_H
