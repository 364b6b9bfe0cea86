// What the program's requests carry that the tests check byte for byte.
#pragma once

namespace test_support {

inline constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

}  // namespace test_support
