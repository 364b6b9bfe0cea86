#include "unrar/unrar_archive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "os/character_conversion.h"
#include "os/files.h"
#include "os/path_forms.h"
#include "os/staging_folder.h"
#include "unrar/archive_chain.h"
#include "unrar/archive_walk.h"
#include "unrar/unrar_binding.h"
#include "unrar/unrar_messages.h"
#include "util/cleanup.h"
#include "util/utf8.h"

TUnRarArchive* ActiveExtractor = nullptr;

namespace {

constexpr unsigned int kCommentBufferSize = 65536;

// The calls an extraction makes. A library lacking any of them counts as not loaded, so that
// no empty entry point is ever called.
bool ExtractorEntryPointsPresent() {
  return unrar::RAROpenArchive && unrar::RARCloseArchive && unrar::RARReadHeaderEx &&
         unrar::RARProcessFile && unrar::RARSetCallback && unrar::RARGetDllVersion;
}

}  // namespace

int UNRAR_CALL UnRarCallback(unsigned int msg, unrar::LPARAM userData, unrar::LPARAM p1,
                             unrar::LPARAM p2) {
  auto* extractor = reinterpret_cast<TUnRarArchive*>(userData);
  if (!extractor) return -1;  // no run to answer for
  // The library is C code to us: an exception must not unwind through its frames.
  try {
    return extractor->HandleCallback(msg, p1, p2);
  } catch (...) {
    if (!extractor->callbackFailure_) extractor->callbackFailure_ = std::current_exception();
    return -1;
  }
}

TUnRarArchive::TUnRarArchive() {
  unrar::LoadUnRarLibrary();
  LibraryLoaded = unrar::UnRarLoaded();
  if (LibraryLoaded && unrar::RARGetDllVersion) LibraryVersion = unrar::RARGetDllVersion();
}

TUnRarArchive::~TUnRarArchive() {
  if (ActiveExtractor == this) ActiveExtractor = nullptr;
  if (LibraryLoaded) unrar::FreeUnRarLibrary();
}

void TUnRarArchive::SetMode(std::uint8_t /*mode*/) { Operation = unrar::RAR_EXTRACT; }

void TUnRarArchive::Extract() {
  unpacked_ = false;
  placedFiles_.clear();
  entryDigests_.clear();
  entryHasher_.reset();
  hashingEntry_ = false;
  if (!os::FileExists(ArchiveFile)) return;
  // Checked on every run: another extractor's destructor may have unloaded the library since.
  if (!LibraryLoaded || !ExtractorEntryPointsPresent()) {
    DoError(unrar::kLibraryNotLoaded, 0);
    return;
  }
  // The library reads an archive cut after one of its entries, or one without its end block,
  // as an archive that simply ends there: such a one unpacks nothing.
  if (unrar::WalkArchiveFile(os::PlatformPath(ArchiveFile)).result ==
      unrar::ArchiveChain::Outcome::Broken) {
    DoError(unrar::kIncompleteArchive, unrar::ERAR_BAD_DATA);
    return;
  }
  ActiveExtractor = this;
  callbackFailure_ = nullptr;
  runFailed_ = false;
  stopRequested_ = false;
  // The library writes entry names through the C library's character conversion, which the
  // window toolkit may have set from the environment since the program started.
  os::Utf8CharacterConversionScope utf8Names;
  // The moves into place and the sweeps of the staging folder can take as long as the unpack on
  // an archive of many entries: the caller hears of them as of the library's blocks, and may
  // stop them the same way.
  const auto step = [this] {
    try {
      if (OnProcessData) OnProcessData(*this);
    } catch (...) {
      if (!callbackFailure_) callbackFailure_ = std::current_exception();
      stopRequested_ = true;
    }
    return !stopRequested_;
  };
  os::StagingFolder staging(NativeDestinationFolder.empty() ? os::PlatformPath(DestinationFolder)
                                                            : NativeDestinationFolder,
                            step, OwnFiles);
  // Made after the staging folder, so the archive is closed before that folder goes, however
  // the run ends.
  unrar::ArchiveHandle archive = OpenArchive();
  if (!archive) return;
  unrar::RARSetCallback(archive.get(), UnRarCallback, reinterpret_cast<unrar::LPARAM>(this));
  ReadAndExtractEntries(archive.get(), staging.Entries());
  CloseArchive(archive);
  unpacked_ = !runFailed_ && !stopRequested_ && staging.Apply();
  if (unpacked_) placedFiles_ = staging.Placed();
  if (!staging.Refused().empty()) DoError(unrar::kOwnFileEntry, unrar::ERAR_ECREATE);
  RethrowCallbackFailure();
}

