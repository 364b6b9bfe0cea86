// https:// against servers whose certificates a test authority signs: the same requests and
// events as over http, and every server that cannot prove its name refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "expected_request.h"
#include "fixture_server.h"
#include "net/http_client.h"
#include "nginx_server.h"
#include "short_timeouts.h"
#include "temp_folder.h"
#include "test_authority.h"
#include "work_log.h"

namespace test_support {
namespace {

using net::HttpError;
using net::TIdHTTP;

std::string WithLength(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class TlsTest : public ::testing::Test {
 protected:
  FixtureTls Identity(const std::string& name) const {
    return {authority_.File(name + ".pem"), authority_.File(name + ".key")};
  }
  TestAuthority authority_;
};

TEST_F(TlsTest, TheSameRequestsAndEventsAsOverHttp) {
  const std::string big(100000, 'x');
  const std::vector<Script> scripts = {
      {Send(WithLength("hello"))},
      {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"), Pause(50),
       Send("2\r\nde\r\n0\r\n\r\n")},
      {Send(WithLength(big))},
      {Send("HTTP/1.1 200 OK\r\n\r\nuntil the end")},  // ended in order by the server
  };
  FixtureServer plain(scripts);
  FixtureServer secure(scripts, Identity("good"));

  for (FixtureServer* server : {&plain, &secure}) {
    TIdHTTP client;
    WorkLog log;
    log.Attach(client);
    std::vector<std::string> bodies;
    for (const char* path : {"/update/a b.txt", "/update/chunked", "/big", "/until-close"}) {
      StringStream out;
      client.Get(server->Url(path, "localhost"), out);
      bodies.push_back(out.Bytes);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"hello", "abcde", big, "until the end"}));
    const std::string events = log.Text();
    EXPECT_EQ(events.substr(0, 20), "B5 W5 B3 W3 B2 W2 B1");
    EXPECT_TRUE(events.ends_with(" W100000 B0 W13")) << events;

    const std::string host = "localhost:" + std::to_string(server->port());
    ASSERT_EQ(server->Requests().size(), 4u);
    EXPECT_EQ(server->Requests()[0], "GET /update/a%20b.txt HTTP/1.1\r\nHost: " + host +
                                         "\r\nUser-Agent: " + kUserAgent +
                                         "\r\nAccept: text/html, */*\r\nContent-Type: text/html"
                                         "\r\nConnection: close\r\n\r\n");
  }
  // Byte for byte, but for the port in the Host header.
  std::vector<std::string> expected = plain.Requests();
  const std::string plainPort = std::to_string(plain.port());
  for (std::string& r : expected) {
    r.replace(r.find(plainPort), plainPort.size(), std::to_string(secure.port()));
  }
  EXPECT_EQ(secure.Requests(), expected);
}

TEST_F(TlsTest, SecureCookiesGoBackOverHttpsOnly) {
  const std::string setting =
      "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Secure\r\nSet-Cookie: p=2\r\nContent-Length: 0\r\n\r\n";
  FixtureServer secure({{Send(setting)}, {Send(WithLength(""))}}, Identity("good"));
  FixtureServer plain({{Send(WithLength(""))}});
  TIdHTTP client;
  StringStream out;
  client.Get(secure.Url("/a", "localhost"), out);
  client.Get(plain.Url("/b", "localhost"), out);
  client.Get(secure.Url("/c", "localhost"), out);

  const auto cookieLine = [](const std::string& request) {
    const std::size_t start = request.find("Cookie: ");
    return start == std::string::npos ? std::string()
                                      : request.substr(start, request.find("\r\n", start) - start);
  };
  ASSERT_EQ(secure.Requests().size(), 2u);
  ASSERT_EQ(plain.Requests().size(), 1u);
  EXPECT_EQ(cookieLine(plain.Requests()[0]), "Cookie: p=2");
  EXPECT_EQ(cookieLine(secure.Requests()[1]), "Cookie: s=1; p=2");
}

TEST_F(TlsTest, ABodyCutWithoutTheSessionsEndFails) {
  // Read until the connection ends, the closing alert is what tells a complete body from one
  // cut by someone on the way.
  FixtureServer server({{Send("HTTP/1.1 200 OK\r\n\r\npart of it"), Close()}}, Identity("good"));
  TIdHTTP client;
  StringStream out;
  try {
    client.Get(server.Url("/cut", "localhost"), out);
    ADD_FAILURE() << "a cut body was taken for complete";
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
  }
}

TEST_F(TlsTest, AServerThatNeverAnswersTheHandshakeTimesOut) {
  FixtureServer server({{Pause(5000)}});  // plain: it waits for a request that never comes
  const ShortTimeouts shortTimeouts(
      {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  TIdHTTP client;
  StringStream out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Get("https://localhost:" + std::to_string(server.port()) + "/x", out),
               HttpError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(TlsTest, KeepsTheConnectionAndResumesTheSessionOfTheSameServerOnly) {
  FixtureServer server({{Send(WithLength("a")), NextRequest(), Send(WithLength("b"))},
                        {Send(WithLength("c"))},
                        {Send(WithLength("d"))}},
                       Identity("good"));
  TIdHTTP client;
  client.Request.KeepAlive = true;
  std::string bodies;
  for (const char* path : {"/a", "/b"}) {
    StringStream out;
    client.Get(server.Url(path, "localhost"), out);
    bodies += out.Bytes;
  }
  EXPECT_TRUE(client.ReusedConnection);
  // A new connection, by a request of its own: the server's last session is taken up again.
  client.Request.KeepAlive = false;
  StringStream out;
  client.Get(server.Url("/c", "localhost"), out);
  bodies += out.Bytes;
  EXPECT_TRUE(client.ResumedTlsSession);
  // Under another name the server proves itself again.
  StringStream other;
  client.Get(server.Url("/d", "127.0.0.1"), other);
  bodies += other.Bytes;
  EXPECT_FALSE(client.ResumedTlsSession);
  EXPECT_EQ(bodies, "abcd");
  const auto connections = server.Connections();
  ASSERT_EQ(connections.size(), 3u);
  EXPECT_EQ(connections[0].requests, 2);
  EXPECT_FALSE(connections[0].resumed);
  EXPECT_TRUE(connections[1].resumed);
  EXPECT_FALSE(connections[2].resumed);
}

class NginxTlsTest : public TlsTest {
 protected:
  void SetUp() override {
    if (NginxServer::FindProgram().empty()) GTEST_SKIP() << "nginx is not installed";
    root_.Write("update/data.bin", std::string(300000, 'd'));
  }
  NginxTls Server(const std::string& name) const {
    return {authority_.File(name + ".pem"), authority_.File(name + ".key")};
  }
  test_support::TempFolder root_;
};

TEST_F(NginxTlsTest, AServerWithAVerifiedCertificateIsFetchedByNameAndByAddress) {
  const NginxTls tls = Server("good");
  NginxServer nginx(root_.path(), &tls);
  TIdHTTP client;
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    StringStream out;
    client.Get(nginx.Url("/update/data.bin", host), out);
    EXPECT_EQ(out.Bytes, std::string(300000, 'd'));
  }
  StringStream missing;
  EXPECT_THROW(client.Get(nginx.Url("/update/missing.bin", "localhost"), missing), HttpError);
}

TEST_F(NginxTlsTest, ANewConnectionResumesTheSessionOverTls12And13) {
  for (const char* protocol : {"TLSv1.2", "TLSv1.3"}) {
    SCOPED_TRACE(protocol);
    NginxTls tls = Server("good");
    tls.protocols = protocol;
    NginxServer nginx(root_.path(), &tls);
    TIdHTTP client;
    std::vector<bool> resumed;
    for (int i = 0; i < 3; ++i) {
      StringStream out;
      client.Get(nginx.Url("/update/data.bin", "localhost"), out);
      EXPECT_EQ(out.Bytes.size(), 300000u);
      resumed.push_back(client.ResumedTlsSession);
    }
    EXPECT_EQ(resumed, (std::vector<bool>{false, true, true}));
  }
}

TEST_F(NginxTlsTest, ServersThatCannotProveTheirNameAreRefused) {
  NginxTls tls10 = Server("good");
  // OpenSSL refuses TLS 1.0 below security level 0, on the server's side too.
  tls10.protocols = "TLSv1";
  tls10.ciphers = "DEFAULT:@SECLEVEL=0";
  struct Case {
    const char* name;
    NginxTls tls;
    const char* host;
    const char* why;  // in the error's message, so that each fails for its own reason
  };
  const Case cases[] = {
      {"self-signed", Server("self-signed"), "localhost", "self-signed certificate"},
      {"for another host", Server("other-host"), "localhost", "hostname mismatch"},
      {"an address the certificate does not list", Server("other-host"), "127.0.0.1",
       "IP address mismatch"},
      {"expired", Server("expired"), "localhost", "certificate has expired"},
      {"the host in the subject's common name only", Server("name-only"), "localhost",
       "hostname mismatch: the certificate has no subject alternative name"},
      {"TLS 1.0 only", tls10, "localhost", "protocol version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NginxServer nginx(root_.path(), &c.tls);
    if (c.tls.protocols == "TLSv1") {
      // The server does speak TLS 1.0, so only the client's floor can refuse it.
      const std::string probe =
          "openssl s_client -tls1 -cipher DEFAULT:@SECLEVEL=0 -connect "
          "127.0.0.1:" +
          std::to_string(nginx.port()) + " </dev/null >/dev/null 2>&1";
      ASSERT_EQ(std::system(probe.c_str()), 0);
    }
    TIdHTTP client;
    StringStream out;
    try {
      client.Get(nginx.Url("/update/data.bin", c.host), out);
      ADD_FAILURE() << "fetched";
    } catch (const HttpError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(out.Bytes, "");
  }

  // A plain server at an https:// address is no fallback.
  NginxServer plain(root_.path());
  TIdHTTP client;
  StringStream out;
  EXPECT_THROW(
      client.Get("https://localhost:" + std::to_string(plain.port()) + "/update/data.bin", out),
      HttpError);
}

}  // namespace
}  // namespace test_support
