#include "update/server_transport.h"

#include <algorithm>
#include <cstddef>

#include "app/mirrors.h"
#include "util/cleanup.h"

namespace update {

void ServerTransport::Get(const std::string& url, const Request& request, net::OutputStream& sink) {
  // Only the requests whose bodies are checked keep their connection: a line without a digest
  // keeps its request of old, on a connection of its own.
  client_.Request.KeepAlive = request.checked;
  client_.Request.RangeStart = request.rangeStart;
  client_.Request.IfRange = request.rangeStart > 0 ? request.ifRange : std::string();
  client_.Request.RangeEnd = request.rangeEnd;
  client_.Request.IfNoneMatch = request.ifNoneMatch;
  client_.Request.IfModifiedSince = request.ifModifiedSince;
  const util::Cleanup cleared = [this] {
    client_.Request.KeepAlive = false;
    client_.Request.RangeStart = 0;
    client_.Request.IfRange.clear();
    client_.Request.RangeEnd.reset();
    client_.Request.IfNoneMatch.clear();
    client_.Request.IfModifiedSince.clear();
  };
  GetFromServers(url, sink, request.checked);
}

void ServerTransport::GetFromServers(const std::string& url, net::OutputStream& sink,
                                     bool checked) {
  address_.clear();
  const app::UpdateAddresses built = app::BuiltInAddresses();
  const std::vector<std::string> urls =
      checked ? app::AddressesOf(url, built.base, built.mirrors) : std::vector<std::string>{url};
  if (urls.size() == 1) {
    client_.Get(url, sink);
    return;
  }
  std::vector<std::string> bases{built.base};
  bases.insert(bases.end(), built.mirrors.begin(), built.mirrors.end());
  const auto unreachable = [&](std::size_t i) {
    return std::find(unreachable_.begin(), unreachable_.end(), bases[i]) != unreachable_.end();
  };
  // In order, but an address this run could not reach after the others: a server that drops
  // every packet costs the connect wait once, not once for every line.
  std::vector<std::size_t> order;
  for (const bool late : {false, true}) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
      if (unreachable(i) == late) order.push_back(i);
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    address_ = i == 0 ? std::string() : bases[i];
    try {
      client_.Get(urls[i], sink);
      std::erase(unreachable_, bases[i]);
      return;
    } catch (const net::HttpError& e) {
      // Nothing of the body has reached the sink: no answer came, or a 5xx, which is refused
      // before its body.
      const int status = client_.ResponseCode;
      const bool notReached = status == 0 && (e.Kind() == net::HttpFailure::Connection ||
                                              e.Kind() == net::HttpFailure::Timeout ||
                                              e.Kind() == net::HttpFailure::Tls);
      const bool serverError =
          e.Kind() == net::HttpFailure::Status && status >= 500 && status <= 599;
      if (!notReached) {
        std::erase(unreachable_, bases[i]);
      } else if (!unreachable(i)) {
        unreachable_.push_back(bases[i]);
      }
      if (k + 1 == order.size() || !(notReached || serverError) || stopped_()) throw;
    }
  }
}

}  // namespace update
