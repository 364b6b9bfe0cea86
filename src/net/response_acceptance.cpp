#include "net/response_acceptance.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <string>
#include <string_view>

#include "net/http_types.h"

namespace net {
namespace {

namespace http = boost::beast::http;

std::string FieldText(const ResponseHead& head, http::field name) {
  const auto field = head.find(name);
  return field == head.end() ? std::string() : std::string(field->value());
}

// A run of decimal digits without sign or blanks, within 64 bits.
std::optional<std::uint64_t> Decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> length;  // none for "*"
};

// "bytes <first>-<last>/<length or *>", with first <= last < length.
std::optional<ContentRange> ParseContentRange(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  text.remove_prefix(kUnit.size());
  const std::size_t dash = text.find('-');
  const std::size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  const auto first = Decimal(text.substr(0, dash));
  const auto last = Decimal(text.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view length = text.substr(slash + 1);
  if (length != "*") {
    range.length = Decimal(length);
    if (!range.length || range.last >= *range.length) return std::nullopt;
  }
  return range;
}

std::uint64_t AcceptedPartialStart(const ResponseHead& head,
                                   std::optional<std::uint64_t> rangeStart) {
  if (!rangeStart) {
    throw HttpError("HTTP 206 Partial Content to a request for the whole file");
  }
  if (head.count(http::field::content_range) != 1) {
    throw HttpError("HTTP 206 Partial Content without a single Content-Range");
  }
  const std::string text = FieldText(head, http::field::content_range);
  const std::optional<ContentRange> range = ParseContentRange(text);
  if (!range) throw HttpError("HTTP 206 with a malformed Content-Range: " + text);
  if (range->first != *rangeStart) {
    throw HttpError("HTTP 206 for bytes from " + std::to_string(range->first) +
                    " on, where bytes from " + std::to_string(*rangeStart) + " were asked for");
  }
  if (range->length && range->last + 1 != *range->length) {
    throw HttpError("HTTP 206 that stops short of the end of the file: " + text);
  }
  const std::string length = FieldText(head, http::field::content_length);
  if (!length.empty() && Decimal(length) != range->last - range->first + 1) {
    throw HttpError("HTTP 206 whose Content-Length " + length + " is not its range's: " + text);
  }
  return range->first;
}

void AcceptStatusAndLocation(const ResponseHead& head) {
  const unsigned status = head.result_int();
  if (status < 200 || status > 299) {
    throw HttpError("HTTP " + std::to_string(status) + " " + std::string(head.reason()),
                    HttpFailure::Status);
  }
  if (const auto location = LocationOf(head)) {
    throw HttpError("redirect to " + *location + " not followed", HttpFailure::Redirect);
  }
}

}  // namespace

std::optional<std::string> LocationOf(const ResponseHead& head) {
  const auto field = head.find(http::field::location);
  if (field == head.end()) return std::nullopt;
  return std::string(field->value());
}

std::uint64_t AcceptedBodyStart(const ResponseHead& head, std::optional<std::uint64_t> rangeStart) {
  AcceptStatusAndLocation(head);
  if (head.result_int() == 206) return AcceptedPartialStart(head, rangeStart);
  return 0;
}

void AcceptBoundedRange(const ResponseHead& head, std::uint64_t first, std::uint64_t last) {
  AcceptStatusAndLocation(head);
  const std::string asked = std::to_string(first) + "-" + std::to_string(last);
  if (head.result_int() != 206) {
    throw HttpError("HTTP " + std::to_string(head.result_int()) + " to a request for bytes " +
                    asked);
  }
  if (head.count(http::field::content_range) != 1) {
    throw HttpError("HTTP 206 Partial Content without a single Content-Range");
  }
  const std::string text = FieldText(head, http::field::content_range);
  const std::optional<ContentRange> range = ParseContentRange(text);
  if (!range) throw HttpError("HTTP 206 with a malformed Content-Range: " + text);
  if (range->first != first || range->last != last) {
    throw HttpError("HTTP 206 for " + text + ", where bytes " + asked + " were asked for");
  }
  const std::string length = FieldText(head, http::field::content_length);
  if (!length.empty() && Decimal(length) != last - first + 1) {
    throw HttpError("HTTP 206 whose Content-Length " + length + " is not its range's: " + text);
  }
}

void CheckBodyFraming(const ResponseHead& head) {
  const auto codings = head.equal_range(http::field::transfer_encoding);
  if (codings.first == codings.second) return;
  // Every Transfer-Encoding field, read as one list: it must be "chunked", once.
  std::string all;
  int chunked = 0;
  int others = 0;
  for (auto field = codings.first; field != codings.second; ++field) {
    all += (all.empty() ? "" : ", ") + std::string(field->value());
    for (const auto coding : http::token_list(field->value())) {
      if (boost::beast::iequals(coding, "chunked")) {
        ++chunked;
      } else {
        ++others;
      }
    }
  }
  if (chunked != 1 || others != 0) {
    throw HttpError("Transfer-Encoding \"" + all + "\" not supported: only chunked is");
  }
  if (head.find(http::field::content_length) != head.end()) {
    throw HttpError("both Transfer-Encoding and Content-Length in one response");
  }
}

}  // namespace net
