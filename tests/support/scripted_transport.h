// A transport for the entry engine that answers every request with the body a test's function
// gives for its address (the function raises for a failed transfer), in place of a server:
//
//   test_support::ScriptedTransport server([](const std::string& url) { return "body"; });
//   util::AutoReset<update::Transport*> used = form.Engine().UseTransport(server);
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "update/transport.h"

namespace test_support {

class ScriptedTransport : public update::Transport {
 public:
  explicit ScriptedTransport(std::function<std::string(const std::string& url)> answer)
      : answer_(std::move(answer)) {}
  void Get(const std::string& url, const update::Request&, net::OutputStream& sink) override {
    const std::string body = answer_(url);
    sink.Write(body.data(), body.size());
  }
  int Status() const override { return 0; }
  const std::string& Validator() const override { return none_; }
  bool ValidatorIsTag() const override { return false; }
  const std::string& Address() const override { return none_; }

 private:
  std::function<std::string(const std::string& url)> answer_;
  std::string none_;
};

}  // namespace test_support
