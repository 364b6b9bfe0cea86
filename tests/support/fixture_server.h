// A scripted HTTP server on a loopback port, run in a thread of the test: each connection
// answers with the raw bytes, pauses and closings of its script, and the exact bytes of every
// request are kept for the test to look at.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/streambuf.hpp>

namespace test_support {

struct Step {
  enum class Kind { Send, Pause, Close, IgnoreRequest, NextRequest };
  Kind kind;
  std::string bytes;
  std::chrono::milliseconds pause{0};
};

inline Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), {}}; }
inline Step Pause(int ms) { return {Step::Kind::Pause, {}, std::chrono::milliseconds(ms)}; }
// Closes the connection at once (with TLS, without ending the session); the end of a script
// closes it too (with TLS, after ending the session in order).
inline Step Close() { return {Step::Kind::Close, {}, {}}; }
// As the first step: the request is never read (nor kept), the rest of the script runs at once.
inline Step IgnoreRequest() { return {Step::Kind::IgnoreRequest, {}, {}}; }

// Reads the next request head on the same connection (kept with the others), as a server that
// keeps connections open does; when the client closes the connection instead, the script ends.
inline Step NextRequest() { return {Step::Kind::NextRequest, {}, {}}; }

using Script = std::vector<Step>;

// The certificate and key of a server that speaks TLS (1.2 or later).
struct FixtureTls {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

class FixtureServer {
 public:
  // Serves one connection per script, in order, on 127.0.0.1 and an ephemeral port; inside a
  // TLS session on each connection when `tls` is given (the scripts then see the plain bytes).
  explicit FixtureServer(std::vector<Script> scripts, std::optional<FixtureTls> tls = {});
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://<host>:<port><path>", or https:// with TLS.
  std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const;
  // Every request head received so far, in order, byte for byte.
  std::vector<std::string> Requests() const;
  // For each connection that carried a request so far: how many it carried, and (with TLS)
  // whether its handshake resumed an earlier session.
  struct Connection {
    int requests = 0;
    bool resumed = false;
  };
  std::vector<Connection> Connections() const;
  // Returns once the server's thread waits for its next connection (or has served every
  // script), holding no lock of the process's: a test that forks must fork only then, or its child
  // may inherit a lock (the allocator's, under a sanitizer) that no thread of the child will ever
  // release.
  void WaitUntilIdle() const;

 private:
  struct Listener;
  void Serve();
  // Reads the request head and plays `script`; false when the script closes the connection
  // at once or cannot be played to its end.
  template <typename Stream>
  bool Answer(Stream& stream, const Script& script, bool resumed);
  // Reads one request head from `stream` into the record; false when none came.
  template <typename Stream>
  bool ReadRequest(Stream& stream, boost::asio::streambuf& received, bool resumed,
                   bool firstOfConnection);
  bool PauseUnlessStopping(std::chrono::milliseconds pause);

  std::vector<Script> scripts_;
  std::optional<FixtureTls> tls_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Listener> listener_;
  mutable std::mutex mutex_;
  std::condition_variable stoppingChanged_;
  bool stopping_ = false;
  mutable std::condition_variable idleChanged_;
  bool idle_ = false;
  std::vector<std::string> requests_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

// A loopback port on which nothing listens.
std::uint16_t UnusedPort();

}  // namespace test_support
