/*
 * Tests an archive by having the unrar library unpack its entries in test mode, and words the
 * outcome as notes. ReviewArchive is the way in: it walks the file's structure first, gives up
 * there if that is broken, and otherwise runs TestArchive and turns the report into notes through
 * ArchiveFailures. During a test the library's callback and the entry loop share one TestState,
 * because the library's return code alone does not always tell a wanted password or a missing
 * volume from damage. Fail weighs the two together.
 */
#include "kit/archive_test.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/own_files.h"
#include "kit/name_rules.h"
#include "os/reserved_names.h"
#include "unrar/archive_chain.h"
#include "unrar/archive_handle.h"
#include "unrar/archive_walk.h"
#include "unrar/unrar_api.h"
#include "unrar/unrar_binding.h"
#include "util/utf8.h"

namespace kit {
namespace {

constexpr unsigned kLinkTargetRoom = 1024;

// What the callback learnt during one test.
struct TestState {
  // Kept apart from the return code, since a listing stopped by a refused password can end like a
  // complete one.
  bool passwordAsked = false;
  std::string missingVolume;
};

// A wide text that ends at its first NUL or at the end of its `room` characters, as UTF-8.
std::string WideToUtf8(const wchar_t* text, std::size_t room) {
  // The search is bounded by `room`, so a name that fills its whole buffer without a NUL is not
  // read past the end.
  return util::WideToUtf8(std::wstring_view(text, std::find(text, text + room, L'\0') - text));
}

// The test wants to know, not to supply: a password request or a missing volume ends the
// library's operation at once.
int UNRAR_CALL TestCallback(unsigned int msg, unrar::LPARAM userData, unrar::LPARAM p1,
                            unrar::LPARAM p2) {
  // `userData` is the address of the TestState that TestArchive handed to RARSetCallback.
  auto& state = *reinterpret_cast<TestState*>(userData);
  switch (msg) {
    case unrar::UCM_NEEDPASSWORD:
    case unrar::UCM_NEEDPASSWORDW:
      state.passwordAsked = true;
      return -1;
    case unrar::UCM_CHANGEVOLUMEW:
      // The library sends this message both to ask for a volume and to tell that it has moved to
      // one. Only the asking ends the test; 0 lets it go on.
      if (p2 != unrar::RAR_VOL_ASK) return 0;
      state.missingVolume = WideToUtf8(reinterpret_cast<const wchar_t*>(p1), 1024);
      return -1;
    case unrar::UCM_CHANGEVOLUME:
      if (p2 != unrar::RAR_VOL_ASK) return 0;
      // The narrow form of the name only fills in when the wide one has not been given, as the
      // wide one loses no letters.
      if (state.missingVolume.empty()) state.missingVolume = reinterpret_cast<const char*>(p1);
      return -1;
    default:
      return 0;
  }
}

// The name of the volume after "name.partN.rar" (the library's newer naming), or "" when the
// name is not of that form.
std::string NextVolumeName(const std::string& path) {
  // Only the last part of the path is looked at, so a folder with ".part" in its name does not
  // count.
  const std::string name = PathToUtf8(PathFromUtf8(path).filename());
  const std::size_t part = name.rfind(".part");
  if (part == std::string::npos || !name.ends_with(".rar")) return {};
  const std::string digits = name.substr(part + 5, name.size() - 4 - part - 5);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  // The number keeps its width by leading zeros: "a.part01.rar" gives "a.part02.rar" and
  // "a.part09.rar" gives "a.part10.rar", while "a.part9.rar" grows to "a.part10.rar".
  std::string next = std::to_string(std::stoul(digits) + 1);
  if (next.size() < digits.size()) next.insert(0, digits.size() - next.size(), '0');
  return name.substr(0, part + 5) + next + ".rar";
}

bool LibraryReady() {
  // Loading is tried once per process and its result kept, so a library that was not found is not
  // looked for again.
  static const bool loaded = [] {
    unrar::LoadUnRarLibrary();
    return unrar::UnRarLoaded() && unrar::RAROpenArchive && unrar::RARCloseArchive &&
           unrar::RARReadHeaderEx && unrar::RARProcessFile && unrar::RARSetCallback;
  }();
  return loaded;
}

// The result of a failed step, told apart by what the callback saw.
void Fail(ArchiveReport& report, const TestState& state, int code) {
  // The order of the cases matters: a password request wins over a missing volume, and what
  // neither explains counts as damage.
  report.code = code;
  if (state.passwordAsked || code == unrar::ERAR_MISSING_PASSWORD ||
      code == unrar::ERAR_BAD_PASSWORD) {
    report.result = ArchiveReport::Outcome::Encrypted;
  } else if (!state.missingVolume.empty() || code == unrar::ERAR_EOPEN) {
    report.result = ArchiveReport::Outcome::VolumeMissing;
    report.missingVolume = state.missingVolume;
  } else {
    report.result = ArchiveReport::Outcome::Damaged;
  }
}

}  // namespace

// The outcome gives at most one failure, and the escaping and own names one more each, so an
// archive whose entries all test good can still fail by its names.
std::vector<std::string> ArchiveFailures(const ArchiveReport& archive) {
  using Outcome = ArchiveReport::Outcome;
  std::vector<std::string> failures;
  const std::string code = " (unrar code " + std::to_string(archive.code) + ")";
  switch (archive.result) {
    case Outcome::Good:
    case Outcome::NoLibrary:
      break;
    case Outcome::NotOpened:
      failures.push_back("not an archive the unrar library can open" + code +
                         ": the updater unpacks nothing and marks it failed");
      break;
    case Outcome::Damaged:
      // The count is of entries that passed: with 3 good entries, the trouble came after the
      // third.
      failures.push_back("the archive is damaged: an entry fails its test after " +
                         std::to_string(archive.entries) + " good " +
                         (archive.entries == 1 ? "entry" : "entries") + code);
      break;
    case Outcome::Encrypted:
      failures.push_back(
          "the archive is encrypted: the updater has no password and unpacks nothing of it");
      break;
    case Outcome::VolumeMissing:
      failures.push_back(
          "the archive goes on in another volume" +
          (archive.missingVolume.empty()
               ? std::string()
               : " (" + PathToUtf8(PathFromUtf8(archive.missingVolume).filename()) + ")") +
          ", which the updater does not have beside it");
      break;
  }
  if (!archive.escapingNames.empty()) {
    std::string names;
    for (const std::string& name : archive.escapingNames)
      names += (names.empty() ? "" : ", ") + name;
    failures.push_back("entries try to leave the folder they are unpacked into: " + names);
  }
  if (!archive.ownNames.empty()) {
    std::string names;
    for (const std::string& name : archive.ownNames) names += (names.empty() ? "" : ", ") + name;
    failures.push_back(
        "entries would write the updater's own files, so the updater applies "
        "nothing of the archive: " +
        names);
  }
  return failures;
}

ArchiveReport TestArchive(const std::filesystem::path& archivePath) {
  ArchiveReport report;
  if (!LibraryReady()) {
    report.result = ArchiveReport::Outcome::NoLibrary;
    return report;
  }
  constexpr unsigned kCommentRoom = 65536;
  auto comment = std::make_unique<char[]>(kCommentRoom);
  unrar::RAROpenArchiveData open{};
  // The mode for extracting is also the one for testing.
  open.OpenMode = unrar::RAR_OM_EXTRACT;
  open.CmtBuf = comment.get();
  open.CmtBufSize = kCommentRoom;
  // Closed however the test ends, an exception included.
  const unrar::ArchiveHandle archive(unrar::OpenArchiveFile(archivePath, open));
  const unrar::ArchiveHandleType handle = archive.get();
  // The callback is not set yet at this point, so only the open result can tell an archive whose
  // headers are encrypted.
  if (handle == nullptr || open.OpenResult != 0) {
    report.result = open.OpenResult == unrar::ERAR_MISSING_PASSWORD ||
                            open.OpenResult == unrar::ERAR_BAD_PASSWORD
                        ? ArchiveReport::Outcome::Encrypted
                        : ArchiveReport::Outcome::NotOpened;
    report.code = static_cast<int>(open.OpenResult);
    return report;
  }

  TestState state;
  unrar::RARSetCallback(handle, TestCallback, reinterpret_cast<unrar::LPARAM>(&state));
  auto header = std::make_unique<unrar::RARHeaderDataEx>();
  auto linkTarget = std::make_unique<wchar_t[]>(kLinkTargetRoom);
  // Each read gets a fresh record that asks for a link's target.
  const auto prepare = [&](unrar::RARHeaderDataEx& record) {
    record = unrar::RARHeaderDataEx{};
    unrar::RARHeaderLinkFields link{};
    // Emptied each time, so an entry without a link target does not show the one of the entry
    // before.
    linkTarget[0] = 0;
    link.RedirName = linkTarget.get();
    link.RedirNameSize = kLinkTargetRoom;
    // The link fields lie over the record's reserved bytes; they are copied in here and copied out
    // again after the header is read.
    std::memcpy(record.Reserved, &link, sizeof link);
  };
  const auto testEntry = [&](unrar::RARHeaderDataEx& record) {
    const std::string entry = WideToUtf8(record.FileNameW, 1024);
    // Recorded before the entry is tested, so `names` also holds an entry that then fails, while
    // `entries` does not count it.
    report.names.push_back(entry);
    if (LeavesGameFolder(entry)) report.escapingNames.push_back(entry);
    static const std::vector<std::filesystem::path> ownFiles = app::OwnFilesBelow({});
    if (os::IsOwnPlaceOnAnyPlatform(PathFromUtf8(entry), ownFiles))
      report.ownNames.push_back(entry);
    unrar::RARHeaderLinkFields link{};
    std::memcpy(&link, record.Reserved, sizeof link);
    // A link can have a harmless name and still point outside, so its target is judged too, from
    // the place of the entry.
    if (link.RedirType == unrar::FSREDIR_UNIXSYMLINK ||
        link.RedirType == unrar::FSREDIR_WINSYMLINK || link.RedirType == unrar::FSREDIR_JUNCTION) {
      const std::string target = WideToUtf8(linkTarget.get(), kLinkTargetRoom);
      if (LinkLeavesFolder(entry, target)) report.escapingNames.push_back(entry + " -> " + target);
    }
    // Told from the header flag, before the library would have to ask for a password.
    if ((record.Flags & unrar::RHDF_ENCRYPTED) != 0) {
      Fail(report, state, unrar::ERAR_MISSING_PASSWORD);
      report.result = ArchiveReport::Outcome::Encrypted;
      return false;
    }
    // An entry split across volumes needs its neighbours, which the updater does not fetch
    // beside it before the unpack, whatever lies beside this file now.
    if ((record.Flags & (unrar::RHDF_SPLITBEFORE | unrar::RHDF_SPLITAFTER)) != 0) {
      report.result = ArchiveReport::Outcome::VolumeMissing;
      report.code = unrar::ERAR_EOPEN;
      // Only an entry that goes on after this file lets the next volume be named; one that began
      // earlier leaves the name empty.
      if (report.missingVolume.empty() && (record.Flags & unrar::RHDF_SPLITAFTER) != 0)
        report.missingVolume = NextVolumeName(PathToUtf8(archivePath));
      return false;
    }
    // Test mode unpacks and checks the data but writes no file, hence no destination.
    const int tested = unrar::RARProcessFile(handle, unrar::RAR_TEST, nullptr, nullptr);
    if (tested != unrar::ERAR_SUCCESS) {
      Fail(report, state, tested);
      return false;
    }
    ++report.entries;
    return true;
  };
  const int ended = unrar::WalkEntries(handle, *header, prepare, testEntry);
  if (ended == unrar::ERAR_END_ARCHIVE) {
    // A listing that a refused password cut short also ends this way.
    if (state.passwordAsked) Fail(report, state, unrar::ERAR_MISSING_PASSWORD);
  } else if (ended != unrar::ERAR_SUCCESS) {
    // On ERAR_SUCCESS nothing is changed here, so what testEntry recorded stands.
    Fail(report, state, ended);
  }
  return report;
}

// Gives nothing only when the structure is broken; the reason is then in `notes`. Otherwise the
// report comes back even if the archive failed, so callers judge by the verdicts of the notes.
std::optional<ArchiveReport> ReviewArchive(const std::filesystem::path& path,
                                           std::vector<Note>& notes) {
  const unrar::ArchiveChain chain = unrar::WalkArchiveFile(path);
  if (chain.result == unrar::ArchiveChain::Outcome::Broken) {
    notes.push_back({Verdict::Fail, "the archive is cut or damaged: " + chain.FaultText() +
                                        ": the updater unpacks nothing of it"});
    return std::nullopt;
  }
  const ArchiveReport archive = TestArchive(path);
  if (archive.result == ArchiveReport::Outcome::Good) {
    notes.push_back({Verdict::Ok, "the archive tests good (" + std::to_string(archive.entries) +
                                      (archive.entries == 1 ? " entry)" : " entries)")});
  } else if (archive.result == ArchiveReport::Outcome::NoLibrary) {
    notes.push_back({Verdict::Warn, "the archive was not tested: no unrar library found"});
    // The walk alone still tells a first volume, which the updater unpacks nothing of.
    if (chain.result == unrar::ArchiveChain::Outcome::MoreVolumes) {
      // A warning and not a failure, so add still takes the file when there is no library to test
      // it.
      notes.push_back({Verdict::Warn,
                       "a volume that another follows; the updater fetches none beside it and "
                       "unpacks nothing of it"});
    }
  }
  // Runs for a good result as well, so an Ok note can be followed by failures over entry names.
  for (const std::string& failure : ArchiveFailures(archive))
    notes.push_back({Verdict::Fail, failure});
  return archive;
}

}  // namespace kit
