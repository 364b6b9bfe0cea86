#include "net/request_text.h"

namespace net {

std::string BuildGetRequest(const HttpAddress& address, const TIdHTTPRequest& request,
                            std::string_view cookies) {
  std::string text;
  text.reserve(256 + address.target.size() + cookies.size());
  text += "GET ";
  text += address.target;
  text += " HTTP/1.1\r\n";
  text += "Host: " + address.hostHeader + "\r\n";
  text += "User-Agent: " + request.UserAgent + "\r\n";
  text += "Accept: " + request.Accept + "\r\n";
  text += "Content-Type: " + request.ContentType + "\r\n";
  if (!cookies.empty()) {
    text += "Cookie: ";
    text += cookies;
    text += "\r\n";
  }
  if (request.RangeEnd) {
    text += "Range: bytes=" + std::to_string(request.RangeStart) + "-" +
            std::to_string(*request.RangeEnd) + "\r\n";
    if (!request.IfRange.empty()) text += "If-Range: " + request.IfRange + "\r\n";
  } else if (request.RangeStart > 0) {
    text += "Range: bytes=" + std::to_string(request.RangeStart) + "-\r\n";
    if (!request.IfRange.empty()) text += "If-Range: " + request.IfRange + "\r\n";
  }
  if (!request.IfNoneMatch.empty()) text += "If-None-Match: " + request.IfNoneMatch + "\r\n";
  if (!request.IfModifiedSince.empty())
    text += "If-Modified-Since: " + request.IfModifiedSince + "\r\n";
  if (!request.KeepAlive) text += "Connection: close\r\n";
  text += "\r\n";
  return text;
}

}  // namespace net
