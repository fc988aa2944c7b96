#pragma once
// The one list of the string ids the program uses and the argument kinds of
// each (one letter per printf conversion: 'd' integer, 'f' floating, 's'
// text; empty for a plain text). Both language bundles must hold every id
// with exactly these kinds; the resources test checks them against it, and
// callers that format a string by id pass arguments of these kinds.

#include <optional>
#include <span>
#include <string_view>

namespace resources {

struct StringSpec {
    int id;
    std::string_view kinds;
};

std::span<const StringSpec> StringCatalog();

// The expected kinds of an id, or nullopt when the id is not catalogued.
std::optional<std::string_view> ExpectedKinds(int id);

}  // namespace resources
