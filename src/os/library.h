// A move-only owner of a shared library loaded at run time.
#pragma once

#include <filesystem>
#include <string>

namespace os {

class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  ~LoadedLibrary();
  LoadedLibrary(LoadedLibrary&& other) noexcept;
  LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Loads the library at a full path (GBK). An empty owner when it cannot be loaded.
  static LoadedLibrary LoadFromPath(const std::string& path);
  // The same for a path as the system names it, whatever letters it holds.
  static LoadedLibrary LoadFromNativePath(const std::filesystem::path& path);
  // Loads a library by bare file name from the system's library folders only: never from the
  // working directory or PATH. An empty owner when it cannot be loaded.
  static LoadedLibrary LoadFromSystem(const std::string& fileName);

  // The address of an export, or nullptr.
  void* Symbol(const char* name) const;

  explicit operator bool() const { return handle_ != nullptr; }
  void Reset();  // unloads now

 private:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace os
