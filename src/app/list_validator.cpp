#include "app/list_validator.h"

#include <algorithm>

#include "os/files.h"
#include "os/own_names.h"

namespace app {

namespace {

constexpr std::string_view kHeader = "updater-list-validator 1\n";
constexpr std::string_view kEnd = "end\n";
// The header, the address, the digest, the validator and the end, each with its name.
constexpr std::size_t kLongestText = 4096;

bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Takes the line "<name> <value>\n" off the front of `text`.
std::optional<std::string_view> Field(std::string_view& text, std::string_view name) {
  if (text.substr(0, name.size() + 1) != std::string(name) + " ") return std::nullopt;
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(name.size() + 1, end - name.size() - 1);
  text.remove_prefix(end + 1);
  return value;
}

}  // namespace

bool UsableValidator(std::string_view value, bool tag) {
  if (value.empty() || value.size() > kMaxValidatorBytes || !Printable(value)) return false;
  return !tag || (value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

std::string ListValidatorText(const ListValidator& validator) {
  std::string text(kHeader);
  text += "url " + validator.url + "\n";
  text += "list-sha256 " + util::Sha256Hex(validator.listSha256) + "\n";
  text += (validator.tag ? "etag " : "last-modified ") + validator.value + "\n";
  text += kEnd;
  return text;
}

std::optional<ListValidator> ParseListValidator(std::string_view text) {
  if (text.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  text.remove_prefix(kHeader.size());
  ListValidator validator;
  const auto url = Field(text, "url");
  const auto sha256 = Field(text, "list-sha256");
  if (!url || url->empty() || !sha256) return std::nullopt;
  const auto digest = util::ParseSha256Field("sha256:" + std::string(*sha256));
  if (!digest) return std::nullopt;
  std::optional<std::string_view> value = Field(text, "etag");
  validator.tag = value.has_value();
  if (!value) value = Field(text, "last-modified");
  if (!value || !UsableValidator(*value, validator.tag) || text != kEnd) return std::nullopt;
  // The address goes back into a request line: no control character may come with it.
  if (std::any_of(url->begin(), url->end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return std::nullopt;
  validator.url = std::string(*url);
  validator.listSha256 = *digest;
  validator.value = std::string(*value);
  return validator;
}

std::optional<ListValidator> LoadListValidator(const std::string& path) {
  try {
    // A link, a second name, a FIFO or a folder is refused, without waiting: no validator.
    return ParseListValidator(
        os::ReadOwnFile(os::PlatformPath(path), os::OwnKind::File, kLongestText, path));
  } catch (...) {
    return std::nullopt;
  }
}

void SaveListValidator(const std::string& path, const ListValidator& validator) {
  // The replacement writes through a link to the file it names; this file is ours alone, and
  // whatever else has its name goes first.
  os::ClearWrongOwnName(os::PlatformPath(path), os::OwnKind::File);
  os::WriteWholeFile(path, ListValidatorText(validator));
}

}  // namespace app
