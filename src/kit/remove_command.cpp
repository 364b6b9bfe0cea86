#include "kit/remove_command.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/update_settings.h"
#include "kit/console.h"
#include "kit/list_commit.h"
#include "kit/list_file.h"
#include "kit/list_gate.h"
#include "kit/list_key.h"
#include "kit/list_publish.h"
#include "kit/name_rules.h"
#include "list/list_retired.h"
#include "list/list_signature.h"
#include "list/update_list.h"

namespace kit {
namespace {

// The list's lines with their line ends, as they stand: the list is GBK, and no byte of the
// lines that stay is ever decoded or written anew.
std::vector<std::string_view> RawLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    } else {
      end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

int RunRemove(const RemoveOptions& options) {
  std::vector<std::string> refusals;
  const std::filesystem::path listPath = PathFromUtf8(options.list);
  AddOptions finishOptions;
  finishOptions.list = options.list;
  finishOptions.server = options.server;
  finishOptions.key = options.key;
  finishOptions.publishList = options.publishList;
  finishOptions.listPath = options.listPath;
  const ListWriteLock lock(listPath);
  // A step an earlier command could not finish is finished, or taken back, first.
  const std::optional<std::filesystem::path> serverList = PublishedListPath(finishOptions);
  if (FinishInterruptedCommit(listPath, serverList)) {
    WriteOut("published: " + PathToUtf8(*serverList) +
             ", the list an earlier command wrote and was stopped before it published\n");
  }
  const std::string existing = ReadListFile(listPath);
  if (existing.find('\0') != std::string::npos) {
    refusals.push_back(options.list +
                       ": the list holds a NUL byte, where the updater stops reading it");
  }

  std::set<std::string> names;  // GBK, as the list's name fields hold them
  for (const std::string& name : options.names) {
    const std::optional<std::string> gbk = Utf8ToGbkExactly(name);
    if (!gbk) {
      refusals.push_back(name + ": holds a letter that GBK cannot write, so no line names it");
    } else if (NamesTheList(*gbk)) {
      refusals.push_back(name + ": the list line; without it players never get another list");
    } else {
      names.insert(*gbk);
    }
  }

  std::set<std::string> found;
  std::string kept;
  std::vector<std::string> removed;
  for (const std::string_view raw : RawLines(existing)) {
    bool drop = false;
    list::ForEachListLine(WithoutLineEnd(raw), "", [&](const list::ListLine& line) {
      if (line.kind != list::ListLineKind::Entry) return;
      const std::string name = line.localName.str();
      if (names.count(name) == 0) return;
      drop = true;
      found.insert(name);
      removed.emplace_back(WithoutLineEnd(raw));
    });
    if (!drop) kept += raw;
  }
  for (const std::string& name : names) {
    if (found.count(name) == 0)
      refusals.push_back(Shown(name) + ": no line of the list fetches it");
  }

  ListFinish finish(finishOptions, kept, refusals, "remove");

  // Each name once: a name retired before, listed again since and now removed keeps its line.
  const std::vector<std::string> alreadyRetired = list::RetiredNames(kept);
  std::string text = kept;
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  for (const std::string& name : names) {
    if (std::find(alreadyRetired.begin(), alreadyRetired.end(), name) == alreadyRetired.end())
      text += list::RetiredLine(name) + "\r\n";
  }
  // Only a list that is signed or published, or whose old signature must go, is written anew
  // line by line; any other keeps its bytes and line ends as they stand.
  const std::vector<std::string_view> lines = RawLines(text);
  const bool signatureLine = std::any_of(lines.begin(), lines.end(), [](std::string_view line) {
    return line.substr(0, list::kAnySignaturePrefix.size()) == list::kAnySignaturePrefix;
  });
  if (refusals.empty() && (finish.Guards() || signatureLine)) {
    try {
      text = finish.Compose(text);
    } catch (const std::runtime_error& error) {
      refusals.push_back(options.list + ": " + error.what());
    }
    if (refusals.empty() && finish.Guards()) {
      for (const std::string& reason : ReasonsNotToSign(text, UpdateBaseUrl))
        refusals.push_back("the list would go to players with " + reason);
    }
  }
  if (!refusals.empty()) {
    for (const std::string& refusal : refusals)
      WriteErr("updater-kit remove: refused: " + refusal + "\n");
    WriteErr("updater-kit remove: nothing was written\n");
    return 1;
  }
  CommitList(listPath, text, finish.ServerCopy());
  for (const std::string& line : removed) WriteOut("removed: " + Shown(line) + "\n");
  for (const std::string& name : names) WriteOut("retired: " + Shown(name) + "\n");
  finish.Report(listPath);
  return 0;
}

}  // namespace kit
