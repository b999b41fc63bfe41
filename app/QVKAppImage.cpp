#include "app/QVKAppImage.h"

#include <string>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"

std::shared_ptr<orvo::Image> QVKAppImage::named(std::string_view name) {
    const auto bundle = orvo::Bundle::main();
    const auto file = bundle ? bundle->urlForResource(std::string(name), "png") : std::nullopt;
    const auto bytes = file ? orvo::Files::read(file->path()) : std::nullopt;
    if (!bytes) {
        return nullptr;
    }
    auto image = orvo::Image::fromPng(*bytes, 1);
    return image ? *image : nullptr;
}
