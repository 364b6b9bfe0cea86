#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "expected_request.h"
#include "fixture_server.h"
#include "net/http_client.h"
#include "short_timeouts.h"
#include "work_log.h"

namespace test_support {
namespace {

using net::HttpError;
using net::TIdHTTP;
using net::Timeouts;
using Clock = std::chrono::steady_clock;

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string WithLength(std::size_t length, std::string_view status = "200 OK") {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(length) +
         "\r\n\r\n";
}

// A header line of exactly `length` characters, CR LF not counted.
std::string HeaderLine(std::size_t length) {
  return "X-Pad: " + std::string(length - 7, 'a') + "\r\n";
}

// `count` sends of `bytes`, each after a pause of `pauseMs`.
Script Trickle(const std::string& bytes, int pauseMs, int count) {
  Script script;
  for (int i = 0; i < count; ++i) {
    script.push_back(Pause(pauseMs));
    script.push_back(Send(bytes));
  }
  return script;
}

Script Then(Script first, const Script& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

struct Success {
  const char* name;
  Script script;
  std::string body;
  const char* events;
};

TEST(HttpGet, DeliversTheBodyWithItsWorkEvents) {
  const Success cases[] = {
      {"declared length, body with the header", {Send(WithLength(5) + "hello")}, "hello", "B5 W5"},
      {"declared length, body in later blocks",
       {Send(WithLength(10) + "01234"), Pause(100), Send("567"), Pause(100), Send("89")},
       "0123456789",
       "B10 W5 W8 W10"},
      {"declared length, nothing with the header",
       {Send(WithLength(3)), Pause(100), Send("abc")},
       "abc",
       "B3 W3"},
      {"until the server closes",
       {Send("HTTP/1.1 200 OK\r\n\r\nabc"), Pause(100), Send("def")},
       "abcdef",
       "B0 W3 W6"},
      {"until the server closes, empty", {Send("HTTP/1.1 200 OK\r\n\r\n")}, "", "B0"},
      {"status line without a reason phrase",
       {Send("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok")},
       "ok",
       "B2 W2"},
      {"chunks, one per block",
       {Send(kChunked + "5\r\nhello\r\n"), Pause(100), Send("3\r\nabc\r\n"), Pause(100),
        Send("0\r\n\r\n")},
       "helloabc",
       "B5 W5 B3 W3"},
      {"chunks split across blocks and sharing one",
       {Send(kChunked + "5\r\nhel"), Pause(100),
        Send("lo\r\n2\r\nab\r\n3;ext=1\r\ncde\r\n0\r\n\r\n")},
       "helloabcde",
       "B5 W3 W5 B2 W2 B3 W3"},
      {"chunk-size line split, trailer after the last chunk",
       {Send(kChunked + "A"), Pause(100), Send("\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n")},
       "0123456789",
       "B10 W10"},
      {"chunked, no data chunk", {Send(kChunked + "0\r\n\r\n")}, "", ""},
      {"204 raises no event", {Send("HTTP/1.1 204 No Content\r\n\r\n")}, "", ""},
      {"declared length 0 raises no event", {Send(WithLength(0))}, "", ""},
      {"other 2xx statuses", {Send(WithLength(2, "201 Created") + "ok")}, "ok", "B2 W2"},
      {"205 with a body", {Send(WithLength(2, "205 Reset Content") + "ok")}, "ok", "B2 W2"},
      {"chunked in capitals",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n2\r\nok\r\n0\r\n\r\n")},
       "ok",
       "B2 W2"},
      // Stored as it comes, as other downloaders store it: the list's digest is of those bytes.
      {"a Content-Encoding is no framing",
       {Send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
             "4\r\n\r\n\x1f\x8b\x08\x08")},
       "\x1f\x8b\x08\x08",
       "B4 W4"},
      {"100 is skipped",
       {Send("HTTP/1.1 100 Continue\r\n\r\n"), Pause(100), Send(WithLength(2) + "ok")},
       "ok",
       "B2 W2"},
      {"100 and the answer in one block",
       {Send("HTTP/1.1 100 Continue\r\n\r\n" + WithLength(2) + "ok")},
       "ok",
       "B2 W2"},
      {"header line of 16384 characters",
       {Send("HTTP/1.1 200 OK\r\n" + HeaderLine(16384) + "Content-Length: 2\r\n\r\nok")},
       "ok",
       "B2 W2"},
      {"slower than the idle wait, above the speed floor, longer than its window",
       Then({Send(WithLength(8000))}, Trickle(std::string(1000, 'k'), 250, 8)),
       std::string(8000, 'k'), "B8000 W1000 W2000 W3000 W4000 W5000 W6000 W7000 W8000"},
      {"many lines past Beast's default block limit",
       {Send("HTTP/1.1 200 OK\r\n" + HeaderLine(8000) + HeaderLine(8000) + HeaderLine(8000) +
             "Content-Length: 2\r\n\r\nok")},
       "ok",
       "B2 W2"},
  };
  for (const Success& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({c.script});
    const ShortTimeouts shortTimeouts;
    TIdHTTP client;
    WorkLog log;
    log.Attach(client);
    StringStream out;
    EXPECT_NO_THROW(client.Get(server.Url("/file"), out));
    EXPECT_EQ(out.Bytes, c.body);
    EXPECT_EQ(log.Text(), c.events);
  }
}

struct Failure {
  const char* name;
  Script script;
  bool errorResponse;  // a complete answer that is refused: nothing of it may reach the stream
};

TEST(HttpGet, FailsWithoutFollowingOrHanging) {
  const Failure cases[] = {
      {"404", {Send(WithLength(9, "404 Not Found") + "not found")}, true},
      {"500", {Send(WithLength(5, "500 Internal Server Error") + "oops!")}, true},
      {"302 with Location",
       {Send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\nmove")},
       true},
      {"304", {Send("HTTP/1.1 304 Not Modified\r\n\r\n")}, true},
      {"101 is not an interim 100", {Send("HTTP/1.1 101 Switching Protocols\r\n\r\n")}, true},
      {"interim 100s without end",
       [] {
         Script script;
         for (int i = 0; i < 40; ++i) {
           script.push_back(Send("HTTP/1.1 100 Continue\r\n\r\n"));
           script.push_back(Pause(100));
         }
         script.push_back(Send(WithLength(2) + "ok"));
         return script;
       }(),
       true},
      // No request asks for a range: a partial answer is never the whole file.
      {"206 to a request for the whole file",
       {Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/200000\r\n"
             "Content-Length: 10\r\n\r\n0123456789")},
       true},
      {"206 covering the whole file",
       {Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\n"
             "Content-Length: 10\r\n\r\n0123456789")},
       true},
      // Codings the client does not decode would be stored in place of the file.
      {"gzip, then chunked",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")},
       true},
      {"chunked, then gzip",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\nok")},
       true},
      {"gzip alone, until the server closes",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nok"), Close()},
       true},
      {"codings over two fields",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
             "2\r\nok\r\n0\r\n\r\n")},
       true},
      {"identity",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nok"), Close()},
       true},
      {"Transfer-Encoding and Content-Length",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nok")},
       true},
      {"chunked and Content-Length",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n"
             "2\r\nok\r\n0\r\n\r\n")},
       true},
      {"200 with Location",
       {Send("HTTP/1.1 200 OK\r\nLocation: /other\r\nContent-Length: 4\r\n\r\nbody")},
       true},
      {"status line of 16385 characters",
       {Send("HTTP/1.1 200 " + std::string(16385 - 13, 'O') + "\r\nContent-Length: 2\r\n\r\nok")},
       true},
      {"header line of 16385 characters",
       {Send("HTTP/1.1 200 OK\r\n" + HeaderLine(16385) + "Content-Length: 2\r\n\r\nok")},
       true},
      {"overlong line still arriving",
       {Send("HTTP/1.1 200 OK\r\n" + std::string(20000, 'x')), Pause(5000)},
       true},
      {"closed before any byte", {Close()}, true},
      {"closed inside the header", {Send("HTTP/1.1 200 OK\r\nContent-Len"), Close()}, true},
      {"not HTTP", {Send("hello\r\n\r\n")}, true},
      {"closed in the body", {Send(WithLength(10) + "01234"), Pause(100), Close()}, false},
      {"closed before the last chunk", {Send(kChunked + "5\r\nhello\r\n"), Close()}, false},
      {"malformed chunk size", {Send(kChunked + "zz\r\nhello\r\n0\r\n\r\n")}, true},
      {"stalled before the header", {Pause(5000)}, true},
      {"never reads the request", {IgnoreRequest(), Pause(5000)}, true},
      // Each byte comes well within the idle wait; only the head's deadline ends these.
      {"header trickle", Then({Send("HTTP/1.1 200 OK\r\n")}, Trickle("X", 200, 40)), true},
      {"interim responses trickle", Trickle("HTTP/1.1 100 Continue\r\n\r\n", 200, 40), true},
      // 50 bytes per second: only the speed floor ends it.
      {"body trickle", Then({Send(WithLength(100000))}, Trickle("0123456789", 200, 40)), false},
      {"stalled in the body", {Send(WithLength(10) + "01234"), Pause(5000)}, false},
      {"stalled between chunks", {Send(kChunked + "5\r\nhello\r\n"), Pause(5000)}, false},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({c.script});
    const ShortTimeouts shortTimeouts;
    TIdHTTP client;
    WorkLog log;
    log.Attach(client);
    StringStream out;
    const auto start = Clock::now();
    EXPECT_THROW(client.Get(server.Url("/file"), out), HttpError);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    if (c.errorResponse) {
      EXPECT_EQ(out.Bytes, "");
      EXPECT_EQ(log.Text(), "");
    }
  }
}

