// The machine's limit for the fetch benchmarks: one GET over a plain blocking socket, each read
// of up to the given block size written straight to the file, with no parsing beyond finding
// the end of the header block. What the kernel and the loopback can move, less nothing.
// Usage: socket_read <port> <path> <file> [block bytes, default 262144]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s <port> <path> <file> [block bytes]\n", argv[0]);
    return 2;
  }
  const std::size_t block = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 262144;
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return 1;
  }
  const std::string request =
      std::string("GET ") + argv[2] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (!WriteAll(sock, request.data(), request.size())) {
    std::perror("send");
    return 1;
  }
  const int file = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) {
    std::perror(argv[3]);
    return 1;
  }
  std::vector<char> buffer(block);
  std::string head;  // until the blank line that ends the header block
  bool inBody = false;
  for (;;) {
    const ssize_t n = read(sock, buffer.data(), buffer.size());
    if (n < 0) {
      std::perror("read");
      return 1;
    }
    if (n == 0) break;
    const char* data = buffer.data();
    std::size_t size = static_cast<std::size_t>(n);
    if (!inBody) {
      head.append(data, size);
      const std::size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      inBody = true;
      data = head.data() + end + 4;
      size = head.size() - end - 4;
    }
    if (!WriteAll(file, data, size)) {
      std::perror("write");
      return 1;
    }
  }
  close(file);
  close(sock);
  return inBody ? 0 : 1;
}
