// The few pieces of JSON the kit writes.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonString(std::string_view utf8);

}  // namespace kit
