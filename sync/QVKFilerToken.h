// QVKFilerToken: what the upload service needs to accept one archive: the form response it is
// for, the upload authorisation token and the participant's directory person id. An immutable
// value; the token is a secret and is never logged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QVKFilerToken {
public:
    static std::shared_ptr<QVKFilerToken> initWithFormResponseID(std::int64_t formResponseID,
                                                                 std::string token,
                                                                 std::int64_t jxid);

    QVKFilerToken(std::int64_t formResponseID, std::string token, std::int64_t jxid)
        : formResponseID_(formResponseID), token_(std::move(token)), jxid_(jxid) {}

    std::int64_t formResponseID() const { return formResponseID_; }
    const std::string& token() const { return token_; }
    std::int64_t jxid() const { return jxid_; }

private:
    const std::int64_t formResponseID_;
    const std::string token_;
    const std::int64_t jxid_;
};
