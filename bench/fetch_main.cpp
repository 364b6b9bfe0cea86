// Downloads one address into a file with the updater's HTTP client, for the fetch benchmark.
// Usage: fetch_bench <url> <file> [receive block bytes, default the updater's]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "net/http_client.h"

namespace {

class FileStream : public net::OutputStream {
 public:
  explicit FileStream(std::FILE* file) : file_(file) {}
  void Write(const char* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, file_) != size) throw net::HttpError("cannot write the file");
  }

 private:
  std::FILE* file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <url> <file> [receive block bytes]\n", argv[0]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  // The client hands over whole receive blocks; a second buffer would only copy them again.
  std::setvbuf(file, nullptr, _IONBF, 0);

  net::TIdHTTP client;
  client.RecvBufferSize =
      argc == 4 ? std::strtoul(argv[3], nullptr, 10) : net::kUpdaterReceiveBlock;
  // Handlers that do as little as the updater's own do per block: keep the latest figures.
  std::int32_t expected = 0;
  std::int32_t received = 0;
  client.OnWorkBegin = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t max) { expected = max; };
  client.OnWork = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t count) { received = count; };

  FileStream out(file);
  try {
    client.Get(argv[1], out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch failed: %s\n", e.what());
    std::fclose(file);
    return 1;
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(stderr, "declared %ld, last count %ld\n", static_cast<long>(expected),
               static_cast<long>(received));
  return 0;
}
