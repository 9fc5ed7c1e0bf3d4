// Classification of paths into media kinds by their extension, and the four
// extension lists behind it.
#ifndef VELQUIN_MEDIA_CLASSIFICATION_H
#define VELQUIN_MEDIA_CLASSIFICATION_H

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

// 0 unsupported, 1 audio, 2 video, 4 image, 6 text document. The extension
// is searched in the image, video, audio and text lists in this order, as a
// case-sensitive run of characters: "dat" is a video, "mp" an image.
MediaKind classifyPath(const char *path);

}  // namespace velquin

#endif  // VELQUIN_MEDIA_CLASSIFICATION_H
