#include "kit/list_commit.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "kit/list_file.h"
#include "kit/name_rules.h"
#include "os/files.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Written whole and to the disk itself before anything is moved, so that what a move puts in
// place is complete also after a power cut.
void WriteDurably(const fs::path& file, std::string_view bytes) {
  std::error_code error;
  fs::remove(file, error);
  try {
    os::OutputFile out = os::OutputFile::CreateNew(file);
    if (!out.IsOpen()) throw std::runtime_error("cannot create " + PathToUtf8(file));
    out.Write(bytes.data(), bytes.size());
    out.CloseDurably();
  } catch (const os::FileError& e) {
    throw std::runtime_error("cannot write " + PathToUtf8(file) + ": " + e.what());
  }
}

void MoveOver(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error)
    throw std::runtime_error("cannot move " + PathToUtf8(from) + " to " + PathToUtf8(to) + ": " +
                             error.message());
}

bool Exists(const fs::path& file) {
  std::error_code error;
  return fs::exists(fs::symlink_status(file, error));
}

}  // namespace

ListWriteLock::ListWriteLock(const fs::path& list) : path_(list) {
  path_ += ".kit-lock~";
  if (list.has_parent_path()) fs::create_directories(list.parent_path());
  {
    // Made when missing; one already there (left by a kill) is taken as it is.
    try {
      os::OutputFile::CreateNew(path_);
    } catch (const os::FileError& e) {
      throw std::runtime_error("cannot make " + PathToUtf8(path_) + ": " + e.what());
    }
  }
  lock_ = os::FileLock::TryTakeNative(path_);
  if (lock_.state() == os::FileLock::State::Busy) {
    throw std::runtime_error("another updater-kit command is writing " + PathToUtf8(list) +
                             "; run this one when it has ended");
  }
  if (lock_.state() != os::FileLock::State::Held)
    throw std::runtime_error("cannot lock " + PathToUtf8(path_));
}

ListWriteLock::~ListWriteLock() {
  // Removed while still held, so that no other command takes a lock on a file about to go.
  std::error_code ignored;
  fs::remove(path_, ignored);
}

fs::path PendingName(const fs::path& file) {
  fs::path pending = file;
  pending += ".kit-new~";
  return pending;
}

bool FinishInterruptedCommit(const fs::path& list, const std::optional<fs::path>& serverCopy) {
  const fs::path pendingList = PendingName(list);
  const bool listPending = Exists(pendingList);
  std::error_code error;
  bool finished = false;
  if (serverCopy && Exists(PendingName(*serverCopy))) {
    const fs::path pendingCopy = PendingName(*serverCopy);
    // The list's move is the commit: while the pending list is there, it was not made.
    const bool committed =
        !listPending && Exists(list) && ReadListFile(list) == ReadListFile(pendingCopy);
    if (committed) {
      MoveOver(pendingCopy, *serverCopy);
      finished = true;
    } else {
      fs::remove(pendingCopy, error);
    }
  }
  if (listPending) fs::remove(pendingList, error);
  return finished;
}

void CommitList(const fs::path& list, std::string_view text,
                const std::optional<fs::path>& serverCopy) {
  if (list.has_parent_path()) fs::create_directories(list.parent_path());
  if (serverCopy) {
    fs::create_directories(serverCopy->parent_path());
    WriteDurably(PendingName(*serverCopy), text);
  }
  WriteDurably(PendingName(list), text);
  MoveOver(PendingName(list), list);
  if (serverCopy) MoveOver(PendingName(*serverCopy), *serverCopy);
}

}  // namespace kit
