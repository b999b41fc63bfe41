// orvo::encodePng: the PNG file bytes of an image (libpng; 8-bit RGBA, no interlacing).
//
// Returns empty for an image that is not well formed (see Image.h) or that libpng refuses.
// Stateless; call from any thread.
#pragma once

#include <optional>

#include "platform/core/Image.h"
#include "platform/core/Value.h"

namespace orvo {

std::optional<Data> encodePng(const Image& image);

}  // namespace orvo
