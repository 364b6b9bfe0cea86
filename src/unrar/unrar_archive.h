// TUnRarArchive: extracts every entry of one RAR archive into a folder through the unrar
// library, reporting failures and progress through hooks. It raises no exception of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/sha256.h"
#include "os/staging_folder.h"
#include "unrar/archive_handle.h"
#include "unrar/unrar_api.h"

enum TUnRarStatus : std::uint8_t { usOpened, usOpening, usClosed, usPasswordUsed };

class TUnRarArchive;

// The extractor whose run is in progress, or was last: set by Extract, cleared when that
// extractor goes, so it never refers to a deleted one.
extern TUnRarArchive* ActiveExtractor;

// The callback registered with the library: hands the message to the extractor that Extract
// passes as the user data.
int UNRAR_CALL UnRarCallback(unsigned int msg, unrar::LPARAM userData, unrar::LPARAM p1,
                             unrar::LPARAM p2);

class TUnRarArchive {
 public:
  TUnRarArchive();   // loads the library
  ~TUnRarArchive();  // unloads it when this extractor loaded it; clears ActiveExtractor
  TUnRarArchive(const TUnRarArchive&) = delete;
  TUnRarArchive& operator=(const TUnRarArchive&) = delete;

  // Selects extraction for every entry from then on; 0, extraction, is the only mode there is.
  void SetMode(std::uint8_t mode);

  // Extracts every entry of ArchiveFile below DestinationFolder. A missing archive file ends it
  // silently; everything else that goes wrong is reported through OnError. An exception thrown
  // by a hook after the open leaves only once the archive is closed (a close that no hook hears
  // of: the status usClosed is reported for a run that ends normally).
  // The library unpacks into a staging folder inside the destination; the entries take their
  // places only when every one of them was unpacked without error, so a damaged, cut or
  // incomplete archive changes nothing in the destination. Before the library opens it, the
  // archive's block chain is walked (archive_chain.h): one cut short, damaged in a header or
  // without its end block is reported and not opened at all.
  void Extract();

  // Whether the last Extract unpacked every entry and put it in place.
  bool Unpacked() const { return unpacked_; }
  // After a run that unpacked the archive whole: the files it put in place, relative to the
  // destination folder, each with its stamp as it was put there.
  const std::vector<os::StagingFolder::PlacedFile>& PlacedFiles() const { return placedFiles_; }
  // With HashEntries set for the run: the SHA-256 of what the library unpacked for the placed
  // file `relative` (one of PlacedFiles), hashed from the blocks it handed over, so that no file
  // is read back. Nothing for a file no entry wrote data for under that name (a link, say).
  std::optional<util::Sha256Digest> PlacedDigest(const std::filesystem::path& relative) const;
  // Whether the next runs hash every entry's data as it is unpacked.
  bool HashEntries = false;

  // Answers one message of the library's callback (UCM_*): 0 to go on, -1 to end the
  // library's current operation.
  int HandleCallback(unsigned int msg, unrar::LPARAM p1, unrar::LPARAM p2);

  // The comment read at the last open whose comment state was "none" or "present".
  std::string Comment;
  std::int32_t CommentLength = 0;
  // Texts are GBK, as the program holds them; hook texts are Windows-1252 messages.
  std::string DestinationFolder;  // keeps its trailing path separator
  // The destination as the system names it, for folders whose names GBK cannot hold; when set,
  // it is used in place of DestinationFolder.
  std::filesystem::path NativeDestinationFolder;
  // The full paths of the program's own files, which no entry may write: an archive with an
  // entry on one of them (or on any other name of ours, own_names.h) is refused whole.
  std::vector<std::filesystem::path> OwnFiles;
  std::int32_t LibraryVersion = 0;
  std::string ArchiveFile;

  std::function<void(TUnRarArchive& sender, const std::string& comment)> OnComment;
  std::function<void(TUnRarArchive& sender, const std::string& message, std::int32_t code)> OnError;
  std::function<void(TUnRarArchive& sender, std::string& password)> OnPassword;
  std::function<void(TUnRarArchive& sender, const std::string& text, TUnRarStatus status)>
      OnArchiveStatus;
  std::function<void(TUnRarArchive& sender, char* volumeName, std::int32_t code)> OnNextVolume;
  // Called each time the library hands over a block of unpacked data, before it is written, and
  // between the steps of putting the entries in place and of sweeping the staging folder: the
  // points inside a long run where the caller can bring its window up to date.
  std::function<void(TUnRarArchive& sender)> OnProcessData;
  // Called from OnProcessData: the library, or the moves into place, stop at once, and the run
  // leaves nothing of the archive in place.
  void Stop() { stopRequested_ = true; }

 private:
  friend int UNRAR_CALL UnRarCallback(unsigned int, unrar::LPARAM, unrar::LPARAM, unrar::LPARAM);

  // The archive open, or an empty handle after a failed open, which is reported.
  unrar::ArchiveHandle OpenArchive();
  unrar::ArchiveHandleType OpenThroughLibrary();
  void ActOnCommentState(unsigned int state, const std::string& comment);
  void ReadAndExtractEntries(unrar::ArchiveHandleType archive,
                             const std::filesystem::path& destination);
  void CloseArchive(unrar::ArchiveHandle& archive);
  void RethrowCallbackFailure();
  void DoError(const std::string& message, std::int32_t code);
  void DoStatus(const std::string& text, TUnRarStatus status);

  std::unique_ptr<char[]> CommentBuffer;     // only while an open is in progress
  std::int32_t Operation = unrar::RAR_SKIP;  // until SetMode
  bool LibraryLoaded = false;
  unrar::RAROpenArchiveData OpenData{};
  unrar::RARHeaderDataEx HeaderData{};

  // An exception a hook threw inside the library's callback. It must not unwind through the
  // library, so the callback ends the library's operation and the run rethrows it afterwards.
  std::exception_ptr callbackFailure_;

  bool runFailed_ = false;  // an entry of the current run could not be unpacked
  bool stopRequested_ = false;
  bool unpacked_ = false;
  std::vector<os::StagingFolder::PlacedFile> placedFiles_;
  // The entry being unpacked is hashed here; its digest is kept under its name, in UTF-8 with
  // "/" between folders, once the library has unpacked it whole. One hasher serves every entry
  // of a run (its Finish starts it afresh): setting one up costs more than hashing a small
  // entry.
  std::optional<os::Sha256Hasher> entryHasher_;
  bool hashingEntry_ = false;
  std::map<std::string, util::Sha256Digest> entryDigests_;
};
