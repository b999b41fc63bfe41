/*
 * Turns a dotted path into the chain of relationships and the final attribute that a comparison
 * needs. resolve() splits the path and looks up each part in the entity reached so far, attributes
 * first, moving on to the destination after each relationship. A part that breaks a rule ends in
 * badPath(), which does not return, so a returned KeyPath has passed the checks.
 */
#include "platform/store/KeyPath.h"

#include <string>

#include "platform/store/StoreFault.h"

namespace orvo::store::detail {

namespace {

// The parts are views into the path's text and last only as long as it does. Empty parts are kept:
// "a..b" gives "a", "" and "b".
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

[[noreturn]] void badPath(const EntityDescription& entity, std::string_view path,
                          std::string_view why) {
    fault("key path \"" + std::string(path) + "\" of entity " + entity.name() + ": " +
          std::string(why));
}

}  // namespace

KeyPath KeyPath::resolve(const EntityDescription& root, std::string_view path,
                         Expression::Kind kind) {
    // The suffix is optional: "author.books.@count" loses its last 7 characters and becomes
    // "author.books".
    if (kind == Expression::Kind::Count && path.ends_with(".@count")) {
        path.remove_suffix(7);
    }
    KeyPath result;
    result.count = kind == Expression::Kind::Count;
    const std::vector<std::string_view> parts = components(path);
    const EntityDescription* entity = &root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (const AttributeDescription* a = entity->attribute(parts[i])) {
            if (!last || result.count) {
                badPath(root, path, "an attribute must end the path");
            }
            if (a->type == AttributeType::Transformable) {
                badPath(root, path, "transformable attributes cannot be compared");
            }
            result.attribute = a;
            break;
        }
        const RelationshipDescription* r = entity->relationship(parts[i]);
        if (r == nullptr) {
            badPath(root, path, "no attribute or relationship \"" + std::string(parts[i]) + "\"");
        }
        if (r->toMany) {
            const bool allowed = kind == Expression::Kind::AnyKeyPath ? result.manyAt == kNoMany
                                                                      : result.count && last;
            if (!allowed) {
                badPath(root, path, "a to-many relationship needs ANY (once) or @count");
            }
            // Taken before the push, so it is this hop's own index: ANY "author.books.title" gives
            // the hops author and books, with manyAt 1.
            result.manyAt = result.hops.size();
        }
        result.hops.push_back(r);
        // Model::link() sets this pointer, so the model must be resolved before its paths are.
        entity = r->destinationEntity;
    }
    // Catches what the loop lets through, such as a count that ends on a to-one.
    if (kind != Expression::Kind::KeyPath && result.manyAt == kNoMany) {
        badPath(root, path, "ANY and @count need a to-many relationship");
    }
    return result;
}

}  // namespace orvo::store::detail