TEST(HttpGet, FailsForUnreachableServersAndMalformedAddresses) {
  const ShortTimeouts shortTimeouts;
  TIdHTTP client;
  StringStream out;
  EXPECT_THROW(client.Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/f", out),
               HttpError);
  EXPECT_THROW(client.Get("http://no-such-host.invalid/f", out), HttpError);
  for (const char* url :
       {"", "ftp://127.0.0.1/f", "http://127.0.0.1", "http://:80/f", "http://127.0.0.1:99999/f"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(client.Get(url, out), HttpError);
  }
}

// A listener that never accepts, with its queue full, leaves further connections unanswered.
TEST(HttpGet, GivesUpConnectingAfterTheConnectTimeOut) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses connections to a full queue instead of leaving them pending";
#else
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor listener(io, {asio::ip::make_address("127.0.0.1"), 0});
  listener.listen(0);
  asio::ip::tcp::socket queued(io);
  queued.connect(listener.local_endpoint());

  const ShortTimeouts shortTimeouts(
      {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  TIdHTTP client;
  StringStream out;
  const auto start = Clock::now();
  EXPECT_THROW(
      client.Get("http://127.0.0.1:" + std::to_string(listener.local_endpoint().port()) + "/f",
                 out),
      HttpError);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
#endif
}

TEST(HttpGet, SendsExactlyTheRequestItShould) {
  FixtureServer server({{Send(WithLength(0))}, {Send(WithLength(0))}});
  TIdHTTP client;
  StringStream out;
  client.Get(server.Url("/dir/file.txt?v=1"), out);
  client.Get(server.Url("/\xB8\xFC\xD0\xC2/a b%20c.rar"), out);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const std::string rest = "User-Agent: " + std::string(kUserAgent) + "\r\n" +
                           "Accept: text/html, */*\r\n"
                           "Content-Type: text/html\r\n"
                           "Connection: close\r\n"
                           "\r\n";
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[0], "GET /dir/file.txt?v=1 HTTP/1.1\r\n" + host + rest);
  EXPECT_EQ(server.Requests()[1], "GET /%B8%FC%D0%C2/a%20b%20c.rar HTTP/1.1\r\n" + host + rest);
}

TEST(HttpGet, SendsCookiesBackToTheSameHostOnly) {
  const std::string setting =
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\nSet-Cookie: deep=1; Path=/other\r\n"
      "Content-Length: 0\r\n\r\n";
  FixtureServer server({{Send(setting)}, {Send(WithLength(0))}, {Send(WithLength(0))}});
  TIdHTTP client;
  StringStream out;
  client.Get(server.Url("/login"), out);
  client.Get(server.Url("/update/a.rar"), out);
  // The same server under another name is another host.
  client.Get(server.Url("/update/a.rar", "localhost"), out);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nCookie: sid=abc\r\n"), std::string::npos) << requests[1];
  EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos) << requests[2];
}

