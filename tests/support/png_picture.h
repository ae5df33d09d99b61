// A PNG file (ansilove's rendering of an ANSI file, a browser's screenshot)
// as rows of RGB pixels, so a test can look at what a reader sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace natal::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row from the top
  Rgb At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Nothing when the file is missing or is no PNG.
std::optional<PngPicture> ReadPng(const std::string& path);

}  // namespace natal::testing
