// The update list as a player's folder may hold it: any bytes at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "list/update_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // An update address as programs are built with, the demo's.
  const std::string_view base("http://127.0.0.1:8080/update/");
  std::size_t lastNumber = 0;
  list::ForEachListLine(text, base, [&](const list::ListLine& line) {
    FUZZ_CHECK(line.number == lastNumber + 1);
    lastNumber = line.number;
    FUZZ_CHECK(line.text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    FUZZ_CHECK(line.text.data() >= text.data() &&
               line.text.data() + line.text.size() <= text.data() + text.size());
    if (line.kind != list::ListLineKind::Entry) {
      FUZZ_CHECK(line.url.empty() && line.localName.empty());
      return;
    }
    FUZZ_CHECK(!line.text.empty() && line.text.front() != ';');
    FUZZ_CHECK(!line.pathField.empty() && !line.nameField.empty());
    FUZZ_CHECK(line.pathField.find(',') == std::string::npos);
    FUZZ_CHECK(line.nameField.find(',') == std::string::npos);
    const std::string url = std::string(base) + line.pathField;
    FUZZ_CHECK(line.url.view() == std::string_view(url).substr(0, 250));
    FUZZ_CHECK(line.localName.view() == std::string_view(line.nameField).substr(0, 250));
    FUZZ_CHECK(list::EntryLineText(line) ==
               line.localName.str() + "(" + std::to_string(line.version) + ")");
  });
  return 0;
}
