// Downloads one address into a file with the updater's HTTP client, for the fetch benchmark.
// Usage: fetch_bench <url> <file> [receive block bytes, 0 or none the updater's] [hashing]
// With hashing "serial" the body is hashed as it is written, on the receiving thread; with
// "worker" beside it, through the updater's hash worker. The digest goes to standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/receive_block.h"
#include "net/http_client.h"
#include "os/hash_worker.h"

namespace {

class FileStream : public net::OutputStream {
 public:
  FileStream(std::FILE* file, os::Sha256Hasher* serial, os::HashWorker* worker)
      : file_(file), serial_(serial), worker_(worker) {}
  void Write(const char* data, std::size_t size) override {
    if (worker_) worker_->Update(data, size);
    if (std::fwrite(data, 1, size, file_) != size) throw net::HttpError("cannot write the file");
    if (serial_) serial_->Update(data, size);
  }

 private:
  std::FILE* file_;
  os::Sha256Hasher* serial_;
  os::HashWorker* worker_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s <url> <file> [receive block bytes] [serial|worker]\n", argv[0]);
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
  const std::size_t block = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
  client.RecvBufferSize = block > 0 ? block : app::kReceiveBlock;
  const std::string hashing = argc == 5 ? argv[4] : "";
  std::optional<os::Sha256Hasher> serial;
  std::optional<os::HashWorker> worker;
  if (hashing == "serial") serial.emplace();
  if (hashing == "worker") worker.emplace(os::Sha256Hasher(), app::kReceiveBlock);
  // Handlers that do as little as the updater's own do per block: keep the latest figures.
  std::int32_t expected = 0;
  std::int32_t received = 0;
  client.OnWorkBegin = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t max) { expected = max; };
  client.OnWork = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t count) { received = count; };

  FileStream out(file, serial ? &*serial : nullptr, worker ? &*worker : nullptr);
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
  if (serial) std::printf("%s\n", util::Sha256Hex(serial->Finish()).c_str());
  if (worker) std::printf("%s\n", util::Sha256Hex(worker->Drained().Finish()).c_str());
  std::fprintf(stderr, "declared %ld, last count %ld\n", static_cast<long>(expected),
               static_cast<long>(received));
  return 0;
}
