/*
 * Computes MD5, SHA-1 and SHA-256 digests in one call, and SHA-1 also in steps. Texts pass through
 * a helper that picks the bytes to digest, while buffers are digested whole; the string forms only
 * convert the finished digest. For SHA-1 in steps, the caller owns the context and calls init,
 * update as often as needed, then final.
 */
#include "sso/core/HXFDigest.h"

#include "sso/core/HXFConversions.h"
#include "sso/core/HXFLog.h"
#include "sso/core/Utf8.h"

namespace {

using Algorithm = orvo::Digest::Algorithm;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<orvo::Data> textDigest(Algorithm algorithm, HXFText text) {
    const std::string_view input = text.value_or(std::string_view());
    // "é" has 2 bytes but 1 UTF-16 unit, so only its first byte, 0xC3, is digested. Digesting all
    // bytes would change the result for every non-ASCII text.
    return orvo::Digest::compute(algorithm,
                                 bytesOf(input.substr(0, passvane::utf8::utf16Length(input))));
}

std::optional<std::string> upperHex(const std::optional<orvo::Data>& digest) {
    return digest ? HXFDataCreateByteString(*digest) : std::nullopt;
}

}  // namespace

std::optional<orvo::Data> HXFMD5(HXFText text) {
    return textDigest(Algorithm::Md5, text);
}

std::optional<std::string> HXFMD5AsString(HXFText text) {
    return upperHex(HXFMD5(text));
}

std::optional<orvo::Data> HXFSHA1(HXFText text) {
    return textDigest(Algorithm::Sha1, text);
}

std::optional<std::string> HXFSHA1AsString(HXFText text) {
    return upperHex(HXFSHA1(text));
}

std::optional<orvo::Data> HXFSHA256(HXFBytes data) {
    return orvo::Digest::compute(Algorithm::Sha256, data.value_or(std::span<const std::uint8_t>()));
}

std::optional<std::string> HXFSHA256AsString(HXFBytes data) {
    return upperHex(HXFSHA256(data));
}

std::optional<HXFSHA1Context> HXFSHA1Init() {
    return orvo::Digest::start(Algorithm::Sha1);
}

void HXFSHA1Update(HXFSHA1Context* context, HXFBytes data) {
    // Only none is refused; an empty buffer is a valid update that adds no bytes.
    if (context == nullptr || !data) {
        HXF_LOG_ERROR("Invalid parameters!");
        return;
    }
    context->update(*data);
}

std::optional<orvo::Data> HXFSHA1Final(HXFSHA1Context* context) {
    if (context == nullptr) {
        HXF_LOG_ERROR("Invalid parameter!");
        return std::nullopt;
    }
    return context->finish();
}
