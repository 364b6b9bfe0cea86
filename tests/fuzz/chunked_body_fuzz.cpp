// A chunked body as a hostile server may send it, after a head that announces one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "response_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  response.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::ReadResponse(response, fuzz::BlockSize(data[0]));
  return 0;
}
