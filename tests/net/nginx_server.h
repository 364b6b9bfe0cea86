// nginx, started as a child process on a free loopback port with a configuration, pid file,
// temporary folders and logs of its own in a fresh folder, and stopped at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace net_test {

class NginxServer {
 public:
  // The nginx program, or "" when it is not installed.
  static std::string FindProgram();

  // Serves the files below `root`; throws std::runtime_error when nginx does not come up.
  explicit NginxServer(const std::filesystem::path& root);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const;

 private:
  void Stop();

  std::filesystem::path prefix_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
};

}  // namespace net_test
