/*
 * Finds a PNG in the main bundle, reads it and decodes it, giving null when a step fails.
 */
#include "app/QVKAppImage.h"

#include <string>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"

std::shared_ptr<orvo::Image> QVKAppImage::named(std::string_view name) {
    const auto bundle = orvo::Bundle::main();
    const auto file = bundle ? bundle->urlForResource(std::string(name), "png") : std::nullopt;
    if (!file) {
        return nullptr;
    }
    const auto bytes = orvo::Files::read(file->path());
    if (!bytes) {
        return nullptr;
    }
    auto image = orvo::Image::fromPng(*bytes, 1);
    return image ? *image : nullptr;
}

// The mode is applied to a decoded image only, so a failed lookup stays null here too.
std::shared_ptr<orvo::Image> QVKAppImage::templateNamed(std::string_view name) {
    auto image = named(name);
    return image ? image->withRenderingMode(orvo::Image::RenderingMode::alwaysTemplate) : nullptr;
}
