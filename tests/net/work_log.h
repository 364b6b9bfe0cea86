// What a GET delivered: the body bytes, and the work events as a compact text such as
// "B10 W5 W10" (a begin with its maximum, then each work count).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace test_support {

class StringStream : public net::OutputStream {
 public:
  void Write(const char* data, std::size_t size) override { Bytes.append(data, size); }
  std::string Bytes;
};

struct WorkLog {
  struct Event {
    bool begin;
    net::TWorkMode mode;
    std::int32_t count;
  };

  // Installs the log as both event handlers of `client`.
  void Attach(net::TIdHTTP& client) {
    client.OnWorkBegin = [this](net::TIdHTTP&, net::TWorkMode mode, std::int32_t max) {
      events.push_back({true, mode, max});
    };
    client.OnWork = [this](net::TIdHTTP&, net::TWorkMode mode, std::int32_t count) {
      events.push_back({false, mode, count});
    };
  }

  std::string Text() const {
    std::string text;
    for (const Event& e : events) {
      if (!text.empty()) text += ' ';
      text += (e.begin ? "B" : "W") + std::to_string(e.count);
      if (e.mode != net::TWorkMode::wmRead) text += "(write)";
    }
    return text;
  }

  std::vector<Event> events;
};

}  // namespace test_support
