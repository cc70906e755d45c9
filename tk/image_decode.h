#pragma once
// Image decoding through Magick++, for the photo images and the window icon.

#include <Magick++.h>

#include <vector>

namespace tk::detail {

void init_magick();
// The image's pixels, 4 bytes each (red, green, blue, alpha), row by row.
std::vector<unsigned char> rgba_pixels(Magick::Image& image);

}  // namespace tk::detail
