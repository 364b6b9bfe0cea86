#include "kit/fetch_probe.h"

#include <chrono>
#include <fstream>

#include "kit/name_rules.h"
#include "kit/progress_bar.h"
#include "os/sha256.h"
#include "util/ascii.h"

namespace kit {
namespace {

class ProbeSink : public net::OutputStream {
 public:
  ProbeSink(const std::optional<std::filesystem::path>& keepIn) {
    if (keepIn) {
      file_.open(*keepIn, std::ios::binary | std::ios::trunc);
      if (!file_) throw std::runtime_error("cannot create " + PathToUtf8(*keepIn));
    }
  }
  void Write(const char* data, std::size_t size) override {
    hasher_.Update(data, size);
    bytes_ += static_cast<std::int64_t>(size);
    if (file_.is_open()) {
      file_.write(data, static_cast<std::streamsize>(size));
      if (!file_) throw std::runtime_error("cannot write the received file");
    }
  }
  std::int64_t Bytes() const { return bytes_; }
  util::Sha256Digest Finish() {
    if (file_.is_open()) file_.close();
    return hasher_.Finish();
  }

 private:
  os::Sha256Hasher hasher_;
  std::ofstream file_;
  std::int64_t bytes_ = 0;
};

}  // namespace

std::string FetchOutcome::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (util::EqualsNoCase(field, name)) return value;
  }
  return {};
}

FetchOutcome Fetch(net::TIdHTTP& client, const std::string& url,
                   const std::optional<std::filesystem::path>& keepIn, ProgressBar& progress,
                   bool quick) {
  FetchOutcome outcome;
  ProbeSink sink(keepIn);
  progress.Begin(Shown(url));
  // A chunked body begins once per chunk, with that chunk's size: the bar then shows no total.
  int begins = 0;
  client.OnWorkBegin = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t max) {
    progress.SetTotal(++begins == 1 ? max : 0);
  };
  bool stopped = false;
  client.OnWork = [&](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t) {
    if (mode != net::TWorkMode::wmRead) return;
    progress.Update(sink.Bytes());
    if (quick) {
      stopped = true;
      sender.Abort();
    }
  };
  const auto start = std::chrono::steady_clock::now();
  try {
    client.Get(url, sink);
    outcome.received = true;
  } catch (const net::HttpAborted&) {
    outcome.received = stopped;
    outcome.wholeBody = !stopped;
    if (!stopped) outcome.failure = "transfer aborted";
  } catch (const std::exception& error) {
    outcome.failure = error.what();
  }
  outcome.headers = client.ResponseHeaders;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  progress.End();
  client.OnWorkBegin = nullptr;
  client.OnWork = nullptr;
  outcome.status = client.ResponseCode;
  outcome.location = client.ResponseLocation;
  // The client names the redirect of a 2xx response; the updater follows none of them.
  if (!outcome.received && !outcome.location.empty() &&
      outcome.failure.find(outcome.location) == std::string::npos)
    outcome.failure += ", redirect to " + outcome.location + " not followed";
  outcome.bytes = sink.Bytes();
  outcome.sha256 = sink.Finish();
  return outcome;
}

}  // namespace kit
