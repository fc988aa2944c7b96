#pragma once
// Tagged values of the wire format: {"t": <VARTYPE>, "v": <value>} (see
// docs/automation.md). Objects travel as handles of the connection they
// belong to.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/automation/Variant.h"

namespace automation {

// A message that breaks the wire format.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using HandleOf = std::function<std::int64_t(const DispatchRef&)>;   // 0: not transferable
using ObjectOf = std::function<DispatchRef(std::int64_t)>;

// Throws WireError for a value that cannot travel (an object without a
// handle, a text that is not valid UTF-8, an unknown type).
nlohmann::json EncodeVariant(const Variant& v, const HandleOf& handleOf);
// Strict: unknown tags, extra keys, values of the wrong kind or range throw WireError.
Variant DecodeVariant(const nlohmann::json& j, const ObjectOf& objectOf);

// The fewest bytes the value's array payload takes in CBOR (0 for other
// types): lets a sender refuse an oversized call before encoding it.
std::size_t EncodedArrayBytes(const Variant& v);

// The number of array values the value sends (0 for other types): a frame
// holds at most kMaxFrameValues.
std::size_t ArrayValueCount(const Variant& v);

// Field helpers of strict message decoding (throw WireError). An integer
// field must fit its wire type: a CBOR integer outside [lo, hi] is refused,
// never wrapped.
std::int64_t RequireInt(const nlohmann::json& message, const char* key, std::int64_t lo = INT64_MIN,
                        std::int64_t hi = INT64_MAX);
const std::string& RequireString(const nlohmann::json& message, const char* key);
void RequireOnlyKeys(const nlohmann::json& message, std::initializer_list<const char*> keys);
// An integer value in [lo, hi] (throws WireError).
std::int64_t IntInRange(const nlohmann::json& value, std::int64_t lo, std::int64_t hi);

// Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The text with every byte that is not part of a well-formed sequence
// replaced by U+FFFD: for messages whose text may come from anywhere.
std::string ToValidUtf8(std::string_view text);

}  // namespace automation
