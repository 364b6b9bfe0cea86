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

  // The connection an earlier request left open, when it is to `address`'s server, has not
  // waited past `idleLimit` and is ready for another request; any other is closed, for the
  // client holds one connection at most.
  std::unique_ptr<TimedConnection> TakeKept(const HttpAddress& address,
                                            std::chrono::milliseconds idleLimit) {
    std::unique_ptr<TimedConnection> connection = std::move(kept);
    if (connection && keptServer.host == address.host && keptServer.port == address.port &&
        keptServer.secure == address.secure &&
        std::chrono::steady_clock::now() - keptSince <= idleLimit &&
        connection->ReadyForNextRequest()) {
      return connection;
    }
    return nullptr;
  }

  // One event loop for every connection the client makes, one after another.
  boost::asio::io_context io{1};
  CookieJar cookies;
  std::unique_ptr<TlsContext> tls;
  std::vector<char> receiveStorage;  // the receive buffer's room, kept from request to request
  bool aborted = false;
  // Left open by the last request for the next one; it runs on `io` and may use `tls`, so it
  // is declared after them and goes first.
  std::unique_ptr<TimedConnection> kept;
  HttpAddress keptServer;
  std::chrono::steady_clock::time_point keptSince;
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
  if (Request.RangeEnd && *Request.RangeEnd < Request.RangeStart) {
    throw HttpError("a range that ends before it starts");
  }
  const std::string cookies = AllowCookies ? impl_->cookies.HeaderFor(address.host, address.path,
                                                                      NowSeconds(), address.secure)
                                           : std::string();

  const bool keepAlive = Request.KeepAlive;
  std::unique_ptr<TimedConnection> connection =
      keepAlive ? impl_->TakeKept(address, timeouts.keptIdle) : nullptr;
  impl_->kept.reset();  // one connection at a time, also when this one goes its own way
  bool reused = connection != nullptr;
  ReusedConnection = reused;

  ReceiveBuffer buffer(RecvBufferSize, kHeaderBlockLimit, &impl_->receiveStorage);
  std::optional<ResponseParser> parser;
  std::optional<TransferDeadline> deadline;
  for (;;) {
    if (!connection) connection = std::make_unique<TimedConnection>(impl_->io);
    if (OnIdle) {
      connection->SetWaitHook(
          [this] {
            OnIdle(*this);
            if (impl_->aborted) throw HttpAborted("transfer aborted");
          },
          IdlePeriod);
    } else {
      connection->SetWaitHook(nullptr, IdlePeriod);
    }
    if (!reused) {
      connection->Connect(address.host, address.port, timeouts.connect);
      if (address.secure)
        connection->StartTls(impl_->Tls(), address.host, timeouts.connect, RecvBufferSize);
    }
    ResumedTlsSession = connection->ResumedTlsSession();
    deadline.emplace(timeouts.transfer, TransferDeadline::Clock::now());
    connection->SetDeadline(&*deadline);
    // Interim 100 responses come before the real one; a server that sends nothing else would
    // otherwise keep the client here, each one resetting the wait.
    constexpr int kMaxInterimResponses = 16;
    int interim = 0;
    try {
      connection->WriteAll(BuildGetRequest(address, Request, cookies), timeouts.idle);
      do {
        if (interim++ == kMaxInterimResponses) throw HttpError("too many interim responses");
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(kHeaderBlockLimit));
        // No limit; Beast 1.74 takes boost::none for "smaller than every length", so the
        // largest value stands for none.
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        ReadResponseHeader(*connection, buffer, *parser, MaxLineLength, timeouts.idle);
      } while (parser->get().result_int() == 100);
    } catch (const HttpError& e) {
      // A server may end a kept connection just as the request goes out. Before a byte of the
      // answer came, the request was not taken up: it goes once more, on a new connection.
      const bool nothingAnswered = interim <= 1 && buffer.size() == 0;
      if (!reused || !nothingAnswered || e.Kind() != HttpFailure::Connection) throw;
      connection.reset();
      reused = false;
      ReusedConnection = false;
      continue;
    }
    break;
  }
  deadline->StartBody(TransferDeadline::Clock::now());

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
  // A request asks for the whole file, for the rest of it from Request.RangeStart on, or for
  // the bytes up to Request.RangeEnd only.
  std::uint64_t bodyStart = Request.RangeStart;
  if (Request.RangeEnd) {
    AcceptBoundedRange(response, Request.RangeStart, *Request.RangeEnd);
  } else {
    bodyStart = AcceptedBodyStart(
        response, Request.RangeStart > 0 ? std::optional(Request.RangeStart) : std::nullopt);
  }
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
  ReadResponseBody(*connection, buffer, *parser, out, reporter, timeouts.idle);

  // Kept only when nothing is in doubt: the answer was framed by its length or its chunks and
  // read to its end with nothing after it, and the server did not say it closes. Every failure
  // above has closed the connection already, by leaving it behind.
  if (keepAlive && !impl_->aborted && response.version() == 11 && parser->keep_alive() &&
      !parser->need_eof() && buffer.size() == 0) {
    connection->SetDeadline(nullptr);
    connection->SetWaitHook(nullptr, IdlePeriod);
    impl_->kept = std::move(connection);
    impl_->keptServer = address;
    impl_->keptSince = std::chrono::steady_clock::now();
  }
}

void SetTimeoutsForTesting(std::optional<Timeouts> timeouts) { TimeoutsOverride = timeouts; }

}  // namespace net