TEST(HttpGet, KeepsNoCookiesWhenNotAllowed) {
  FixtureServer server(
      {{Send("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc\r\nContent-Length: 0\r\n\r\n")},
       {Send(WithLength(0))}});
  TIdHTTP client;
  client.AllowCookies = false;
  StringStream out;
  client.Get(server.Url("/a"), out);
  client.Get(server.Url("/b"), out);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].find("Cookie:"), std::string::npos);
}

// A body larger than the receive buffer arrives in blocks of at most RecvBufferSize bytes, each
// reported with the cumulative count of its chunk or body.
TEST(HttpGet, ReportsLargeBodiesBlockByBlock) {
  std::string body(300000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  const std::string chunked = kChunked + "30d40\r\n" + body.substr(0, 200000) + "\r\n186a0\r\n" +
                              body.substr(200000) + "\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string response;
    std::size_t recvBufferSize;
    std::vector<std::int32_t> begins;
  };
  const Case cases[] = {
      {"declared length", WithLength(body.size()) + body, 32768, {300000}},
      {"declared length, small buffer", WithLength(body.size()) + body, 1000, {300000}},
      {"until close", "HTTP/1.1 200 OK\r\n\r\n" + body, 32768, {0}},
      {"chunked", chunked, 32768, {200000, 100000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({{Send(c.response)}});
    TIdHTTP client;
    client.RecvBufferSize = c.recvBufferSize;
    WorkLog log;
    log.Attach(client);
    StringStream out;
    client.Get(server.Url("/big"), out);
    EXPECT_TRUE(out.Bytes == body) << "body differs";

    std::vector<std::int32_t> begins;
    std::int32_t count = 0;
    std::int64_t total = 0;
    for (const WorkLog::Event& e : log.events) {
      if (e.begin) {
        begins.push_back(e.count);
        count = 0;
        continue;
      }
      ASSERT_GT(e.count, count);
      ASSERT_LE(e.count - count, static_cast<std::int32_t>(c.recvBufferSize));
      total += e.count - count;
      count = e.count;
    }
    EXPECT_EQ(begins, c.begins);
    EXPECT_EQ(total, static_cast<std::int64_t>(body.size()));
  }
}

TEST(HttpGet, AbortFromAWorkEventStopsAfterTheEvent) {
  const std::string body(200000, 'x');
  for (const bool inBegin : {true, false}) {
    SCOPED_TRACE(inBegin ? "abort in OnWorkBegin" : "abort in OnWork");
    FixtureServer server({{Send(WithLength(body.size())), Pause(50), Send(body)}});
    TIdHTTP client;
    WorkLog log;
    log.Attach(client);
    auto& handler = inBegin ? client.OnWorkBegin : client.OnWork;
    handler = [&log, inBegin](TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
      log.events.push_back({inBegin, mode, count});
      sender.Abort();
    };
    StringStream out;
    EXPECT_THROW(client.Get(server.Url("/big"), out), net::HttpAborted);
    ASSERT_EQ(log.events.size(), inBegin ? 1u : 2u);
    EXPECT_EQ(out.Bytes.size(), inBegin ? 0u : static_cast<std::size_t>(log.events[1].count));

    // The next transfer is not aborted by the earlier call.
    FixtureServer next({{Send(WithLength(2) + "ok")}});
    handler = nullptr;
    StringStream again;
    EXPECT_NO_THROW(client.Get(next.Url("/f"), again));
    EXPECT_EQ(again.Bytes, "ok");
  }
}

// A window must stay alive while the server keeps the client waiting: OnIdle comes at its
// period through every wait, long before the time-out, and an Abort there stops at once.
TEST(HttpGet, CallsOnIdleWhileWaitingAndStopsAtItsAbort) {
  struct Stall {
    const char* name;
    Script script;
  };
  const Stall stalls[] = {
      {"for the response head", {Pause(5000)}},
      {"inside the response head", {Send("HTTP/1.1 200 OK\r\nContent-"), Pause(5000)}},
      {"for the next block of the body", {Send(WithLength(10) + "01234"), Pause(5000)}},
  };
  for (const Stall& stall : stalls) {
    SCOPED_TRACE(stall.name);
    FixtureServer server({stall.script});
    TIdHTTP client;  // the product's own time-outs
    std::vector<Clock::time_point> calls;
    client.OnIdle = [&calls](TIdHTTP& sender) {
      calls.push_back(Clock::now());
      if (calls.size() == 3) sender.Abort();
    };
    StringStream out;
    const auto start = Clock::now();
    EXPECT_THROW(client.Get(server.Url("/file"), out), net::HttpAborted);
    const auto end = Clock::now();
    ASSERT_EQ(calls.size(), 3u);
    auto previous = start;
    for (const auto& call : calls) {
      EXPECT_GE(call - previous, std::chrono::milliseconds(90));
      EXPECT_LT(call - previous, std::chrono::milliseconds(400));
      previous = call;
    }
    EXPECT_LT(end - calls.back(), std::chrono::milliseconds(50));
  }
}

#ifndef _WIN32  // Windows refuses connections to a full queue instead of leaving them pending
TEST(HttpGet, CallsOnIdleWhileConnecting) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor listener(io, {asio::ip::make_address("127.0.0.1"), 0});
  listener.listen(0);
  asio::ip::tcp::socket queued(io);
  queued.connect(listener.local_endpoint());

  TIdHTTP client;
  int calls = 0;
  client.OnIdle = [&calls](TIdHTTP& sender) {
    if (++calls == 2) sender.Abort();
  };
  StringStream out;
  const auto start = Clock::now();
  EXPECT_THROW(
      client.Get("http://127.0.0.1:" + std::to_string(listener.local_endpoint().port()) + "/f",
                 out),
      net::HttpAborted);
  EXPECT_EQ(calls, 2);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}
#endif

TEST(HttpGet, ExceptionsOfTheHandlersPassThrough) {
  FixtureServer server({{Send(WithLength(2) + "ok")}});
  TIdHTTP client;
  client.OnWork = [](TIdHTTP&, net::TWorkMode, std::int32_t) {
    throw std::logic_error("from the handler");
  };
  StringStream out;
  EXPECT_THROW(client.Get(server.Url("/f"), out), std::logic_error);

  FixtureServer stalled({{Pause(5000)}});
  TIdHTTP waiting;
  waiting.OnIdle = [](TIdHTTP&) { throw std::logic_error("from the idle handler"); };
  const auto start = Clock::now();
  EXPECT_THROW(waiting.Get(stalled.Url("/f"), out), std::logic_error);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

// The connections of one client share its event loop. However a transfer ended (a time-out, an
// abort while waiting, a handler's exception, a refused connection, the server's 404), nothing
// of it may be left there to fire in the next transfer, which works as on a new client.
TEST(HttpGet, EveryWayATransferEndsLeavesTheClientReadyForTheNext) {
  const ShortTimeouts shortTimeouts;
  struct Ending {
    const char* name;
    Script script;
    bool abortWhenIdle;
    bool throwInWork;
  };
  const Ending endings[] = {
      {"time-out waiting for the head", {Pause(3000)}, false, false},
      {"abort while waiting for the body",
       {Send(WithLength(10) + "01234"), Pause(3000)},
       true,
       false},
      {"exception from a work event", {Send(WithLength(2) + "ok")}, false, true},
      {"not found", {Send(WithLength(0, "404 Not Found"))}, false, false},
      {"refused connection", {}, false, false},
  };
  TIdHTTP client;
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    const bool refused = ending.script.empty();
    std::optional<FixtureServer> server;
    if (!refused) server.emplace(std::vector<Script>{ending.script});
    int idleCalls = 0;
    client.OnIdle = [&](TIdHTTP& sender) {
      ++idleCalls;
      if (ending.abortWhenIdle) sender.Abort();
    };
    client.OnWork = [&](TIdHTTP&, net::TWorkMode, std::int32_t) {
      if (ending.throwInWork) throw std::logic_error("from the handler");
    };
    StringStream out;
    const std::string url =
        refused ? "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/f" : server->Url("/f");
    EXPECT_ANY_THROW(client.Get(url, out));

    // Wait past every time-out the ended transfer had set, then fetch again.
    client.OnWork = nullptr;
    idleCalls = 0;
    client.OnIdle = [&](TIdHTTP&) { ++idleCalls; };
    FixtureServer next({{Pause(350), Send(WithLength(4) + "next")}});
    StringStream again;
    const auto start = Clock::now();
    EXPECT_NO_THROW(client.Get(next.Url("/g"), again));
    EXPECT_EQ(again.Bytes, "next");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    // At its period through the 350 ms wait, and no stray ones left from the transfer before.
    EXPECT_GE(idleCalls, 1);
    EXPECT_LE(idleCalls, 4);
    EXPECT_EQ(client.ResponseCode, 200);
  }
}

}  // namespace
}  // namespace test_support

