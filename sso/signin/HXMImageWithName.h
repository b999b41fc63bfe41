// HXMImageWithName: the sign-in interface's compiled-in image for a resource file name such as
// "blueButton.png", made once per name and kept in a process-wide cache.
//
// The name is split into its base and its extension, which is upper-cased ("stripe.PNG" and
// "stripe.png" find the same class but are cached apart). On a system of version 4.0 or later a
// screen of scale 2.0 or more is first given the "_2x" class (HXM_<base>_2x_<EXT>) at scale 2.0;
// otherwise, or when there is none, the plain class HXM_<base>_<EXT> is taken at scale 1.0. A
// name without an image class gives none and writes the error entry "No data for image
// \"<name>\"" to the library log, once per name, and nothing is cached. Tablet variants are
// separate names that the callers choose ("blueButton_Tessily.png").
//
// HXMClearImagesCache() forgets every cached image and every logged miss.
// Main thread only, like the rest of the sign-in interface: the cache takes no lock.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/Image.h"

std::shared_ptr<orvo::Image> HXMImageWithName(std::string_view fileName);
void HXMClearImagesCache();
