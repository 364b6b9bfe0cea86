// Writing the update list and its copy on the server as one step. Each is written whole beside
// its place first, then moved over it; the move of the list is the step's commit. A kill before
// it leaves the old list and the old copy; a kill after it leaves the new copy beside its
// place, and the kit's next command that writes the list moves it into place first.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "os/file_lock.h"

namespace kit {

// One command at a time writes a list: two at once would each write the list they read, and
// the lines of one would be lost. The lock is a file beside the list, removed when the command
// ends.
class ListWriteLock {
 public:
  // Throws std::runtime_error when another command holds it, or it cannot be made.
  explicit ListWriteLock(const std::filesystem::path& list);
  ~ListWriteLock();
  ListWriteLock(const ListWriteLock&) = delete;
  ListWriteLock& operator=(const ListWriteLock&) = delete;

 private:
  std::filesystem::path path_;
  os::FileLock lock_;
};

// Where a step of CommitList keeps a file before it moves it into place.
std::filesystem::path PendingName(const std::filesystem::path& file);

// Finishes a step a kill interrupted, or takes it back: a pending copy for the server goes in
// place when the list (committed) holds its very bytes, and is removed otherwise; a pending
// list is removed. Call it before the list is read. True when it put the copy in place.
// Throws std::runtime_error.
bool FinishInterruptedCommit(const std::filesystem::path& list,
                             const std::optional<std::filesystem::path>& serverCopy);

// Writes `text` to `list` and, when given, to `serverCopy` (its folders made when missing), as
// described above. Throws std::runtime_error; the old state stays when it throws before the
// list was moved.
void CommitList(const std::filesystem::path& list, std::string_view text,
                const std::optional<std::filesystem::path>& serverCopy);

}  // namespace kit
