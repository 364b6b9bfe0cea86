// The unrar library's exports the program knows, in the order they are resolved: the one list
// the binding, its tests and the test build (which reads the names from this file) all use.
// X(name) is applied to each; the type of each entry point is name##Fn (unrar_api.h).
#pragma once

// clang-format off
#define UNRAR_EXPORTS(X)   \
  X(RAROpenArchive)        \
  X(RAROpenArchiveEx)      \
  X(RARCloseArchive)       \
  X(RARReadHeader)         \
  X(RARReadHeaderEx)       \
  X(RARProcessFile)        \
  X(RARSetCallback)        \
  X(RARSetChangeVolProc)   \
  X(RARSetProcessDataProc) \
  X(RARSetPassword)        \
  X(RARGetDllVersion)      \
  X(RARProcessFileW)
// clang-format on
