// The images of every shared cache on disk, for the stackshot report.
//
// sharedCacheImagesDescription() walks "/System/Library/Caches/com.tolvane.vesk/" under the
// device root: for each entry named "vesk_shared_cache_<architecture>" without an extension (in
// name order) a heading, then either an error line or the cache's image lines, each "__TEXT"
// address slid by the slide the image dictionary holds for the cache's UUID (0 when none).
// globalBinaryImagesDescription() builds that text once per process and returns the same text on
// every later call, whatever dictionary is passed. Thread-safe.
#pragma once

#include <string>

#include "stallwatchd/StackshotRenderer.h"

namespace stallwatch {

inline constexpr const char* kSharedCacheFolder = "/System/Library/Caches/com.tolvane.vesk/";

std::string sharedCacheImagesDescription(const ImageDictionary& imageDictionary);
std::string globalBinaryImagesDescription(const ImageDictionary& imageDictionary);
void forgetGlobalBinaryImagesForTesting();

}  // namespace stallwatch
