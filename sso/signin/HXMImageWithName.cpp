/*
 * Resolves an image file name to a decoded image, first from the cache, then from the compiled-in
 * classes, choosing the double-scale variant where the system and screen allow it. Only successful
 * decodes are cached; failed lookups are remembered separately, just to keep the log short.
 */
#include "sso/signin/HXMImageWithName.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/ui/Screen.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMSystemInfo.h"
#include "sso/signin/HXMImageClasses.h"

namespace {

struct ImagesCache {
    std::map<std::string, std::shared_ptr<orvo::Image>, std::less<>> images;
    std::set<std::string, std::less<>> missed;  // names whose miss was logged
};

// The holder is permanent but its content is not: HXMClearImagesCache() empties it and the next
// lookup fills it again.
std::unique_ptr<ImagesCache>& imagesCache() {
    static auto* cache = new std::unique_ptr<ImagesCache>();  // outlives every static destructor
    return *cache;
}

bool scaledVariantsSupported() {
    const std::string version = HXMSystemInfo().systemVersion();
    // Compares as a number, not as text: "4.2.1" reads as 4.2 and "10.3" as 10.3, both passing.
    // Text without a leading number reads as 0 and fails.
    return std::strtod(version.c_str(), nullptr) >= 4.0;
}

struct Found {
    orvo::Data data;
    double scale;
};

// Expects the extension already in upper case. For "blueButton" and "PNG" on a double-scale screen
// it tries HXM_blueButton_2x_PNG, then HXM_blueButton_PNG.
std::optional<Found> findData(std::string_view base, std::string_view extension) {
    const std::string suffix = "_" + std::string(extension);
    if (scaledVariantsSupported() && orvo::Screen::main().scale() >= 2.0) {
        if (auto data = HXMImageDataForClassName("HXM_" + std::string(base) + "_2x" + suffix)) {
            return Found{std::move(*data), 2.0};
        }
    }
    if (auto data = HXMImageDataForClassName("HXM_" + std::string(base) + suffix)) {
        return Found{std::move(*data), 1.0};
    }
    return std::nullopt;
}

void logMiss(ImagesCache& cache, std::string_view fileName) {
    if (cache.missed.insert(std::string(fileName)).second) {
        HXF_LOG_ERROR("No data for image \"%@\"", fileName);
    }
}

}  // namespace

std::shared_ptr<orvo::Image> HXMImageWithName(std::string_view fileName) {
    auto& cache = imagesCache();
    if (!cache) {
        cache = std::make_unique<ImagesCache>();
    }
    if (const auto it = cache->images.find(fileName); it != cache->images.end()) {
        return it->second;
    }
    const std::size_t dot = fileName.rfind('.');
    // Without a dot, rfind() gives npos and the base is the whole name; the extension is then
    // empty, so "stripe" looks for "HXM_stripe_" and finds nothing.
    const std::string_view base = fileName.substr(0, dot);
    std::string extension(dot == std::string_view::npos ? "" : fileName.substr(dot + 1));
    for (char& c : extension) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    const auto found = findData(base, extension);
    if (!found) {
        logMiss(*cache, fileName);
        return nullptr;
    }
    auto image = orvo::Image::fromPng(found->data, found->scale);
    if (!image) {
        return nullptr;  // every compiled-in image decodes; the image tests check it
    }
    cache->images.emplace(std::string(fileName), *image);
    return *image;
}

void HXMClearImagesCache() {
    imagesCache().reset();
}
