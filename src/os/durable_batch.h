// Putting files in place durably without a wait for the disk per file: complete files wait in a
// batch, and the batch writes all of them out to the disk together, then moves each over its old
// file, then writes out the folders those moves changed. A file still takes its old one's place
// only once its bytes are on the disk, so a crash or a power cut leaves the old file or the new
// one, never a cut one; and what waits in a batch is all a crash can lose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "os/files.h"

namespace os {

// A batch is finished once it holds this many bytes: what a disk writes in a fraction of a
// second, and what a crash may make the next start fetch again. Beyond it, waiting for more
// saves nothing: one write-out of many megabytes costs about what several smaller ones cost.
inline constexpr std::uint64_t kDurableBatchBytes = 32ull * 1024 * 1024;
// ... or once its first file has waited this long, so that a line's mark never lags its
// transfer by more, and a slow stream of small files still reaches its place every second.
inline constexpr std::uint32_t kDurableBatchMs = 1000;
// Writes the content of every file named (each complete and closed, as a library left it) out to
// the disk itself, at one go for each file system on POSIX. False, with `error` set, when that
// could not be made sure of for any one of them. `onStep`, when given, is called between the
// files (Windows) or folders (POSIX) written out, so that a caller can keep its window
// answering through the thousands of files of an archive; false from it ends the work, with
// `error` set to operation_canceled.
bool WriteOutContents(const std::vector<std::filesystem::path>& files, std::error_code& error,
                      const std::function<bool()>& onStep = nullptr);
// A file handed to a batch, as it waits: closed on POSIX, so that a batch holds no descriptor
// (the batch writes out the whole file system); kept open on Windows, where it is flushed
// through its own handle. Throws FileError when closing it reports a failed write.
void HoldForWriteOut(OutputFile& file);
// Writes out and closes the files of a batch (a null one is skipped), each beside its target;
// `failures[i]` says why file i could not be made sure of on the disk. On POSIX a failure to
// write out fails every file of the batch: which one the disk failed is not known.
void WriteOutAndClose(const std::vector<OutputFile*>& files,
                      const std::vector<std::filesystem::path>& targets,
                      std::vector<std::string>& failures);
// Writes out the entries of each folder named, so that the files moved in and out of it stay
// where they were moved after a power cut. As far as the system allows: a folder that cannot
// be written out costs only that, after a power cut, its old files may be back (whole).
// `onStep` is called after each folder; what it answers does not stop this.
void WriteOutFolders(const std::vector<std::filesystem::path>& folders,
                     const std::function<bool()>& onStep = nullptr);

// Complete files waiting to be moved into place, each with the move that places it and what
// follows once it is placed. Finish is called whenever the batch is Due, and before anything
// that depends on a file being in place; until then no file of the batch has moved.
struct BatchLimits {
  std::uint64_t bytes = kDurableBatchBytes;
  std::uint32_t milliseconds = kDurableBatchMs;
};

class DurableBatch {
 public:
  // `clock`: milliseconds, as os::TickCount counts them (it by default).
  explicit DurableBatch(BatchLimits limits = BatchLimits(),
                        std::function<std::uint32_t()> clock = nullptr);
  // What still waits is given up unmoved; its `finished` is not called.
  ~DurableBatch();
  DurableBatch(const DurableBatch&) = delete;
  DurableBatch& operator=(const DurableBatch&) = delete;

  struct File {
    // The complete file, still open, its writing out begun (OutputFile::StartWriteOut): the
    // batch holds it (HoldForWriteOut), writes it out and closes it. It belongs to what `place`
    // keeps alive.
    OutputFile* written = nullptr;
    std::uint64_t bytes = 0;
    // The file it replaces, as the system's calls take it: the move changes its folder.
    std::filesystem::path target;
    // Moves it over its place; throws (a FileError) when it cannot, its place then as it was.
    std::function<void()> place;
    // Called once the move is made and written out (`failure` empty), or when the file could
    // not be written out or moved (`failure` says why).
    std::function<void(const std::string& failure)> finished;
  };
  // One file for each target: a second one for a target the batch holds would take the first
  // one's receive name (replacement.h), so the batch is finished before (see Holds).
  void Add(File file);
  // Whether a file for `target`, spelt as it was added, waits in the batch.
  bool Holds(const std::filesystem::path& target) const;

  // What the caller's thread does while the batch waits for the disk (a window's pump): the
  // write-outs then run on a thread of their own (run_aside.h), since one of them may take
  // seconds on a busy disk and cannot be cut into steps. Without it, the caller waits.
  void AnswerWhileWaiting(std::function<void()> answer) { answer_ = std::move(answer); }

  bool Empty() const { return files_.empty(); }
  // Whether the files waiting reached the bytes bound, or the first of them the time bound.
  bool Due() const;
  // Writes every file out and closes it, moves each into place in the order they came, writes
  // out the folders, then calls each `finished` in that order. Nothing throws out of it: a file
  // that could not be written out or moved is reported to its own `finished`.
  void Finish();

 private:
  BatchLimits limits_;
  std::function<std::uint32_t()> clock_;
  std::function<void()> answer_;
  std::vector<File> files_;
  std::vector<std::string> failures_;  // of each file as it was held
  std::uint64_t bytes_ = 0;
  std::uint32_t firstAdded_ = 0;
};

}  // namespace os