namespace test_support {
namespace {

// Records where each body said it starts, and its bytes.
class StartStream : public StringStream {
 public:
  void Begin(std::uint64_t start) override { Starts.push_back(start); }
  std::vector<std::uint64_t> Starts;
};

// A part held of a content: the request asks for the rest, and only a 206 that continues it
// from there is taken as such; a 200 is the whole content again.
TEST(HttpGet, ARangeIsAskedForAndOnlyItsContinuationTaken) {
  struct Case {
    const char* name;
    std::uint64_t rangeStart;
    std::string response;
    bool ok;
    std::uint64_t start;
  };
  const std::string partial = "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n";
  const std::vector<Case> cases = {
      {"continues", 6, partial + "Content-Range: bytes 6-9/10\r\n\r\nrest", true, 6},
      {"continues, length unknown", 6, partial + "Content-Range: bytes 6-9/*\r\n\r\nrest", true, 6},
      {"the whole content again", 6, WithLength(4) + "full", true, 0},
      {"another start", 6, partial + "Content-Range: bytes 0-3/10\r\n\r\nrest", false, 0},
      {"no Content-Range", 6, partial + "\r\nrest", false, 0},
      {"a damaged Content-Range", 6, partial + "Content-Range: bytes 6-x/10\r\n\r\nrest", false, 0},
      {"an end beyond the length", 6, partial + "Content-Range: bytes 6-9/9\r\n\r\nrest", false, 0},
      {"no range asked for", 0, partial + "Content-Range: bytes 0-3/10\r\n\r\nrest", false, 0},
      {"range not satisfiable", 6,
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n", false, 0},
  };
  std::vector<Script> scripts;
  for (const Case& c : cases) scripts.push_back({Send(c.response)});
  FixtureServer server(scripts);
  TIdHTTP client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.Request.RangeStart = c.rangeStart;
    StartStream out;
    if (c.ok) {
      client.Get(server.Url("/f"), out);
      EXPECT_EQ(out.Starts, std::vector<std::uint64_t>{c.start});
      EXPECT_EQ(out.Bytes.size(), 4u);
    } else {
      EXPECT_THROW(client.Get(server.Url("/f"), out), HttpError);
      EXPECT_TRUE(out.Bytes.empty());
    }
  }
}

TEST(HttpGet, SendsRangeAndIfRangeOnlyWhenAsked) {
  FixtureServer server({{Send("HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 0\r\n\r\n")},
                        {Send("HTTP/1.1 200 OK\r\nETag: W/\"weak\"\r\nLast-Modified: Mon, 21 "
                              "Dec 2026 08:00:00 GMT\r\nContent-Length: 0\r\n\r\n")},
                        {Send(WithLength(0))}});
  TIdHTTP client;
  StringStream out;
  client.Request.RangeStart = 1234;
  client.Request.IfRange = "\"v1\"";
  client.Get(server.Url("/a"), out);
  EXPECT_EQ(client.ResponseValidator, "\"v2\"");
  client.Request.IfRange.clear();
  client.Get(server.Url("/b"), out);
  EXPECT_EQ(client.ResponseValidator, "Mon, 21 Dec 2026 08:00:00 GMT") << "a weak tag is no use";
  client.Request.RangeStart = 0;
  client.Get(server.Url("/c"), out);
  EXPECT_EQ(client.ResponseValidator, "");
  ASSERT_EQ(server.Requests().size(), 3u);
  const std::string end = "Content-Type: text/html\r\n";
  EXPECT_NE(server.Requests()[0].find(end + "Range: bytes=1234-\r\nIf-Range: \"v1\"\r\nConnection"),
            std::string::npos);
  EXPECT_NE(server.Requests()[1].find(end + "Range: bytes=1234-\r\nConnection"), std::string::npos);
  EXPECT_NE(server.Requests()[2].find(end + "Connection"), std::string::npos);
}

// Several ranges of one copy, one after another on one kept connection: each asks for its
// bytes, from byte 0 too, and a server that answers the whole copy hands nothing on.
TEST(HttpGet, BoundedRangesGoOnOneConnectionAndTakeOnlyTheirBytes) {
  const std::string partial = "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n";
  FixtureServer server({{Send(partial + "Content-Range: bytes 0-3/20\r\n\r\nhead"), NextRequest(),
                         Send(partial + "Content-Range: bytes 10-13/20\r\n\r\nmidd"), NextRequest(),
                         Send(WithLength(20) + "01234567890123456789")}});
  TIdHTTP client;
  client.Request.KeepAlive = true;
  StartStream out;
  client.Request.RangeEnd = 3;
  client.Get(server.Url("/c"), out);
  client.Request.RangeStart = 10;
  client.Request.RangeEnd = 13;
  client.Get(server.Url("/c"), out);
  EXPECT_TRUE(client.ReusedConnection);
  EXPECT_THROW(client.Get(server.Url("/c"), out), HttpError);
  EXPECT_EQ(out.Bytes, "headmidd");
  EXPECT_EQ(out.Starts, (std::vector<std::uint64_t>{0, 10}));
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_NE(server.Requests()[0].find("\r\nRange: bytes=0-3\r\n"), std::string::npos);
  EXPECT_NE(server.Requests()[1].find("\r\nRange: bytes=10-13\r\n"), std::string::npos);
  client.Request.RangeStart = 14;
  EXPECT_THROW(client.Get(server.Url("/c"), out), HttpError) << "a range ending before it starts";
  EXPECT_EQ(server.Requests().size(), 3u);
}

// A request that has a content asks only for another one; the 304 that says it is still the
// same is no file.
TEST(HttpGet, SendsTheConditionalHeadersOnlyWhenAsked) {
  const std::string notModified = "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n";
  FixtureServer server({{Send(notModified)},
                        {Send(notModified)},
                        {Send("HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 1\r\n\r\nx")}});
  TIdHTTP client;
  StringStream out;
  client.Request.IfNoneMatch = "\"v1\"";
  try {
    client.Get(server.Url("/a"), out);
    ADD_FAILURE() << "a 304 taken as the file";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.Kind(), net::HttpFailure::Status);
  }
  EXPECT_EQ(client.ResponseCode, 304);
  client.Request.IfNoneMatch.clear();
  client.Request.IfModifiedSince = "Mon, 21 Dec 2026 08:00:00 GMT";
  EXPECT_THROW(client.Get(server.Url("/b"), out), HttpError);
  client.Request.IfModifiedSince.clear();
  client.Get(server.Url("/c"), out);
  EXPECT_EQ(out.Bytes, "x");
  EXPECT_TRUE(client.ResponseValidatorIsTag);
  ASSERT_EQ(server.Requests().size(), 3u);
  const std::string end = "Content-Type: text/html\r\n";
  EXPECT_NE(server.Requests()[0].find(end + "If-None-Match: \"v1\"\r\nConnection"),
            std::string::npos);
  EXPECT_NE(server.Requests()[1].find(
                end + "If-Modified-Since: Mon, 21 Dec 2026 08:00:00 GMT\r\nConnection"),
            std::string::npos);
  EXPECT_NE(server.Requests()[2].find(end + "Connection"), std::string::npos);
}

struct KeptOrNot {
  const char* name;
  std::string first;      // the first answer, on the first connection
  bool firstTaken;        // whether the client takes it as the file
  int pauseMs;            // between the two requests
  bool keepAlive = true;  // what the client asks for
  const char* secondHost = "127.0.0.1";
  bool kept = false;  // whether the second request goes over the first connection
};

// Two requests, the second over the first connection only when nothing was in doubt: the
// first connection's script answers a second request when it comes, the second connection's
// answers it otherwise.
TEST(HttpGet, KeepsAConnectionForTheNextRequestOnlyWhenNothingIsInDoubt) {
  const std::string ok = WithLength(2) + "ok";
  const KeptOrNot cases[] = {
      {"framed by its length", ok, true, 0, true, "127.0.0.1", true},
      {"chunked", kChunked + "2\r\nok\r\n0\r\n\r\n", true, 0, true, "127.0.0.1", true},
      {"no body", WithLength(0, "204 No Content"), true, 0, true, "127.0.0.1", true},
      {"a request that does not keep it", ok, true, 0, false},
      {"another host", ok, true, 0, true, "localhost"},
      {"Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok",
       true, 0},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 0},
      {"HTTP/1.0 asking to keep it",
       "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok", true, 0},
      {"bytes after the body", ok + "HTTP/1.1 200 OK\r\n", true, 0},
      {"a refused answer, its body unread", WithLength(2, "404 Not Found") + "no", false, 0},
      {"a redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", false, 0},
      {"idle past the limit", ok, true, 400},
  };
  for (const KeptOrNot& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({{Send(c.first), NextRequest(), Send(ok)}, {Send(ok)}});
    net::Timeouts timeouts{
        std::chrono::milliseconds(1000),
        std::chrono::milliseconds(500),
        {std::chrono::milliseconds(1500), std::chrono::milliseconds(1000), 1024}};
    timeouts.keptIdle = std::chrono::milliseconds(200);
    const ShortTimeouts shortTimeouts(timeouts);
    TIdHTTP client;
    client.Request.KeepAlive = c.keepAlive;
    StringStream first;
    StringStream second;
    if (c.firstTaken) {
      EXPECT_NO_THROW(client.Get(server.Url("/a"), first));
    } else {
      EXPECT_THROW(client.Get(server.Url("/a"), first), HttpError);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
    EXPECT_NO_THROW(client.Get(server.Url("/b", c.secondHost), second));
    EXPECT_EQ(second.Bytes, "ok");
    EXPECT_EQ(client.ReusedConnection, c.kept);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests)
      EXPECT_EQ(request.find("Connection: close"),
                c.keepAlive ? std::string::npos : request.find("Connection"));
    const auto connections = server.Connections();
    ASSERT_EQ(connections.size(), c.kept ? 1u : 2u);
  }
}

