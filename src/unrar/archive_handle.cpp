#include "unrar/archive_handle.h"

#include "unrar/unrar_binding.h"

namespace unrar {

int ArchiveHandle::Close() {
  const ArchiveHandleType handle = std::exchange(handle_, nullptr);
  if (handle == nullptr || RARCloseArchive == nullptr) return ERAR_SUCCESS;
  return RARCloseArchive(handle);
}

}  // namespace unrar
