#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "fixture_server.h"
#include "nginx_server.h"

extern char** environ;

namespace test_support {
namespace fs = std::filesystem;

namespace {

bool Accepts(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The configuration template with each of its @NAME@ places filled in.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

}  // namespace

std::string NginxServer::FindProgram() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

NginxServer::NginxServer(const fs::path& root, const NginxTls* tls, const std::string& serverConfig)
    : secure_(tls != nullptr) {
  const std::string program = FindProgram();
  if (program.empty()) throw std::runtime_error("nginx is not installed");
  char folder[] = "/tmp/nginx-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
  prefix_ = folder;
  fs::create_directories(prefix_ / "temp");
  port_ = UnusedPort();

  const std::string p = prefix_.string();
  std::string server;
  if (tls) {
    server = "ssl_certificate " + tls->certificate.string() + ";\n" + "    ssl_certificate_key " +
             tls->key.string() + ";\n" + "    ssl_protocols " + tls->protocols + ";\n" +
             "    ssl_ciphers " + tls->ciphers + ";\n";
  }
  server += serverConfig;
  std::ofstream conf(prefix_ / "nginx.conf");
  // Run as root, the workers would otherwise switch to a user that cannot read the test's
  // folders; the directive is refused when not root, so it is only written then.
  conf << Filled(ReadAll(TEST_SUPPORT_NGINX_TEMPLATE),
                 {{"@USER@", geteuid() == 0 ? "user root;" : ""},
                  {"@PREFIX@", p},
                  {"@PORT@", std::to_string(port_)},
                  {"@LISTEN@", tls ? " ssl" : ""},
                  {"@ROOT@", root.string()},
                  {"@SERVER@", server}});
  conf.close();

  const std::string confPath = p + "/nginx.conf";
  const std::string errorLog = p + "/error.log";
  const std::string prefixArg = p + "/";
  std::vector<std::string> args = {program, "-e",      errorLog, "-c",         confPath,
                                   "-p",    prefixArg, "-g",     "daemon off;"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start nginx");
  }
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepts(port_)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("nginx ended at start: " + ReadAll(prefix_ / "error.log"));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      const std::string log = ReadAll(prefix_ / "error.log");
      Stop();
      throw std::runtime_error("nginx does not answer: " + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

NginxServer::~NginxServer() { Stop(); }

void NginxServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);  // the master stops its workers before it ends
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  std::error_code ignored;
  fs::remove_all(prefix_, ignored);
}

std::string NginxServer::Url(const std::string& path, const std::string& host) const {
  return (secure_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

}  // namespace test_support
