/*
 * Builds media files in memory as byte strings, some nested to a chosen depth, some declaring
 * sizes or counts far beyond the data they carry. The small append helpers write numbers in the
 * byte order a format wants; frame, chunk, element and object helpers put headers in front of
 * finished payloads; the file builders join those. Sizes come before contents in these formats, so
 * a builder either finishes the inner part first and measures it, or computes the sizes of a
 * nested chain from the depth. hugeDeclaredSizeSeeds collects named examples, writing by hand the
 * headers whose sizes must not match. No state is shared between calls.
 */
#include "support/hostile_media.h"

namespace velquin::hostile {
namespace {

// Writes exactly `bytes` bytes, highest first, and drops without notice whatever does not fit:
// 0x0102 in 2 bytes gives 01 02, in 1 byte just 02. Callers choose the width the format's field
// has.
void appendBigEndian(std::string &out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendLittleEndian(std::string &out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Seven bits go into each of four bytes, leaving every top bit clear, so 257 becomes 00 00 02 01.
// Just 28 bits fit: a size above 0x0FFFFFFF loses its upper bits.
void appendSynchsafe(std::string &out, uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
}

// Takes the payload size as a number rather than the payload, so callers can declare one they
// don't write. With a four-letter id the header is 10 bytes. The size is plain big-endian, as
// ID3v2.3 has it; only the tag header uses the synchsafe form.
std::string id3v2FrameHeader(const std::string &id, uint64_t payloadSize) {
  std::string header = id;
  appendBigEndian(header, payloadSize, 4);
  header.append(2, '\0');
  return header;
}

std::string id3v2TagHeader(uint32_t size) {
  // The explicit length keeps the zero bytes; without it the string would end at the first of
  // them. The same holds for the other literals here that are given a length.
  std::string header("ID3\x03\x00\x00", 6);
  appendSynchsafe(header, size);
  return header;
}

// An EBML element id (as written) and an 8-byte size.
void appendEbml(std::string &out, const std::string &id, uint64_t size) {
  out += id;
  // The leading 01 announces an 8-byte size, of which 7 bytes hold the value. The fixed width
  // means the header is always the id plus 8 bytes, which nestedMatroskaFile relies on for its
  // arithmetic.
  out += '\x01';
  appendBigEndian(out, size, 7);
}

std::string ebmlHeader() {
  std::string body;
  body += "\x42\x82";  // DocType
  // A one-byte EBML size: the marker bit 0x80 plus 8, the length of "matroska".
  body += '\x88';
  body += "matroska";
  std::string out;
  appendEbml(out, "\x1A\x45\xDF\xA3", body.size());
  return out + body;
}

uint32_t crc32(const std::string &bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string pngChunk(const std::string &type, const std::string &data) {
  std::string out;
  appendBigEndian(out, data.size(), 4);
  out += type + data;
  // The checksum covers type and data but not the length field, as PNG requires.
  appendBigEndian(out, crc32(type + data), 4);
  return out;
}

// A 1x1 RGB PNG with `extra` chunks before its pixels. The pixel data is one
// stored (uncompressed) deflate block: a filter byte and three zeros.
std::string pngWith(const std::string &extra) {
  std::string header;
  appendBigEndian(header, 1, 4);
  appendBigEndian(header, 1, 4);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string raw(4, '\0');
  std::string pixels("\x78\x01\x01\x04\x00\xFB\xFF", 7);
  pixels += raw;
  // Adler-32 over the uncompressed bytes, which ends the zlib stream. For four zeros `a` stays 1
  // and `b` grows by 1 each time to 4, giving 00 04 00 01.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  appendBigEndian(pixels, (b << 16) | a, 4);
  return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + extra + pngChunk("IDAT", pixels) +
         pngChunk("IEND", "");
}

std::string jpegStart() {
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
}

}  // namespace

std::string mpegFrames(int count) {
  std::string frames;
  for (int i = 0; i < count; ++i) {
    // This header means MPEG-1 Layer III at 128 kbit/s and 44100 Hz without padding, so a frame
    // takes 144 * 128000 / 44100 = 417 bytes, rounded down. The filling must match, or the next
    // header would not be where a reader looks for it.
    frames += std::string("\xFF\xFB\x90\x44", 4);
    frames.append(417 - 4, '\0');
  }
  return frames;
}

std::string id3v2Frame(const std::string &id, const std::string &payload) {
  return id3v2FrameHeader(id, payload.size()) + payload;
}

std::string id3v2TextFrame(const std::string &id, const std::string &text) {
  // The leading zero byte selects ISO-8859-1 for the text.
  return id3v2Frame(id, std::string(1, '\0') + text);
}

std::string id3v2Tag(const std::string &frames) {
  // The declared size leaves out the 10 bytes of the tag header itself.
  return id3v2TagHeader(static_cast<uint32_t>(frames.size())) + frames;
}

std::string nestedChapterTag(int depth, bool tableOfContents) {
  // Each level: its frame header, its own fields, then the next level.
  const std::string fields =
      tableOfContents ? std::string("t\0\x00\x00", 4) : std::string("c\0", 2) + std::string(16, '\0');
  const std::string id = tableOfContents ? "CTOC" : "CHAP";
  // 10 bytes of frame header plus the fields: 28 for a chapter with its 18 bytes of fields, 14 for
  // a table of contents with its 4.
  const uint64_t perLevel = 10 + fields.size();
  std::string frames;
  frames.reserve(static_cast<std::size_t>(perLevel * depth));
  for (int level = 0; level < depth; ++level) {
    // A payload is the level's own fields plus every level below it. For three chapters the sizes
    // are 18 + 2 * 28 = 74, then 46, then 18. Because a child directly follows its parent's fields
    // and nothing comes after it, a flat loop writes the whole nesting.
    uint64_t payload = fields.size() + perLevel * static_cast<uint64_t>(depth - level - 1);
    frames += id3v2FrameHeader(id, payload);
    frames += fields;
  }
  return id3v2Tag(frames);
}

std::string nestedChapterMp3(int depth, bool tableOfContents) {
  return nestedChapterTag(depth, tableOfContents) + mpegFrames(8);
}

std::string largePictureMp3(std::size_t pictureBytes, const std::string &album) {
  std::string picture = jpegStart();
  // Zeros fill the picture up to the requested size; a request below 20 bytes cuts the JPEG start
  // short instead.
  picture.resize(pictureBytes, '\0');
  // Encoding byte, MIME type with its terminator, picture type 3 (front cover) and an empty
  // description: 1 + 11 + 1 + 1 = 14 bytes.
  std::string apic("\0image/jpeg\0\x03\0", 14);
  std::string frames = id3v2TextFrame("TALB", album) + id3v2TextFrame("TPE1", "Hostile") +
                       id3v2TextFrame("TIT2", "Large picture") + id3v2Frame("APIC", apic + picture);
  return id3v2Tag(frames) + mpegFrames(8);
}

std::string waveWithId3Chunk(const std::string &tag) {
  std::string body = "WAVE";
  body += "fmt ";
  appendLittleEndian(body, 16, 4);
  appendLittleEndian(body, 1, 2);      // PCM
  appendLittleEndian(body, 1, 2);      // mono
  appendLittleEndian(body, 8000, 4);   // samples a second
  appendLittleEndian(body, 16000, 4);  // bytes a second
  appendLittleEndian(body, 2, 2);      // bytes a sample
  appendLittleEndian(body, 16, 2);     // bits a sample
  body += "data";
  // 16000 bytes at 16000 bytes a second make one second of silence.
  appendLittleEndian(body, 16000, 4);
  body.append(16000, '\0');
  body += "ID3 ";
  appendLittleEndian(body, tag.size(), 4);
  body += tag;
  // RIFF chunks start at even offsets. The padding byte is not part of the chunk's own size,
  // written above, but it does count in the RIFF size below.
  if (tag.size() % 2 != 0) body += '\0';
  std::string out = "RIFF";
  appendLittleEndian(out, body.size(), 4);
  return out + body;
}

std::string nestedMoovFile(int depth) {
  std::string out;
  // The ftyp atom's size counts itself: 4 for the size, 4 for the type and 12 for brand, version
  // and compatible brand. With a depth of 0 this atom is the whole result, which
  // hugeDeclaredSizeSeeds uses as a start.
  appendBigEndian(out, 20, 4);
  out += "ftypM4A ";
  appendBigEndian(out, 0, 4);
  out += "M4A ";
  out.reserve(out.size() + 8 * static_cast<std::size_t>(depth));
  for (int level = 0; level < depth; ++level) {
    // An atom's size includes its own 8-byte header, so three levels declare 24, 16 and 8, and the
    // innermost is an empty atom.
    appendBigEndian(out, 8 * static_cast<uint64_t>(depth - level), 4);
    out += "moov";
  }
  return out;
}

std::string nestedMatroskaFile(int depth) {
  // SimpleTag may hold SimpleTag: a recursion the format itself allows.
  const std::string simpleTag("\x67\xC8", 2);
  const uint64_t perLevel = simpleTag.size() + 8;
  const uint64_t chain = perLevel * static_cast<uint64_t>(depth);
  std::string out = ebmlHeader();
  // Each parent adds the header of its child, an id of 2 or 4 bytes and 8 of size. For a depth of
  // 3 the chain takes 30 bytes, so Tag declares 30, Tags 40 and Segment 52.
  const uint64_t tagSize = chain, tagsSize = tagSize + 2 + 8, segmentSize = tagsSize + 4 + 8;
  appendEbml(out, "\x18\x53\x80\x67", segmentSize);  // Segment
  appendEbml(out, "\x12\x54\xC3\x67", tagsSize);     // Tags
  appendEbml(out, "\x73\x73", tagSize);              // Tag
  out.reserve(out.size() + static_cast<std::size_t>(chain));
  for (int level = 0; level < depth; ++level) {
    // Unlike an MP4 atom, an EBML size leaves out the element's own header: three levels declare
    // 20, 10 and 0.
    appendEbml(out, simpleTag, perLevel * static_cast<uint64_t>(depth - level - 1));
  }
  return out;
}

namespace {

// An element whose size takes as few bytes as it needs.
std::string ebmlElement(const std::string &id, const std::string &payload) {
  uint64_t size = payload.size();
  // A size of n bytes has 7n bits for the value, and all ones is reserved for an unknown size. So
  // 126 still fits in one byte, while 127 already needs two.
  int length = 1;
  while (length < 8 && size >= (uint64_t{1} << (7 * length)) - 1) ++length;
  std::string out = id;
  for (int i = length - 1; i >= 0; --i) {
    auto byte = static_cast<unsigned char>(size >> (8 * i));
    // The position of the first set bit tells the length: a size of 200 takes two bytes, 0x40 |
    // 0x00 and 0xC8.
    if (i == length - 1) byte |= static_cast<unsigned char>(0x80u >> (length - 1));
    out += static_cast<char>(byte);
  }
  return out + payload;
}

// The width is the caller's, not the smallest possible, so the element's size does not depend on
// the value. The seek position in matroskaTagFlood needs that.
std::string ebmlUnsigned(const std::string &id, uint64_t value, int bytes) {
  std::string payload;
  appendBigEndian(payload, value, bytes);
  return ebmlElement(id, payload);
}

}  // namespace

std::string matroskaTagFlood(int count, bool distinctKeys, bool tagsAtTheEnd) {
  // Info: TimecodeScale, MuxingApp, WritingApp (its id reads "WA").
  std::string info = ebmlUnsigned("\x2A\xD7\xB1", 1000000, 3) + ebmlElement("\x4D\x80", "x") + ebmlElement("WA", "x");
  // Audio: 8000.0 Hz, one channel, a BitDepth (its id reads "bd") of 16.
  std::string audio = ebmlElement("\xB5", std::string("\x40\xBF\x40\x00\x00\x00\x00\x00", 8)) +
                      ebmlUnsigned("\x9F", 1, 1) + ebmlUnsigned("bd", 16, 1);
  std::string track = ebmlUnsigned("\xD7", 1, 1) + ebmlUnsigned("\x73\xC5", 1, 1) + ebmlUnsigned("\x83", 2, 1) +
                      ebmlElement("\x86", "A_PCM/INT/LIT") + ebmlElement("\xE1", audio);
  std::string tag = ebmlElement("\x63\xC0", "");
  // Room for the growing tag: one SimpleTag takes 10 bytes plus its key, so 17 covers keys up to
  // "K999999".
  tag.reserve(static_cast<std::size_t>(count) * 17 + 16);
  for (int i = 0; i < count; ++i) {
    // Either every entry has a key of its own, K0, K1 and so on, or all repeat the same "K".
    std::string key = distinctKeys ? "K" + std::to_string(i) : "K";
    tag += ebmlElement("\x67\xC8", ebmlElement("\x45\xA3", key) + ebmlElement("\x44\x87", "x"));
  }
  std::string blocks = ebmlUnsigned("\xE7", 0, 1);
  for (int i = 0; i < 30; ++i) {  // a tenth of a second each
    // A block starts with its track number as an EBML number (0x81 is track 1), a 2-byte time
    // relative to the cluster, here in milliseconds, and the flags. The 1600 bytes after that are
    // 800 samples of 16 bits, a tenth of a second at 8000 Hz.
    std::string block("\x81", 1);
    appendBigEndian(block, static_cast<uint64_t>(i) * 100, 2);
    block += '\x80';
    block += std::string(1600, '\0');
    blocks += ebmlElement("\xA3", block);
  }
  // Info, Tracks, Tags (its Tag's id reads "ss") and a Cluster; or a
  // SeekHead first, then the Cluster before the Tags it points to, as
  // muxers that write the tags last lay a file out.
  std::string head =
      ebmlElement("\x15\x49\xA9\x66", info) + ebmlElement("\x16\x54\xAE\x6B", ebmlElement("\xAE", track));
  std::string tags = ebmlElement("\x12\x54\xC3\x67", ebmlElement("ss", tag));
  std::string cluster = ebmlElement("\x1F\x43\xB6\x75", blocks);
  if (!tagsAtTheEnd) return ebmlHeader() + ebmlElement("\x18\x53\x80\x67", head + tags + cluster);
  auto seekHead = [](uint64_t position) {
    return ebmlElement("\x11\x4D\x9B\x74", ebmlElement("\x4D\xBB", ebmlElement("\x53\xAB", "\x12\x54\xC3\x67") +
                                                                       ebmlUnsigned("\x53\xAC", position, 4)));
  };
  // A seek position counts from the start of the Segment's contents, so the SeekHead's own size is
  // part of it. Measuring one built with position 0 works because the position takes 4 bytes
  // whatever its value.
  uint64_t tagsAt = seekHead(0).size() + head.size() + cluster.size();
  return ebmlHeader() + ebmlElement("\x18\x53\x80\x67", seekHead(tagsAt) + head + cluster + tags);
}

std::string flacWithComments(const std::string &flac, int count) {
  // Input without the FLAC marker is returned unchanged.
  if (flac.compare(0, 4, "fLaC") != 0) return flac;
  std::string comments;
  appendLittleEndian(comments, 1, 4);  // the vendor: "v"
  comments += 'v';
  appendLittleEndian(comments, static_cast<uint64_t>(count), 4);
  for (int i = 0; i < count; ++i) {
    std::string comment = "K" + std::to_string(i) + "=x";
    appendLittleEndian(comments, comment.size(), 4);
    comments += comment;
  }
  // STREAMINFO first, then the comments, then the other blocks but an
  // earlier comment block; the last one marked as the last.
  std::vector<std::pair<int, std::string>> blocks;
  std::size_t at = 4;
  // Walks the metadata blocks, each a 4-byte header (last-block flag, 7-bit type, 24-bit length)
  // and its data. It ends after the block flagged as last, or when no full header is left.
  for (bool last = false; !last && at + 4 <= flac.size();) {
    auto lead = static_cast<unsigned char>(flac[at]);
    last = (lead & 0x80) != 0;
    std::size_t length = (std::size_t{static_cast<unsigned char>(flac[at + 1])} << 16) |
                         (std::size_t{static_cast<unsigned char>(flac[at + 2])} << 8) |
                         static_cast<unsigned char>(flac[at + 3]);
    if ((lead & 0x7F) != 4) blocks.emplace_back(lead & 0x7F, flac.substr(at + 4, length));
    // Holds just once, when the first block kept is STREAMINFO (type 0); afterwards the list has
    // two entries. A comment block ahead of it has been dropped and does not count.
    if (blocks.size() == 1 && (lead & 0x7F) == 0) blocks.emplace_back(4, comments);
    at += 4 + length;
  }
  std::string out = "fLaC";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The stored types carry no flag, so the last-block bit is set afresh: the block that had it
    // may have been dropped or may no longer be last.
    out += static_cast<char>(blocks[i].first | (i + 1 == blocks.size() ? 0x80 : 0));
    // The length field has 24 bits, so the comments must stay below 16 MiB for the declared size
    // to be true.
    appendBigEndian(out, blocks[i].second.size(), 3);
    out += blocks[i].second;
  }
  // `at` now stands behind the last block read, so the audio frames follow unchanged.
  return out + flac.substr(at);
}

namespace {

// Deflate's bits, least significant first; Huffman codes go in from their
// most significant bit.
class DeflateBits {
 public:
  void put(uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) putBit((value >> bit) & 1u);
  }
  void putCode(uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) putBit((code >> bit) & 1u);
  }
  // Moves the bytes out, so it is called once, after the last bit. Unused bits of the final byte
  // are already zero, as each byte starts at zero.
  std::string finish() { return std::move(bytes_); }

 private:
  void putBit(uint32_t bit) {
    // A new byte is begun only when a bit needs it, so a stream ending on a byte boundary gets no
    // extra one.
    if (used_ == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(static_cast<unsigned char>(bytes_.back()) | (bit << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string bytes_;
  int used_ = 0;
};

}  // namespace

std::string blackPng(uint32_t width, uint32_t height) {
  std::string header;
  appendBigEndian(header, width, 4);
  appendBigEndian(header, height, 4);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  // Every row is a filter byte and `width` samples, all zero: one literal
  // zero, then copies of 258 bytes from one back, then literal zeros.
  const uint64_t raw = (static_cast<uint64_t>(width) + 1) * height;
  DeflateBits bits;
  bits.put(1, 1);         // the last block
  bits.put(1, 2);         // of fixed codes
  bits.putCode(0x30, 8);  // literal 0
  uint64_t left = raw - 1;
  // Each copy costs 13 bits for 258 bytes. With 1000999 bytes left, that is 3879 copies and 217
  // single zeros, about 6.5 KB of deflate data for a megabyte of rows.
  for (; left >= 258; left -= 258) {
    // Fixed codes for symbols 280 to 287 run from 0xC0, so 285 is 0xC5. Neither this length nor
    // distance 1 has extra bits.
    bits.putCode(0xC5, 8);  // length 258 (symbol 285)
    bits.putCode(0, 5);     // distance 1
  }
  for (; left > 0; --left) bits.putCode(0x30, 8);
  bits.putCode(0, 7);  // end of block
  std::string pixels("\x78\x01", 2);
  pixels += bits.finish();
  // With zeros only, the low sum stays 1 and the high one grows by 1 per byte, so it is the byte
  // count modulo 65521: 18185 for the 1001000 bytes above.
  appendBigEndian(pixels, static_cast<uint32_t>(((raw % 65521) << 16) | 1u), 4);  // Adler-32 of zeros
  return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixels) +
         pngChunk("IEND", "");
}

std::string nestedXmpPng(int depth) {
  const std::string open = "<x:a rdf:parseType=\"Resource\">", close = "</x:a>";
  std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\">";
  xmp.reserve(xmp.size() + (open.size() + close.size()) * static_cast<std::size_t>(depth) + 100);
  // parseType="Resource" lets an element hold properties directly, so each level nests in the one
  // before without an rdf:Description between.
  for (int i = 0; i < depth; ++i) xmp += open;
  for (int i = 0; i < depth; ++i) xmp += close;
  xmp += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // The five zeros end the keyword, mark the text as uncompressed (flag and method), and leave
  // language and translated keyword empty.
  return pngWith(pngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp));
}

std::string chainedIfdPng(int depth, uint16_t pointerTag) {
  std::string tiff("MM\x00\x2A", 4);
  appendBigEndian(tiff, 8, 4);
  for (int i = 0; i < depth; ++i) {
    // An IFD with one entry takes 2 + 12 + 4 = 18 bytes, and the first is at offset 8. With a
    // depth of 3 they are at 8, 26 and 44, and the last points to the empty IFD at 62 written
    // after the loop. The pointers lead forward only, so the chain ends.
    uint64_t next = 8 + 18 * static_cast<uint64_t>(i + 1);
    appendBigEndian(tiff, 1, 2);
    appendBigEndian(tiff, pointerTag, 2);
    appendBigEndian(tiff, 4, 2);  // LONG
    appendBigEndian(tiff, 1, 4);
    appendBigEndian(tiff, next, 4);
    appendBigEndian(tiff, 0, 4);  // no next IFD
  }
  appendBigEndian(tiff, 0, 2);
  appendBigEndian(tiff, 0, 4);
  return pngWith(pngChunk("eXIf", tiff));
}

// A negative `declaredSize` means the true size; anything else is written as given, whatever the
// body holds. The size counts the 24 bytes of GUID and size field too.
std::string asfObject(AsfGuid guid, const std::string &body, int64_t declaredSize) {
  static const char *const kGuids[] = {
      "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
      "\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65",
      "\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
      "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50",
      "\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA",
      "\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54",
      "\x74\xD4\x06\x18\xDF\xCA\x09\x45\xA4\xBA\x9A\xAB\xCB\x96\xAA\xE8",
  };
  // The enum's value is the index into the table, so the two must keep the same order.
  std::string object(kGuids[static_cast<int>(guid)], 16);
  appendLittleEndian(object, declaredSize >= 0 ? static_cast<uint64_t>(declaredSize) : 24 + body.size(), 8);
  return object + body;
}

std::string asfHeader(const std::vector<std::string> &objects, int64_t declaredCount) {
  std::string body;
  // A negative `declaredCount` stands for the real number of objects.
  appendLittleEndian(body, declaredCount >= 0 ? static_cast<uint64_t>(declaredCount) : objects.size(), 4);
  body += "\x01\x02";
  for (const std::string &object : objects) body += object;
  return asfObject(AsfGuid::kHeader, body);
}

std::string asfHeaderExtension(const std::vector<std::string> &objects) {
  std::string data;
  for (const std::string &object : objects) data += object;
  std::string body("\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65\x06\x00", 18);
  // This length covers the nested objects alone, not the 22 bytes of fields before them.
  appendLittleEndian(body, data.size(), 4);
  return asfObject(AsfGuid::kHeaderExtension, body + data);
}

// The count is the caller's and is not checked against `records`, so it can announce entries that
// are not there.
std::string asfAttributes(AsfGuid guid, uint16_t count, const std::string &records) {
  std::string body;
  appendLittleEndian(body, count, 2);
  return asfObject(guid, body + records);
}

namespace {

std::string utf16(const std::string &ascii) {
  std::string wide;
  // The braces matter: they make a string of the two characters, while parentheses would make one
  // of `c` zeros. A zero high byte is right for ASCII only.
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide + std::string(2, '\0');
}

}  // namespace

std::string asfExtendedAttribute(const std::string &name, const std::string &value, int64_t declaredLength) {
  std::string record, wideName = utf16(name), wideValue = utf16(value);
  // Lengths are in bytes and include the terminator: "Title" counts 12. Only the value's length
  // can be overridden.
  appendLittleEndian(record, wideName.size(), 2);
  record += wideName;
  appendLittleEndian(record, 0, 2);  // a UTF-16 string
  appendLittleEndian(record, declaredLength >= 0 ? static_cast<uint64_t>(declaredLength) : wideValue.size(), 2);
  return record + wideValue;
}

std::string asfMetadataRecord(const std::string &name, const std::string &data, int64_t declaredLength) {
  std::string record, wideName = utf16(name);
  appendLittleEndian(record, 0, 2);  // language
  appendLittleEndian(record, 0, 2);  // stream
  appendLittleEndian(record, wideName.size(), 2);
  appendLittleEndian(record, 1, 2);  // bytes
  appendLittleEndian(record, declaredLength >= 0 ? static_cast<uint64_t>(declaredLength) : data.size(), 4);
  // Here the name follows all the length fields, unlike in asfExtendedAttribute, and `data` goes
  // in as raw bytes.
  return record + wideName + data;
}

std::string asfAttributeAmplifier() {
  // A file of 102 bytes announcing 65535 metadata records and holding none.
  return asfHeader({asfHeaderExtension({asfAttributes(AsfGuid::kMetadata, 0xFFFF, "")})});
}

std::vector<NamedSeed> hugeDeclaredSizeSeeds() {
  std::vector<NamedSeed> seeds;
  seeds.push_back({"attribute-amplifier.wma", asfAttributeAmplifier()});
  seeds.push_back({"huge-attribute-count.wma", asfHeader({asfAttributes(AsfGuid::kExtendedContentDescription, 0xFFFF,
                                                                        asfExtendedAttribute("Title", "x"))})});
  {
    std::string m4a = nestedMoovFile(0);
    appendBigEndian(m4a, 0xFFFFFFF0u, 4);  // far past the end
    m4a += "moov";
    appendBigEndian(m4a, 16, 4);
    m4a += "udta";
    m4a.append(8, '\0');
    seeds.push_back({"huge-atom.m4a", m4a});
  }
  {
    std::string m4a = nestedMoovFile(0);
    // An atom size of 1 means that the real size follows the type as 64 bits.
    appendBigEndian(m4a, 1, 4);
    m4a += "moov";
    appendBigEndian(m4a, 0x7FFFFFFFFFFFFFFFull, 8);
    m4a.append(16, '\0');
    seeds.push_back({"huge-64bit-atom.m4a", m4a});
  }
  {
    // Four bytes of 7F are the largest synchsafe size, 268435455. The frame inside claims about 2
    // GiB, more than even that tag.
    std::string tag("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10);
    tag += id3v2FrameHeader("TIT2", 0x7FFFFFFFu);
    tag += std::string("\0title", 6);
    seeds.push_back({"huge-id3.mp3", tag + mpegFrames(2)});
  }
  {
    // The frame claims 200 MiB, while the tag header below gives the true 44 bytes, so the frame
    // is larger than the tag around it.
    std::string frame = id3v2FrameHeader("APIC", 200u << 20);
    frame += std::string("\0image/jpeg\0\x03\0", 14) + jpegStart();
    seeds.push_back({"huge-apic.mp3", id3v2TagHeader(static_cast<uint32_t>(frame.size())) + frame + mpegFrames(2)});
  }
  {
    std::string wav = waveWithId3Chunk(id3v2Tag(id3v2TextFrame("TIT2", "x")));
    // Bytes 4 to 7 are the RIFF size; the chunks inside keep their true sizes.
    wav.replace(4, 4, "\xFF\xFF\xFF\xFF", 4);
    seeds.push_back({"huge-riff.wav", wav});
  }
  {
    std::string flac = "fLaC";
    flac += '\x86';  // the last block, a PICTURE
    appendBigEndian(flac, 0xFFFFFF, 3);
    appendBigEndian(flac, 3, 4);           // front cover
    // The MIME type claims 4 GiB less one byte, more than the block's own declared 16 MiB.
    appendBigEndian(flac, 0xFFFFFFFFu, 4);  // MIME type length
    flac += "image/jpeg";
    seeds.push_back({"huge-picture.flac", flac});
  }
  {
    std::string jpeg("\xFF\xD8", 2);
    // A frame header for 65535 x 65535 pixels with three components, with just 64 bytes of scan
    // data behind it.
    jpeg += std::string("\xFF\xC0\x00\x11\x08\xFF\xFF\xFF\xFF\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
    jpeg += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
    jpeg.append(64, '\x55');
    jpeg += "\xFF\xD9";
    seeds.push_back({"huge-dimensions.jpg", jpeg});
  }
  {
    // An Exif IFD whose entries claim data far past the marker and whose
    // next-IFD pointer points back at itself.
    std::string tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    appendBigEndian(tiff, 2, 2);
    tiff += std::string("\x01\x0E\x00\x02\x7F\xFF\xFF\xFF\x00\x00\x00\x08", 12);  // ImageDescription
    tiff += std::string("\x87\x69\x00\x04\x00\x00\x00\x01\x00\x00\x00\x08", 12);  // Exif IFD: itself
    appendBigEndian(tiff, 8, 4);
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string jpeg("\xFF\xD8\xFF\xE1", 4);
    // A JPEG segment's length counts its own two bytes but not the marker.
    appendBigEndian(jpeg, app1.size() + 2, 2);
    seeds.push_back({"looping-exif.jpg", jpeg + app1 + "\xFF\xD9"});
  }
  {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    appendBigEndian(png, 13, 4);
    png += "IHDR";
    // 2^31 - 1 is the largest width and height PNG allows. The chunks are written by hand because
    // pngChunk would declare the true length of the data.
    appendBigEndian(png, 0x7FFFFFFF, 4);
    appendBigEndian(png, 0x7FFFFFFF, 4);
    png += std::string("\x08\x06\x00\x00\x00", 5);
    png.append(4, '\0');  // CRC
    appendBigEndian(png, 0x7FFFFFFF, 4);
    png += "IDAT";
    png.append(16, '\0');
    seeds.push_back({"huge-chunk.png", png});
  }
  {
    std::string mkv = ebmlHeader();
    // One below all ones, which would mean an unknown size instead of a huge one. The Cluster's
    // size is a little smaller, so by the declared numbers it still fits in the Segment.
    appendEbml(mkv, "\x18\x53\x80\x67", 0x00FFFFFFFFFFFFFEull);  // Segment
    appendEbml(mkv, "\x1F\x43\xB6\x75", 0x00FFFFFFFFFFFF00ull);  // Cluster
    mkv.append(32, '\0');
    seeds.push_back({"huge-element.mkv", mkv});
  }
  // The stream declares nearly a terabyte and holds two bytes before endstream.
  seeds.push_back(
      {"huge-length.pdf", "%PDF-1.7\n1 0 obj\n<< /Length 999999999999 >>\nstream\nxx\nendstream\nendobj\n"});
  return seeds;
}

}  // namespace velquin::hostile
