// The update list as a player's folder may hold it: any bytes at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update_list.h"
#include "app/update_settings.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view base(UpdateBaseUrl);
  std::size_t lastNumber = 0;
  app::ForEachListLine(text, base, [&](const app::ListLine& line) {
    FUZZ_CHECK(line.Number == lastNumber + 1);
    lastNumber = line.Number;
    FUZZ_CHECK(line.Text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    FUZZ_CHECK(line.Text.data() >= text.data() &&
               line.Text.data() + line.Text.size() <= text.data() + text.size());
    if (line.Kind != app::ListLineKind::Entry) {
      FUZZ_CHECK(line.Url.empty() && line.LocalName.empty());
      return;
    }
    FUZZ_CHECK(!line.Text.empty() && line.Text.front() != ';');
    FUZZ_CHECK(!line.PathField.empty() && !line.NameField.empty());
    FUZZ_CHECK(line.PathField.find(',') == std::string::npos);
    FUZZ_CHECK(line.NameField.find(',') == std::string::npos);
    const std::string url = std::string(base) + line.PathField;
    FUZZ_CHECK(line.Url.view() == std::string_view(url).substr(0, 250));
    FUZZ_CHECK(line.LocalName.view() == std::string_view(line.NameField).substr(0, 250));
    FUZZ_CHECK(app::EntryLineText(line) ==
               line.LocalName.str() + "(" + std::to_string(line.Version) + ")");
  });
  return 0;
}
