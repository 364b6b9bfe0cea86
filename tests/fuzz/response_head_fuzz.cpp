// A response as a hostile server may send it: the status line and headers, then whatever
// body they announce.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "response_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::ReadResponse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                     fuzz::BlockSize(data[0]));
  return 0;
}
