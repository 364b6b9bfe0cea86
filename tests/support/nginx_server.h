// nginx, started as a child process on a free loopback port with a configuration, pid file,
// temporary folders and logs of its own in a fresh folder, and stopped at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace test_support {

// What an https server shows: its certificate and key, and what it speaks (nginx's own words).
struct NginxTls {
  std::filesystem::path certificate;
  std::filesystem::path key;
  std::string protocols = "TLSv1.2 TLSv1.3";
  std::string ciphers = "HIGH:!aNULL";
};

class NginxServer {
 public:
  // The nginx program, or "" when it is not installed.
  static std::string FindProgram();

  // Serves the files below `root`, over https when `tls` is given, with `serverConfig` added to
  // its server block; throws std::runtime_error when nginx does not come up.
  explicit NginxServer(const std::filesystem::path& root, const NginxTls* tls = nullptr,
                       const std::string& serverConfig = "");
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http[s]://<host>:<port><path>".
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;

 private:
  void Stop();

  std::filesystem::path prefix_;
  std::uint16_t port_ = 0;
  bool secure_ = false;
  int pid_ = -1;
};

}  // namespace test_support
