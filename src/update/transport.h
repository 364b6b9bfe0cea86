// How the entry engine reaches the update server: one GET of an address into a sink, with the
// few things a request may ask beyond the address, and what the last answer said. The program's
// transport is the HTTP client walking the update address and its mirrors (server_transport.h);
// tests give one of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/http_types.h"

namespace update {

struct Request {
  // The body is checked by the updater itself (by the line's digest, or the list's signature):
  // it may keep its connection for the next such request and be asked of the mirrors.
  bool checked = false;
  // The rest of a kept part: the body from this byte, only while `ifRange` still names the
  // content (the validator the server gave with its first bytes).
  std::uint64_t rangeStart = 0;
  std::string ifRange;
  // Bytes `rangeStart` to this one only (a piece of a chunked copy): only a 206 of exactly
  // those bytes is taken.
  std::optional<std::uint64_t> rangeEnd;
  // A changed body only: what the server gave with the one held (a tag, or a date).
  std::string ifNoneMatch;
  std::string ifModifiedSince;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // One GET of `url` into `sink`. Throws net::HttpError for a failed transfer, and whatever the
  // sink or the window's handlers threw.
  virtual void Get(const std::string& url, const Request& request, net::OutputStream& sink) = 0;
  // The last answer: its status (0 when no response head arrived), its validator (a strong ETag
  // or else its Last-Modified, "" for none) and whether that is the tag.
  virtual int Status() const = 0;
  virtual const std::string& Validator() const = 0;
  virtual bool ValidatorIsTag() const = 0;
  // The mirror asked last, "" when that was the update address.
  virtual const std::string& Address() const = 0;
};

}  // namespace update
