// What the entry engine tells the window while it works on an entry, and what it asks of it:
// the status label's stage, a failure's words for its hint, the current file's gauge while a
// file is read, the start of a request (the speed is measured from there), and the pumping that
// keeps the window answering, which is also where a close of the window is seen.
#pragma once

#include <cstdint>
#include <string>

class TUnRarArchive;

namespace update {

enum class EntryStage { Downloading, Checking, Unpacking };

class EntryObserver {
 public:
  virtual ~EntryObserver() = default;
  virtual void Stage(EntryStage stage) = 0;
  // Why a file could not be put in place, for the status label's hint.
  virtual void Hint(const std::string& text) = 0;
  // A file of `size` bytes is read (to check it); then the bytes read so far, after each block.
  virtual void ReadBegins(std::uint64_t size) = 0;
  virtual void ReadProgress(std::uint64_t done) = 0;
  // A file is assembled from chunks: until AssemblyEnds, the current file's gauge follows the
  // new file's bytes (ReadBegins with its size, then ReadProgress), not the requests' own work.
  virtual void AssemblyBegins(std::uint64_t size) { ReadBegins(size); }
  virtual void AssemblyEnds() {}
  // A request is about to be sent.
  virtual void TransferStarted() = 0;
  // Lets the window answer. A failing handler never stops the work.
  virtual void Answer() = 0;
  // Whether the window was closed: the entry stops, and nothing of the run may touch the list's
  // entries again.
  virtual bool Closed() const = 0;

  // The extractor is about to run: the window shows its new status first. While it runs, a
  // close of the window waits for it to return.
  virtual void UnpackBegins() = 0;
  // While the extractor works, at most every kUnpackPaintPeriodMs: the window answers; true
  // when a close came meanwhile, which stops the unpack.
  virtual bool UnpackAnswer() = 0;
  // The extractor has returned; true when a close came during the unpack.
  virtual bool UnpackEnds() = 0;
  // The close that came during the unpack, run now that the extractor has returned.
  virtual void CloseAfterUnpack() = 0;
};

}  // namespace update
