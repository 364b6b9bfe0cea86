#include "unrar/archive_walk.h"

#include <string>

#include "os/path_forms.h"
#include "unrar/unrar_binding.h"

namespace unrar {

ArchiveHandleType OpenArchiveFile(const std::filesystem::path& archive, RAROpenArchiveData& data) {
  bool direct = true;
  std::string arcName = os::LibraryNarrowPath(archive, false, direct);
  if (direct || !RAROpenArchiveEx) {
    data.ArcName = arcName.data();
    const ArchiveHandleType handle = RAROpenArchive(&data);
    data.ArcName = nullptr;
    return handle;
  }
  std::wstring wideName = archive.wstring();
  RAROpenArchiveDataEx wideData{};
  wideData.ArcName = arcName.data();
  wideData.ArcNameW = wideName.data();
  wideData.OpenMode = data.OpenMode;
  wideData.CmtBuf = data.CmtBuf;
  wideData.CmtBufSize = data.CmtBufSize;
  const ArchiveHandleType handle = RAROpenArchiveEx(&wideData);
  data.OpenResult = wideData.OpenResult;
  data.CmtSize = wideData.CmtSize;
  data.CmtState = wideData.CmtState;
  return handle;
}

int WalkEntries(ArchiveHandleType archive, RARHeaderDataEx& header,
                const std::function<void(RARHeaderDataEx&)>& prepare,
                const std::function<bool(RARHeaderDataEx&)>& entry) {
  while (true) {
    if (prepare) prepare(header);
    const int read = RARReadHeaderEx(archive, &header);
    if (read != ERAR_SUCCESS) return read;
    if (!entry(header)) return ERAR_SUCCESS;
  }
}

}  // namespace unrar
