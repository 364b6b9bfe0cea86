#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "net/http_client.h"
#include "nginx_server.h"
#include "temp_folder.h"
#include "work_log.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

constexpr std::uint64_t kLargeFileSize = 256ull << 20;

// Each byte depends on its offset, so a lost, doubled or misplaced block shows as a mismatch.
void Pattern(std::uint64_t offset, char* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    std::uint64_t x = (offset + i) / 8 + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    out[i] = static_cast<char>(x >> (8 * ((offset + i) % 8)));
  }
}

void WritePatternFile(const fs::path& file, std::uint64_t size) {
  std::ofstream out(file, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (std::uint64_t offset = 0; offset < size; offset += block.size()) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
    Pattern(offset, block.data(), n);
    out.write(block.data(), static_cast<std::streamsize>(n));
  }
}

// Checks the body against the pattern as it arrives, without keeping it.
class PatternCheck : public net::OutputStream {
 public:
  void Write(const char* data, std::size_t size) override {
    expected_.resize(size);
    Pattern(Received, expected_.data(), size);
    if (std::memcmp(data, expected_.data(), size) != 0 && FirstMismatch < 0) {
      FirstMismatch = static_cast<std::int64_t>(Received);
    }
    Received += size;
  }
  std::uint64_t Received = 0;
  std::int64_t FirstMismatch = -1;

 private:
  std::vector<char> expected_;
};

class NginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (NginxServer::FindProgram().empty()) GTEST_SKIP() << "nginx is not installed";
  }
};

TEST_F(NginxTest, LargeFileArrivesByteIdentical) {
  TempFolder root;
  WritePatternFile(root.path() / "large.bin", kLargeFileSize);
  NginxServer nginx(root.path());

  net::TIdHTTP client;
  WorkLog log;
  log.Attach(client);
  PatternCheck out;
  client.Get(nginx.Url("/large.bin"), out);

  EXPECT_EQ(out.Received, kLargeFileSize);
  EXPECT_EQ(out.FirstMismatch, -1);
  ASSERT_GE(log.events.size(), 2u);
  EXPECT_TRUE(log.events.front().begin);
  EXPECT_EQ(log.events.front().count, static_cast<std::int32_t>(kLargeFileSize));
  EXPECT_EQ(log.events.back().count, static_cast<std::int32_t>(kLargeFileSize));
  std::int32_t previous = 0;
  for (std::size_t i = 1; i < log.events.size(); ++i) {
    ASSERT_FALSE(log.events[i].begin);
    ASSERT_GT(log.events[i].count, previous);
    ASSERT_LE(log.events[i].count - previous, 32768);
    previous = log.events[i].count;
  }
}

TEST_F(NginxTest, FindsGbkNamesAndRefusesMissingFiles) {
  TempFolder root;
  fs::create_directories(root.path() / "update");
  const std::string gbkName = "\xB8\xFC\xD0\xC2 1.txt";  // a GBK name with a space
  std::ofstream(root.path() / "update" / gbkName, std::ios::binary) << "gbk";
  NginxServer nginx(root.path());

  net::TIdHTTP client;
  StringStream found;
  client.Get(nginx.Url("/update/" + gbkName), found);
  EXPECT_EQ(found.Bytes, "gbk");

  StringStream missing;
  EXPECT_THROW(client.Get(nginx.Url("/update/missing.rar"), missing), net::HttpError);
  EXPECT_EQ(missing.Bytes, "");
}

// nginx refuses a request header line beyond 8 KiB; the cookies it set itself must not make
// every later request fail.
TEST_F(NginxTest, LargeCookiesItSetDoNotLockTheClientOut) {
  TempFolder root;
  fs::create_directories(root.path() / "update");
  std::ofstream(root.path() / "update" / "a.txt", std::ios::binary) << "after";
  std::string login = "    location = /login {\n";
  for (const char* name : {"a", "b", "c"}) {
    login += "      add_header Set-Cookie \"" + std::string(name) + "=" + std::string(3900, 'v') +
             "; Path=/\";\n";
  }
  login += "      return 204;\n    }\n";
  NginxServer nginx(root.path(), nullptr, login);

  net::TIdHTTP client;
  StringStream out;
  client.Get(nginx.Url("/login"), out);
  EXPECT_NO_THROW(client.Get(nginx.Url("/update/a.txt"), out));
  EXPECT_EQ(out.Bytes, "after");
}

}  // namespace
}  // namespace test_support
