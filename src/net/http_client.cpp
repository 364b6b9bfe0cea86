#include "net/http_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/field.hpp>
#include <limits>
#include <optional>

#include "net/cookie_jar.h"
#include "net/http_address.h"
#include "net/receive_buffer.h"
#include "net/request_text.h"
#include "net/response_acceptance.h"
#include "net/response_body.h"
#include "net/response_header.h"
#include "net/timed_connection.h"
#include "net/tls_stream.h"

namespace net {
namespace {

namespace http = boost::beast::http;

std::optional<Timeouts> TimeoutsOverride;

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The events carry 32-bit counts; a body beyond 2 GiB reports the largest one.
std::int32_t ToWorkCount(std::uint64_t count) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

}  // namespace

struct TIdHTTP::Impl {
  // Raises the client's events; once a handler has called Abort, the read stops right after
  // that event.
  class Reporter final : public WorkReporter {
   public:
    explicit Reporter(TIdHTTP& client) : client_(client) {}
    void Begin(std::uint64_t workCountMax) override {
      if (client_.OnWorkBegin)
        client_.OnWorkBegin(client_, TWorkMode::wmRead, ToWorkCount(workCountMax));
      StopIfAborted();
    }
    void Work(std::uint64_t workCount) override {
      if (client_.OnWork) client_.OnWork(client_, TWorkMode::wmRead, ToWorkCount(workCount));
      StopIfAborted();
    }

   private:
    void StopIfAborted() const {
      if (client_.impl_->aborted) throw HttpAborted("transfer aborted");
    }
    TIdHTTP& client_;
  };

  // Made at the first https:// request and kept, trust store and all, for the later ones.
  TlsContext& Tls() {
    if (!tls) tls = std::make_unique<TlsContext>();
    return *tls;
  }

  // One event loop for every connection the client makes, one after another.
  boost::asio::io_context io{1};
  CookieJar cookies;
  std::unique_ptr<TlsContext> tls;
  std::vector<char> receiveStorage;  // the receive buffer's room, kept from request to request
  bool aborted = false;
};

TIdHTTP::TIdHTTP() : impl_(std::make_unique<Impl>()) {}
TIdHTTP::~TIdHTTP() = default;

void TIdHTTP::Abort() { impl_->aborted = true; }

void TIdHTTP::Get(const std::string& url, OutputStream& out) {
  impl_->aborted = false;
  ResponseCode = 0;
  ResponseLocation.clear();
  ResponseHeaders.clear();
  ResponseValidator.clear();
  ResponseValidatorIsTag = false;
  const Timeouts timeouts = TimeoutsOverride.value_or(Timeouts{});
  const HttpAddress address = ParseHttpAddress(url);
  const std::string cookies = AllowCookies ? impl_->cookies.HeaderFor(address.host, address.path,
                                                                      NowSeconds(), address.secure)
                                           : std::string();

  TimedConnection connection(impl_->io);
  if (OnIdle) {
    connection.SetWaitHook(
        [this] {
          OnIdle(*this);
          if (impl_->aborted) throw HttpAborted("transfer aborted");
        },
        IdlePeriod);
  }
  connection.Connect(address.host, address.port, timeouts.connect);
  if (address.secure) connection.StartTls(impl_->Tls(), address.host, timeouts.connect);
  TransferDeadline deadline(timeouts.transfer, TransferDeadline::Clock::now());
  connection.SetDeadline(&deadline);
  connection.WriteAll(BuildGetRequest(address, Request, cookies), timeouts.idle);

  ReceiveBuffer buffer(RecvBufferSize, kHeaderBlockLimit, &impl_->receiveStorage);
  std::optional<ResponseParser> parser;
  // Interim 100 responses come before the real one; a server that sends nothing else would
  // otherwise keep the client here, each one resetting the wait.
  constexpr int kMaxInterimResponses = 16;
  int interim = 0;
  do {
    if (interim++ == kMaxInterimResponses) throw HttpError("too many interim responses");
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(kHeaderBlockLimit));
    // No limit; Beast 1.74 takes boost::none for "smaller than every length", so the largest
    // value stands for none.
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    ReadResponseHeader(connection, buffer, *parser, MaxLineLength, timeouts.idle);
  } while (parser->get().result_int() == 100);
  deadline.StartBody(TransferDeadline::Clock::now());

  const auto& response = parser->get();
  if (AllowCookies) {
    const auto setCookies = response.equal_range(http::field::set_cookie);
    for (auto field = setCookies.first; field != setCookies.second; ++field) {
      impl_->cookies.Store(std::string_view(field->value().data(), field->value().size()),
                           address.host, address.path, NowSeconds(), address.secure);
    }
  }
  const unsigned status = response.result_int();
  ResponseCode = static_cast<int>(status);
  for (const auto& field : response)
    ResponseHeaders.emplace_back(std::string(field.name_string()), std::string(field.value()));
  ResponseLocation = LocationOf(response).value_or(std::string());
  // A request asks for the whole file, or for the rest of it from Request.RangeStart on.
  const std::uint64_t bodyStart = AcceptedBodyStart(
      response, Request.RangeStart > 0 ? std::optional(Request.RangeStart) : std::nullopt);
  CheckBodyFraming(response);

  // A strong entity tag names the content exactly; a date is the weaker validator HTTP allows
  // in If-Range.
  if (const auto tag = response.find(http::field::etag);
      tag != response.end() && tag->value().substr(0, 2) != "W/") {
    ResponseValidator = std::string(tag->value());
    ResponseValidatorIsTag = true;
  } else if (const auto date = response.find(http::field::last_modified); date != response.end()) {
    ResponseValidator = std::string(date->value());
  }
  out.Begin(bodyStart);

  Impl::Reporter reporter(*this);
  ReadResponseBody(connection, buffer, *parser, out, reporter, timeouts.idle);
}

void SetTimeoutsForTesting(std::optional<Timeouts> timeouts) { TimeoutsOverride = timeouts; }

}  // namespace net
