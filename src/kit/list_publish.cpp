#include "kit/list_publish.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "app/paths.h"
#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/name_rules.h"
#include "list/list_signature.h"
#include "list/update_list.h"
#include "util/ascii.h"
#include "util/lines.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// A path on the server the updater can ask for as it stands: relative, of plain letters.
bool PlainServerPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  for (const char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (!plain) return false;
  }
  std::string part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (part.empty() || part == "." || part == "..") return false;
      part.clear();
    } else {
      part += path[i];
    }
  }
  return true;
}

bool IsSignatureLine(std::string_view line) {
  return line.substr(0, list::kAnySignaturePrefix.size()) == list::kAnySignaturePrefix;
}

}  // namespace

std::string ListLocalName() {
  std::string name = paths::kUpdateListPath;
  if (name.rfind(".\\", 0) == 0) name.erase(0, 2);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool NamesTheList(std::string_view localName) {
  return ComparedName(Shown(localName)) == ComparedName(ListLocalName());
}

std::optional<fs::path> PublishedListPath(const AddOptions& options) {
  if (!options.publishList || !PlainServerPath(options.listPath)) return std::nullopt;
  fs::path copy = PathFromUtf8(options.server);
  std::string part;
  for (std::size_t i = 0; i <= options.listPath.size(); ++i) {
    if (i == options.listPath.size() || options.listPath[i] == '/') {
      copy /= PathFromUtf8(part);
      part.clear();
    } else {
      part += options.listPath[i];
    }
  }
  return copy;
}

ListFinish::ListFinish(const AddOptions& options, std::string_view existing,
                       std::vector<std::string>& refusals, std::string_view command)
    : options_(options), command_(command) {
  if (!options.key.empty()) {
    try {
      key_.emplace(SigningKey::Read(PathFromUtf8(options.key)));
    } catch (const std::exception& error) {
      refusals.push_back(std::string("--key: ") + error.what());
    }
  }
  if (!options.publishList) return;
  if (!PlainServerPath(options.listPath)) {
    refusals.push_back("--list-path " + options.listPath +
                       ": give a relative path of letters, digits and . _ ~ - / only");
    return;
  }
  list::ForEachListLine(existing, "", [&](const list::ListLine& line) {
    if (line.kind == list::ListLineKind::Entry && NamesTheList(line.nameField) &&
        line.pathField != options.listPath) {
      refusals.push_back("line " + std::to_string(line.number) +
                         " of the list fetches the list from " + Shown(line.pathField) +
                         "; give --list-path " + Shown(line.pathField));
    }
  });
  serverCopy_ = *PublishedListPath(options);
}

std::string ListFinish::Compose(std::string_view text) {
  std::vector<std::string_view> lines = util::SplitLines(text);
  if (lines.back().empty()) lines.pop_back();
  // An earlier signature no longer covers the lines just added: it goes, and a new one is made
  // when there is a key.
  wasSigned_ = std::find_if(lines.begin(), lines.end(), IsSignatureLine) != lines.end();
  lines.erase(std::remove_if(lines.begin(), lines.end(), IsSignatureLine), lines.end());

  if (options_.publishList) {
    // The list line is processed first, so that a player's run goes on with the newest list.
    std::optional<std::int32_t> lowest;
    std::size_t found = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      list::ForEachListLine(lines[i], "", [&](const list::ListLine& line) {
        if (line.kind != list::ListLineKind::Entry) return;
        if (!lowest || line.version < *lowest) lowest = line.version;
        if (found == lines.size() && NamesTheList(line.nameField)) found = i;
      });
    }
    if (found < lines.size()) {
      listLine_ = std::string(lines[found]);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
    } else {
      listLine_ =
          std::to_string(lowest.value_or(1)) + "," + options_.listPath + "," + ListLocalName();
    }
  }
  std::string rebuilt = listLine_.empty() ? "" : listLine_ + "\r\n";
  for (const std::string_view line : lines) rebuilt += std::string(line) + "\r\n";
  if (key_) rebuilt = SignedList(rebuilt, *key_);
  return rebuilt;
}

std::optional<fs::path> ListFinish::ServerCopy() const {
  if (!options_.publishList) return std::nullopt;
  return serverCopy_;
}

void ListFinish::Report(const fs::path& listPath) const {
  const std::string listName = PathToUtf8(listPath);
  if (key_) {
    WriteOut("signed: " + listName + " with key " + key_->PublicKeyHex() + "\n");
  } else if (wasSigned_) {
    WriteErr("updater-kit " + command_ +
             ": warning: the list's signature line was removed, for it no longer matches; "
             "updaters built with a list key refuse the list until it is signed "
             "(updater-kit sign, or " +
             command_ + " --key)\n");
  }
  if (!options_.publishList) return;
  WriteOut("published: " + PathToUtf8(serverCopy_) + " as " + options_.listPath +
           ", fetched by the list's first line: " + Shown(listLine_) + "\n");
  if (!key_) {
    WriteErr("updater-kit " + command_ +
             ": warning: the published list is not signed: players' updaters take whatever the "
             "server answers for it, so only https protects it\n");
  }
}

}  // namespace kit
