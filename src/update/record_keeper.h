// The record of verified files as a run holds it: the record, whether it changed since it was
// read, and where it is written out.
#pragma once

#include <string>
#include <utility>

#include "app/verified_record.h"

namespace update {

class RecordKeeper {
 public:
  // `path` and `folder` (the folder that must be there for it to be written) are GBK.
  RecordKeeper(std::string path, std::string folder)
      : path_(std::move(path)), folder_(std::move(folder)) {}

  app::VerifiedRecord& Record() { return record_; }
  const app::VerifiedRecord& Record() const { return record_; }
  // The record read from its file; unchanged until noted.
  void Load();
  void Changed() { changed_ = true; }
  // Writes the record out when it changed and its folder is there. Without a record the next
  // start reads the files again; nothing else depends on it, so a failure is ignored.
  void Save();

 private:
  std::string path_;
  std::string folder_;
  app::VerifiedRecord record_;
  bool changed_ = false;
};

}  // namespace update
