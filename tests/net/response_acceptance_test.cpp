// The rule for partial answers, with and without a range asked for. The client asks for none
// today; the table holds the answers a request from a given byte may get.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/http_types.h"
#include "net/response_acceptance.h"

namespace net_test {
namespace {

using net::AcceptedBodyStart;
using net::ResponseHead;

ResponseHead Head(unsigned status, const char* contentRange, const char* contentLength) {
  ResponseHead head;
  head.result(status);
  if (contentRange) head.set(boost::beast::http::field::content_range, contentRange);
  if (contentLength) head.set(boost::beast::http::field::content_length, contentLength);
  return head;
}

TEST(ResponseAcceptance, APartialAnswerMustStartWhereTheRangeStartsAndRunToTheEnd) {
  struct Case {
    const char* name;
    unsigned status;
    const char* contentRange;
    const char* contentLength;
    std::optional<std::uint64_t> asked;
    std::optional<std::uint64_t> start;  // none: refused
  };
  const Case cases[] = {
      {"whole file asked, 200", 200, nullptr, "5", std::nullopt, 0},
      {"whole file asked, 206 for all of it", 206, "bytes 0-4/5", "5", std::nullopt, std::nullopt},
      {"range asked, the server sends the whole file", 200, nullptr, "5", 1000, 0},
      {"range asked, 206 from there to the end", 206, "bytes 1000-1999/2000", "1000", 1000, 1000},
      {"range asked, length unknown to the server", 206, "bytes 1000-1999/*", nullptr, 1000, 1000},
      {"range asked, 206 from elsewhere", 206, "bytes 0-1999/2000", "2000", 1000, std::nullopt},
      {"range asked, 206 stopping short", 206, "bytes 1000-1499/2000", "500", 1000, std::nullopt},
      {"range asked, Content-Length not the range's", 206, "bytes 1000-1999/2000", "900", 1000,
       std::nullopt},
      {"range asked, no Content-Range", 206, nullptr, "1000", 1000, std::nullopt},
      {"range asked, last before first", 206, "bytes 1000-999/2000", nullptr, 1000, std::nullopt},
      {"range asked, beyond the length", 206, "bytes 1000-2000/2000", nullptr, 1000, std::nullopt},
      {"range asked, other unit", 206, "items 1000-1999/2000", nullptr, 1000, std::nullopt},
      {"range asked, signs and blanks", 206, "bytes +1000-1999/ 2000", nullptr, 1000, std::nullopt},
      {"range asked, 416", 416, "bytes */2000", nullptr, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseHead head = Head(c.status, c.contentRange, c.contentLength);
    if (c.start) {
      EXPECT_EQ(AcceptedBodyStart(head, c.asked), *c.start);
    } else {
      EXPECT_THROW(AcceptedBodyStart(head, c.asked), net::HttpError);
    }
  }
}

// A request for some bytes of a copy takes exactly those bytes and nothing else: a server that
// ignores the range and sends the whole copy fails the request.
TEST(ResponseAcceptance, ABoundedRangeTakesExactlyItsBytes) {
  struct Case {
    const char* name;
    unsigned status;
    const char* contentRange;
    const char* contentLength;
    bool taken;
  };
  const Case cases[] = {
      {"exactly the range", 206, "bytes 100-199/5000", "100", true},
      {"exactly the range, length unknown", 206, "bytes 100-199/*", nullptr, true},
      {"the whole copy instead", 200, nullptr, "5000", false},
      {"another 2xx", 204, nullptr, "0", false},
      {"from elsewhere", 206, "bytes 0-199/5000", "200", false},
      {"stopping short", 206, "bytes 100-150/5000", "51", false},
      {"running on", 206, "bytes 100-4999/5000", "4900", false},
      {"Content-Length not the range's", 206, "bytes 100-199/5000", "99", false},
      {"no Content-Range", 206, nullptr, "100", false},
      {"beyond the length", 206, "bytes 100-199/150", nullptr, false},
      {"not satisfiable", 416, "bytes */50", nullptr, false},
      {"not found", 404, nullptr, "9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseHead head = Head(c.status, c.contentRange, c.contentLength);
    if (c.taken) {
      EXPECT_NO_THROW(net::AcceptBoundedRange(head, 100, 199));
    } else {
      EXPECT_THROW(net::AcceptBoundedRange(head, 100, 199), net::HttpError);
    }
  }
}

}  // namespace
}  // namespace net_test
