// orvo::encodePng: the PNG file bytes of an image (libpng; 8-bit RGBA, no interlacing).
//
// Returns empty for an image that is not well formed (see Bitmap.h) or that libpng refuses.
// Stateless; call from any thread.
#pragma once

#include <optional>

#include "platform/core/Bitmap.h"
#include "platform/core/Value.h"

namespace orvo {

std::optional<Data> encodePng(const Bitmap& image);

}  // namespace orvo
