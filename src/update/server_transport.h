// The program's transport: the HTTP client, asking a checked body of the update address and then
// of each mirror in turn while the address before could not be reached or answered 5xx.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "update/transport.h"

namespace update {

class ServerTransport : public Transport {
 public:
  // `stopped` says when no further address may be asked (the window was closed).
  ServerTransport(net::TIdHTTP& client, std::function<bool()> stopped)
      : client_(client), stopped_(std::move(stopped)) {}

  // A body the updater checks keeps its connection for the next such request, and is asked of
  // each mirror in turn while the address before could not be reached or answered 5xx; an
  // address that could not be reached comes last for the rest of the run. Throws what the last
  // request threw. Whatever the request asked of the client is cleared when it returns.
  void Get(const std::string& url, const Request& request, net::OutputStream& sink) override;
  int Status() const override { return client_.ResponseCode; }
  const std::string& Validator() const override { return client_.ResponseValidator; }
  bool ValidatorIsTag() const override { return client_.ResponseValidatorIsTag; }
  const std::string& Address() const override { return address_; }

 private:
  void GetFromServers(const std::string& url, net::OutputStream& sink, bool checked);

  net::TIdHTTP& client_;
  std::function<bool()> stopped_;
  std::string address_;
  std::vector<std::string> unreachable_;  // update address and mirrors this run could not reach
};

}  // namespace update
