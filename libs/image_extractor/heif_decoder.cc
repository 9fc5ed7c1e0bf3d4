// HEIC, HEIF and AVIF thumbnails through libheif.
#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include "image_extractor/extended_decoders.h"
#include "sibling_support/decode_limits.h"

namespace velquin::image {
namespace {

// The three deleters let unique_ptr release libheif's objects on every early return.
struct ContextRelease {
  void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image *image) const { heif_image_release(image); }
};
using HandleOwner = std::unique_ptr<heif_image_handle, HandleRelease>;

bool failed(const heif_error &error) { return error.code != heif_error_Ok; }

int longSideOf(const heif_image_handle *handle) {
  return std::max(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The smallest embedded thumbnail that still has `minLongSide`, or null.
HandleOwner thumbnailOf(const heif_image_handle *primary, int minLongSide) {
  // Without a wanted size there is no lower bound to choose a thumbnail by, so none is offered.
  int count = heif_image_handle_get_number_of_thumbnails(primary);
  if (count <= 0 || minLongSide <= 0) return nullptr;
  std::unique_ptr<heif_item_id[]> ids(new heif_item_id[static_cast<std::size_t>(count)]);
  // The call returns how many ids it filled in, and the loop reads no further than that.
  count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.get(), count);
  HandleOwner best;
  for (int i = 0; i < count; ++i) {
    heif_image_handle *raw = nullptr;
    // A thumbnail that cannot be opened is passed over; the others may still serve.
    if (failed(heif_image_handle_get_thumbnail(primary, ids[i], &raw))) continue;
    HandleOwner candidate(raw);
    // For a minimum of 320 and long sides of 160, 1024 and 512, the first is skipped, 1024 is
    // kept, then 512 replaces it. Of two equal ones the first stays.
    if (longSideOf(candidate.get()) < minLongSide) continue;
    if (!best || longSideOf(candidate.get()) < longSideOf(best.get())) best = std::move(candidate);
  }
  return best;
}

sibling::RgbImage pixelsOf(const heif_image_handle *handle) {
  heif_decoding_options *options = heif_decoding_options_alloc();
  if (options == nullptr) return {};
  options->ignore_transformations = 0;  // rotation and mirror of the container applied
  heif_image *decoded = nullptr;
  heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options);
  // Freed before the result is looked at, so that neither outcome leaks the options.
  heif_decoding_options_free(options);
  if (failed(error) || decoded == nullptr) return {};
  std::unique_ptr<heif_image, ImageRelease> image(decoded);
  int stride = 0;
  const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  // A row may be padded beyond width * 3 bytes but must not be shorter, or the copy below would
  // read past it.
  if (plane == nullptr || width <= 0 || height <= 0 || stride < width * 3) return {};
  sibling::RgbImage pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  // Rows are copied one by one because the source advances by its stride while the result is
  // tightly packed.
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels.row(y), plane + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 3);
  return pixels;
}

}  // namespace

// Nothing is returned when the file cannot be parsed or has no primary image. Later obstacles
// still return the size with empty pixels: no pixels asked for, the deadline passed, too many
// pixels, or a failed decode.
std::optional<DecodedImage> decodeHeif(const std::string &path, int minLongSide, const sibling::Deadline &deadline) {
  std::unique_ptr<heif_context, ContextRelease> context(heif_context_alloc());
  if (!context) return std::nullopt;
  // libheif refuses, while parsing, images declared beyond this many pixels
  // (the bound is the square of the width given).
  heif_context_set_maximum_image_size_limit(context.get(), 8192);
  if (failed(heif_context_read_from_file(context.get(), path.c_str(), nullptr))) return std::nullopt;
  heif_image_handle *raw = nullptr;
  if (failed(heif_context_get_primary_image_handle(context.get(), &raw))) return std::nullopt;
  HandleOwner primary(raw);
  DecodedImage result;
  // The ispe size is the one before the container's rotation and cropping. The handle's plain
  // width and height, which include them, serve only when ispe gives no usable size.
  result.fullSize = {heif_image_handle_get_ispe_width(primary.get()), heif_image_handle_get_ispe_height(primary.get())};
  if (result.fullSize.width <= 0 || result.fullSize.height <= 0)
    result.fullSize = {heif_image_handle_get_width(primary.get()), heif_image_handle_get_height(primary.get())};
  if (minLongSide <= 0 || deadline.passed()) return result;
  // Widened to 64 bits before multiplying, so that large sides cannot overflow int.
  if (static_cast<int64_t>(result.fullSize.width) * result.fullSize.height > sibling::kMaxFullDecodePixels)
    return result;
  HandleOwner thumbnail = thumbnailOf(primary.get(), minLongSide);
  // A thumbnail carries its own rotation, or none: it stands in only when
  // it is shown the same way round as the primary image.
  auto landscape = [](const heif_image_handle *handle) {
    // A square counts as landscape.
    return heif_image_handle_get_width(handle) >= heif_image_handle_get_height(handle);
  };
  // A 320x240 thumbnail of a 3024x4032 primary fails this test, and the primary is decoded
  // instead.
  bool sameWayRound = thumbnail && landscape(thumbnail.get()) == landscape(primary.get());
  result.pixels = pixelsOf(sameWayRound ? thumbnail.get() : primary.get());
  return result;
}

}  // namespace velquin::image
