// orvo::Digest: message digests (MD5, SHA-1, SHA-256) computed by OpenSSL 3.
//
// compute() digests a whole buffer in one call. An instance made by start() digests
// incrementally: update() any number of times, then finish() once; afterwards the instance is
// spent and update() and finish() fail. Failures (the library refuses the algorithm, or the
// instance is spent) are false or an empty result; nothing throws.
//
// Threads: compute() may run on any thread. An instance is used by one thread at a time and may
// be moved between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/core/Value.h"

struct evp_md_ctx_st;

namespace orvo {

class Digest {
public:
    enum class Algorithm { Md5, Sha1, Sha256 };

    static std::optional<Data> compute(Algorithm algorithm, std::span<const std::uint8_t> bytes);

    static std::optional<Digest> start(Algorithm algorithm);
    bool update(std::span<const std::uint8_t> bytes);
    std::optional<Data> finish();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    using Context = std::unique_ptr<evp_md_ctx_st, ContextFree>;

    explicit Digest(Context context) : context_(std::move(context)) {}

    Context context_;  // empty once finished
};

}  // namespace orvo
