// The extension lists of the extended contract: every format the sibling
// extractors read. Audio: what TagLib 1.13 reads (MPEG, Ogg Vorbis, Opus,
// Speex and FLAC, FLAC, MP4, ASF, RIFF WAV and AIFF, APE, WavPack, Musepack,
// True Audio, tracker modules), and what only FFmpeg reads (TAK, DSD, Shorten,
// Matroska audio). Video: FFmpeg's common containers. Image: Exiv2's formats
// with camera RAW, and HEIF/AVIF, WebP, TIFF, PSD, JPEG 2000 and JPEG XL,
// which the image extractor decodes for thumbnails. Text: the document types
// libmagic names (never ".xml", the audio files' companion). Each list holds the original list's entries first, then
// the additions, in the original form: a blank, then each extension in lower
// case followed by its upper-case form, separated by ", ", with a final
// comma. "raw" stays an audio extension (raw PCM), as in the original list.
#ifndef VELQUIN_MEDIA_EXTENDED_FORMATS_H
#define VELQUIN_MEDIA_EXTENDED_FORMATS_H

namespace velquin {

inline constexpr const char kExtendedAudioList[] =
    " aac, AAC, ac3, AC3, ape, APE, au, AU, dat, DAT, flac, FLAC, lpcm, LPCM, mp2, MP2, mp3, MP3, "
    "m4a, M4A, ogg, OGG, ra, RA, raw, RAW, vox, VOX, wav, WAV, wma, WMA, w64, W64, "
    "aif, AIF, aiff, AIFF, aifc, AIFC, opus, OPUS, oga, OGA, spx, SPX, wv, WV, mpc, MPC, mp+, MP+, "
    "mpp, MPP, tta, TTA, m4b, M4B, m4p, M4P, m4r, M4R, 3g2, 3G2, it, IT, mod, MOD, s3m, S3M, xm, XM, "
    "tak, TAK, dsf, DSF, dff, DFF, shn, SHN, mka, MKA, snd, SND, rf64, RF64,";
inline constexpr const char kExtendedVideoList[] =
    " asf, ASF, avi, AVI, dat, DAT, divx, DIVX, flv, FLV, f4v, F4V, mkv, MKV, mp4, MP4, mpeg, MPEG, "
    "mpg, MPG, mpgv, MPGV, mpv, MPV, m1v, M1V, m2v, M2V, m2ts, M2TS, m4v, M4V, mov, MOV, rm, RM, "
    "rmvb, RMVB, qt, QT, svi, SVI, tp, TP, trp, TRP, ts, TS, vob, VOB, vro, VRO, wmv, WMV, 3gp, 3GP, "
    "webm, WEBM, mk3d, MK3D, ogv, OGV, mts, MTS, m2t, M2T, dv, DV, mxf, MXF, wtv, WTV, nut, NUT,";
inline constexpr const char kExtendedImageList[] =
    " jpg, JPG, jpeg, JPEG, bmp, BMP, png, PNG, gif, GIF, mpo, MPO, "
    "jpe, JPE, tif, TIF, tiff, TIFF, webp, WEBP, heic, HEIC, heif, HEIF, hif, HIF, avif, AVIF, "
    "psd, PSD, jp2, JP2, j2k, J2K, jpf, JPF, jpx, JPX, jxl, JXL, dng, DNG, crw, CRW, cr2, CR2, "
    "nef, NEF, nrw, NRW, arw, ARW, srf, SRF, sr2, SR2, orf, ORF, rw2, RW2, raf, RAF, pef, PEF, "
    "srw, SRW, x3f, X3F, 3fr, 3FR, erf, ERF, kdc, KDC, dcr, DCR, mrw, MRW, mef, MEF, iiq, IIQ, "
    "rwl, RWL, ";
inline constexpr const char kExtendedTextList[] =
    " txt, TXT, doc, DOC, docx, DOCX, ppt, PPT, pptx, PPTX, xls, XLS, xlsx, XLSX, pdf, PDF, "
    "rtf, RTF, odt, ODT, ods, ODS, odp, ODP, odg, ODG, epub, EPUB, html, HTML, htm, HTM, "
    "xhtml, XHTML, eml, EML, msg, MSG, csv, CSV, tsv, TSV, json, JSON, md, MD, "
    "ps, PS, eps, EPS, svg, SVG, tex, TEX, vcf, VCF, ics, ICS,";

}  // namespace velquin

#endif  // VELQUIN_MEDIA_EXTENDED_FORMATS_H
