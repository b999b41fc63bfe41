/*
 * Builds the immutable token as a shared object, moving the token text through to its field rather
 * than copying it.
 */
#include "sync/QVKFilerToken.h"

std::shared_ptr<QVKFilerToken> QVKFilerToken::initWithFormResponseID(std::int64_t formResponseID,
                                                                     std::string token,
                                                                     std::int64_t jxid) {
    return std::make_shared<QVKFilerToken>(formResponseID, std::move(token), jxid);
}
