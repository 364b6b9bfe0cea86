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

namespace test_support {

struct Step {
  enum class Kind { Send, Pause, Close, IgnoreRequest };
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
  // The request head received on each connection so far, byte for byte.
  std::vector<std::string> Requests() const;

 private:
  struct Listener;
  void Serve();
  // Reads the request head and plays `script`; false when the script closes the connection
  // at once or cannot be played to its end.
  template <typename Stream>
  bool Answer(Stream& stream, const Script& script);
  bool PauseUnlessStopping(std::chrono::milliseconds pause);

  std::vector<Script> scripts_;
  std::optional<FixtureTls> tls_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Listener> listener_;
  mutable std::mutex mutex_;
  std::condition_variable stoppingChanged_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A loopback port on which nothing listens.
std::uint16_t UnusedPort();

}  // namespace test_support