TEST(HttpGet, AKeptConnectionTheServerEndedIsReplaced) {
  const std::string ok = WithLength(2) + "ok";
  struct Case {
    const char* name;
    Script first;
    int requests;  // that reach the server
  };
  const Case cases[] = {
      // Seen before the request goes: the request takes a new connection.
      {"ended while idle", {Send(ok)}, 2},
      // The request went and was not answered: it goes once more, on a new connection.
      {"ended as the request came", {Send(ok), NextRequest(), Close()}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({c.first, {Send(ok)}});
    const ShortTimeouts shortTimeouts;
    TIdHTTP client;
    client.Request.KeepAlive = true;
    StringStream out;
    client.Get(server.Url("/a"), out);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StringStream second;
    EXPECT_NO_THROW(client.Get(server.Url("/b"), second));
    EXPECT_EQ(second.Bytes, "ok");
    EXPECT_FALSE(client.ReusedConnection);
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(c.requests));
    EXPECT_EQ(server.Connections().size(), 2u);
  }
  // A kept connection that breaks once its answer began is a failure like any other.
  FixtureServer server(
      {{Send(ok), NextRequest(), Send("HTTP/1.1 200 OK\r\nContent-Len"), Close()}, {Send(ok)}});
  const ShortTimeouts shortTimeouts;
  TIdHTTP client;
  client.Request.KeepAlive = true;
  StringStream out;
  client.Get(server.Url("/a"), out);
  EXPECT_THROW(client.Get(server.Url("/b"), out), HttpError);
  EXPECT_EQ(server.Connections().size(), 1u);
}

TEST(HttpGet, ManyRequestsOverOneKeptConnection) {
  Script script;
  for (int i = 0; i < 20; ++i) {
    if (i > 0) script.push_back(NextRequest());
    script.push_back(Send(WithLength(1) + std::to_string(i % 10)));
  }
  FixtureServer server({script});
  TIdHTTP client;
  client.Request.KeepAlive = true;
  std::string bodies;
  for (int i = 0; i < 20; ++i) {
    StringStream out;
    client.Get(server.Url("/f" + std::to_string(i)), out);
    bodies += out.Bytes;
  }
  EXPECT_EQ(bodies, "01234567890123456789");
  ASSERT_EQ(server.Connections().size(), 1u);
  EXPECT_EQ(server.Connections()[0].requests, 20);
  EXPECT_EQ(server.Requests()[19],
            "GET /f19 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: " + kUserAgent +
                "\r\nAccept: text/html, */*\r\nContent-Type: text/html\r\n\r\n");
}

}  // namespace
}  // namespace test_support