unrar::ArchiveHandle TUnRarArchive::OpenArchive() {
  CommentBuffer = std::make_unique<char[]>(kCommentBufferSize);
  OpenData = {};
  OpenData.OpenMode = unrar::RAR_OM_EXTRACT;
  OpenData.OpenResult = 0;
  OpenData.CmtBuf = CommentBuffer.get();
  OpenData.CmtBufSize = kCommentBufferSize;
  OpenData.CmtState = unrar::RAR_CMT_NONE;
  HeaderData = {};

  unrar::ArchiveHandle archive;
  unsigned int commentState = unrar::RAR_CMT_NONE;
  std::string comment;
  {
    // Whatever the open gives, the comment is copied out and its buffer released before any
    // hook runs, so a throwing hook cannot keep it.
    util::Cleanup releaseBuffer = [this] {
      CommentBuffer.reset();
      OpenData.CmtBuf = nullptr;
      OpenData.CmtBufSize = 0;
      OpenData.ArcName = nullptr;
    };
    DoStatus(std::string(), usOpening);
    archive = unrar::ArchiveHandle(OpenThroughLibrary());
    commentState = OpenData.CmtState;
    if (archive && commentState == unrar::RAR_CMT_PRESENT) {
      comment.assign(CommentBuffer.get(), strnlen(CommentBuffer.get(), kCommentBufferSize));
    }
  }

  // The library crashes on a null handle: a failed open makes no further call and reports
  // neither usOpened nor usClosed.
  if (!archive) {
    const int result = static_cast<int>(OpenData.OpenResult);
    DoError(unrar::OpenFailureMessage(result), result);
    return archive;
  }

  // The archive is open: should a hook throw from here on, `archive` closes it.
  DoStatus(std::string(), usOpened);
  ActOnCommentState(commentState, comment);
  return archive;
}

unrar::ArchiveHandleType TUnRarArchive::OpenThroughLibrary() {
  return unrar::OpenArchiveFile(os::PlatformPath(ArchiveFile), OpenData);
}

void TUnRarArchive::ActOnCommentState(unsigned int state, const std::string& comment) {
  if (state == unrar::RAR_CMT_NONE) {
    Comment.clear();
    CommentLength = 0;
  } else if (state == unrar::RAR_CMT_PRESENT) {
    Comment = comment;
    CommentLength = static_cast<std::int32_t>(Comment.size());
    if (OnComment) OnComment(*this, Comment);
  } else if (std::optional<std::string> message =
                 unrar::CommentStateMessage(static_cast<int>(state))) {
    DoError(*message, static_cast<std::int32_t>(state));
  }
}

namespace {

// An entry's name as the placed files are compared with it.
std::string EntryKey(const std::filesystem::path& relative) {
  return os::PathToGenericUtf8(relative.lexically_normal());
}

}  // namespace

std::optional<util::Sha256Digest> TUnRarArchive::PlacedDigest(
    const std::filesystem::path& relative) const {
  const auto found = entryDigests_.find(EntryKey(relative));
  if (found == entryDigests_.end()) return std::nullopt;
  return found->second;
}

