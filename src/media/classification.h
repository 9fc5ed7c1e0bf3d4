// Classification of paths into media kinds by their extension, and the
// extension lists behind it: the original four lists, and the longer ones of
// the extended contract, which name every format the siblings read.
#ifndef VELQUIN_MEDIA_CLASSIFICATION_H
#define VELQUIN_MEDIA_CLASSIFICATION_H

#include <cstdint>

#include "velquin.h"

namespace velquin {

// The lists exactly as GetSupportedMediaTypes hands them out. The search is a
// plain substring search over these texts, so their blanks and commas matter.
inline constexpr const char kAudioList[] =
    " aac, AAC, ac3, AC3, ape, APE, au, AU, dat, DAT, flac, FLAC, lpcm, LPCM, mp2, MP2, mp3, MP3, "
    "m4a, M4A, ogg, OGG, ra, RA, raw, RAW, vox, VOX, wav, WAV, wma, WMA, w64, W64,";
inline constexpr const char kVideoList[] =
    " asf, ASF, avi, AVI, dat, DAT, divx, DIVX, flv, FLV, f4v, F4V, mkv, MKV, mp4, MP4, mpeg, MPEG, "
    "mpg, MPG, mpgv, MPGV, mpv, MPV, m1v, M1V, m2v, M2V, m2ts, M2TS, m4v, M4V, mov, MOV, rm, RM, "
    "rmvb, RMVB, qt, QT, svi, SVI, tp, TP, trp, TRP, ts, TS, vob, VOB, vro, VRO, wmv, WMV, 3gp, 3GP,";
inline constexpr const char kImageList[] = " jpg, JPG, jpeg, JPEG, bmp, BMP, png, PNG, gif, GIF, mpo, MPO, ";
inline constexpr const char kTextList[] =
    " txt, TXT, doc, DOC, docx, DOCX, ppt, PPT, pptx, PPTX, xls, XLS, xlsx, XLSX, pdf, PDF,";

// Which lists decide a kind. Original: the four lists above, searched as
// plain substrings. Extended (a host that asked for the extended contract):
// the longer lists of extended_formats.h, matched as whole entries, since
// with so many more entries a piece of one ("ra" of "raf") would otherwise
// take the kind of another list.
enum class FormatLists : int32_t { Original = 1, Extended = 2 };

struct ExtensionLists {
  const char *audio;
  const char *video;
  const char *image;
  const char *text;
};
const ExtensionLists &extensionListsOf(FormatLists lists);

// The lists this module classifies by: Extended when the host asked for the
// extended contract (inside the framework), or when a sibling was told so
// through its optional entry point (setSiblingFormatLists).
FormatLists activeFormatLists();
// Inside a sibling library, which keeps its own copy of this module: the
// framework calls the sibling's <Kind>ImportFormatLists with the level.
void setSiblingFormatLists(FormatLists lists);
// The lists of a contract level as the entry point receives it: Extended
// for 2, Original for anything else.
inline FormatLists formatListsOfLevel(int32_t level) {
  return level == static_cast<int32_t>(FormatLists::Extended) ? FormatLists::Extended : FormatLists::Original;
}

// 0 unsupported, 1 audio, 2 video, 4 image, 6 text document. The extension
// is searched in the image, video, audio and text lists in this order; with
// the original lists as a case-sensitive run of characters ("dat" is a
// video, "mp" an image), with the extended ones as a whole entry.
MediaKind classifyPath(const char *path);
MediaKind classifyPath(const char *path, FormatLists lists);

}  // namespace velquin

#endif  // VELQUIN_MEDIA_CLASSIFICATION_H
