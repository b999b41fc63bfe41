// Message digests of texts and byte buffers (foundation functions), computed by orvo::Digest.
//
// HXFMD5 and HXFSHA1 digest the first N bytes of the text's UTF-8 form, N being the text's length
// in UTF-16 code units: all of an ASCII text, fewer bytes of any other (peers compute them this
// way). None counts as empty input. HXFSHA256 digests all bytes of a buffer. The AsString forms
// are upper-case hexadecimal. The incremental SHA-1 context is fed in place and is spent after
// HXFSHA1Final. Failures are none; only missing arguments write an ERROR-kind message. Any thread
// (a context belongs to one thread at a time).
#pragma once

#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/security/Digest.h"
#include "sso/core/HXFTypes.h"

using HXFSHA1Context = orvo::Digest;

std::optional<orvo::Data> HXFMD5(HXFText text);
std::optional<std::string> HXFMD5AsString(HXFText text);
std::optional<orvo::Data> HXFSHA1(HXFText text);
std::optional<std::string> HXFSHA1AsString(HXFText text);
std::optional<orvo::Data> HXFSHA256(HXFBytes data);
std::optional<std::string> HXFSHA256AsString(HXFBytes data);

std::optional<HXFSHA1Context> HXFSHA1Init();
void HXFSHA1Update(HXFSHA1Context* context, HXFBytes data);  // either none: "Invalid parameters!"
std::optional<orvo::Data> HXFSHA1Final(HXFSHA1Context* context);  // none: "Invalid parameter!"
