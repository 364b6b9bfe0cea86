#include "update/record_keeper.h"

#include "os/files.h"

namespace update {

void RecordKeeper::Load() { record_ = app::LoadRecord(path_); }

void RecordKeeper::Save() {
  if (!changed_ || !os::DirectoryExists(folder_)) return;
  try {
    app::SaveRecord(path_, record_);
  } catch (...) {
  }
}

}  // namespace update