void TUnRarArchive::ReadAndExtractEntries(unrar::ArchiveHandleType archive,
                                          const std::filesystem::path& destination) {
  bool direct = true;
  std::string destPath = os::LibraryNarrowPath(destination, true, direct);
  const bool wide = !direct && unrar::RARProcessFileW;
  std::wstring wideDestPath = wide ? (destination / "").wstring() : std::wstring();
  const int ended = unrar::WalkEntries(archive, HeaderData, {}, [&](unrar::RARHeaderDataEx&) {
    RethrowCallbackFailure();
    if (HashEntries && !entryHasher_) entryHasher_.emplace();
    hashingEntry_ = HashEntries;
    // Every entry goes to the library, which replaces existing files and keeps names below
    // the destination.
    const int result =
        wide ? unrar::RARProcessFileW(archive, Operation, wideDestPath.data(), nullptr)
             : unrar::RARProcessFile(archive, Operation, destPath.data(), nullptr);
    RethrowCallbackFailure();
    runFailed_ = runFailed_ || result != unrar::ERAR_SUCCESS;
    if (hashingEntry_) {
      hashingEntry_ = false;
      // Finished whatever the result, so that the next entry starts from nothing.
      const util::Sha256Digest digest = entryHasher_->Finish();
      // A later entry of the same name is the one that stays on the disk, and its digest too.
      // The library's record is packed, so its wide name may lie off a wchar_t boundary: it is
      // copied out before it is read.
      std::array<wchar_t, sizeof HeaderData.FileNameW / sizeof(wchar_t)> name{};
      std::memcpy(name.data(), &HeaderData.FileNameW, sizeof name);
      const std::string utf8 = util::WideToUtf8(std::wstring_view(
          name.data(), std::find(name.begin(), name.end(), L'\0') - name.begin()));
      if (result == unrar::ERAR_SUCCESS && !utf8.empty()) {
        entryDigests_[EntryKey(os::PathFromUtf8(utf8))] = digest;
      }
    }
    if (std::optional<std::string> message = unrar::ExtractionMessage(result)) {
      DoError(*message, result);
    }
    return result == unrar::ERAR_SUCCESS && !stopRequested_;
  });
  RethrowCallbackFailure();
  if (ended == unrar::ERAR_END_ARCHIVE || ended == unrar::ERAR_SUCCESS) return;
  runFailed_ = true;
  if (ended == unrar::ERAR_BAD_DATA) DoError(unrar::kBrokenHeader, ended);
  // The library's error state is sticky until the next open: every further read would fail
  // the same way, so the run ends here.
}

void TUnRarArchive::CloseArchive(unrar::ArchiveHandle& archive) {
  if (archive.Close() == unrar::ERAR_ECLOSE) {
    DoError(unrar::kCloseFailed, unrar::ERAR_ECLOSE);
  }
  DoStatus(std::string(), usClosed);
}

void TUnRarArchive::RethrowCallbackFailure() {
  if (callbackFailure_) std::rethrow_exception(std::exchange(callbackFailure_, nullptr));
}

int TUnRarArchive::HandleCallback(unsigned int msg, unrar::LPARAM p1, unrar::LPARAM p2) {
  switch (msg) {
    case unrar::UCM_CHANGEVOLUME: {
      if (p2 != unrar::RAR_VOL_ASK) return 0;
      char* volumeName = reinterpret_cast<char*>(p1);
      if (!volumeName) return -1;
      if (OnNextVolume) OnNextVolume(*this, volumeName, 0);
      if (volumeName[0] == '\0' || !OnNextVolume) {
        // With nobody to name another volume, the library would retry the missing one for ever.
        runFailed_ = true;
        return -1;
      }
      return 0;
    }
    case unrar::UCM_NEEDPASSWORD: {
      std::string password;
      if (OnPassword) {
        OnPassword(*this, password);
      } else {
        DoError(unrar::kNoPassword, 0);
      }
      // Without a password nothing of the archive is unpacked, even where the library goes on
      // as if it had simply reached the end.
      if (password.empty()) runFailed_ = true;
      char* buffer = reinterpret_cast<char*>(p1);
      if (buffer && p2 > 0) {
        const std::size_t length = std::min(password.size(), static_cast<std::size_t>(p2 - 1));
        std::memcpy(buffer, password.data(), length);
        buffer[length] = '\0';
      }
      DoStatus(unrar::kPasswordUsed, usPasswordUsed);
      return 0;
    }
    case unrar::UCM_PROCESSDATA:
      if (hashingEntry_ && p1 && p2 > 0) {
        entryHasher_->Update(reinterpret_cast<const char*>(p1), static_cast<std::size_t>(p2));
      }
      if (OnProcessData) OnProcessData(*this);
      if (stopRequested_) {
        runFailed_ = true;
        return -1;
      }
      return 0;
    default:
      // The wide forms of the questions: the narrow forms that follow them
      // get the answers.
      return 0;
  }
}

void TUnRarArchive::DoError(const std::string& message, std::int32_t code) {
  if (OnError) OnError(*this, message, code);
}

void TUnRarArchive::DoStatus(const std::string& text, TUnRarStatus status) {
  if (OnArchiveStatus) OnArchiveStatus(*this, text, status);
}
