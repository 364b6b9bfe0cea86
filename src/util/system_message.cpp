#include "util/system_message.h"

namespace util {

std::string TrimSystemMessage(std::string message) {
  // ASCII bytes only: none of them is ever the second byte of a GBK pair.
  while (!message.empty() &&
         (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
          message.back() == '\t' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string SystemMessageOf(const std::error_code& error) {
  return TrimSystemMessage(error.message());
}

}  // namespace util
