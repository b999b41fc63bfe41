// HXMExternalInitialToken: the initial token of this system: identifier "external" and the
// field "s" = 0.
#pragma once

#include "sso/core/HXMInitialToken.h"

class HXMExternalInitialToken : public HXMInitialToken {
public:
    std::optional<std::string> identifier() const override { return "external"; }
    orvo::Dictionary parametersDictionary() const override {
        auto fields = HXMInitialToken::parametersDictionary();
        if (!fields.empty()) {
            fields["s"] = orvo::Value(0);
        }
        return fields;
    }
};
