#pragma once
// Tagged values of the wire format: {"t": <VARTYPE>, "v": <value>} (see
// docs/automation.md). Objects travel as handles of the connection they
// belong to.

#include <cstdint>
#include <functional>
#include <stdexcept>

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

nlohmann::json EncodeVariant(const Variant& v, const HandleOf& handleOf);
// Strict: unknown tags, extra keys, values of the wrong kind or range throw WireError.
Variant DecodeVariant(const nlohmann::json& j, const ObjectOf& objectOf);

// The fewest bytes the value's array payload takes in CBOR (0 for other
// types): lets a sender refuse an oversized call before encoding it.
std::size_t EncodedArrayBytes(const Variant& v);

// Field helpers of strict message decoding (throw WireError).
std::int64_t RequireInt(const nlohmann::json& message, const char* key);
const std::string& RequireString(const nlohmann::json& message, const char* key);
void RequireOnlyKeys(const nlohmann::json& message, std::initializer_list<const char*> keys);

}  // namespace automation
