/*
 * Decodes a PNG file through libpng's simplified API, whatever its stored colour format, into
 * 8-bit RGB pixels with the top row first.
 */
#include "tests/support/png_picture.h"

#include <png.h>

namespace natal::testing {

std::optional<PngPicture> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  PngPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  static_assert(sizeof(Rgb) == 3);
  // Row stride 0 means rows without padding, so width * height three-byte pixels fit exactly.
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

}  // namespace natal::testing
