#pragma once
// Image decoding through Magick++, for the photo images and the window icon.

#include <Magick++.h>

#include <vector>

namespace tk::detail {

void init_magick();
// Throws the decoder's error as an Error whose message is its reason: the
// decoder puts the program's name in front, which a report adds itself.
[[noreturn]] void throw_decoder_error(const Magick::Exception& e);
// The image's pixels, 4 bytes each (red, green, blue, alpha), row by row.
std::vector<unsigned char> rgba_pixels(Magick::Image& image);

}  // namespace tk::detail
