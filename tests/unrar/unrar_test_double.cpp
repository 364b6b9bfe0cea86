// A scripted stand-in for the unrar library: the same exports as the real one, answering as the
// test's script says and recording how it was called. Built with one export left out when
// TEST_DOUBLE_OMIT_<export> is defined.
#include <cstring>

#include "test_double_script.h"
#include "unrar/unrar_api.h"

#if defined(_WIN32)
#define TEST_DOUBLE_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace unrar;

namespace {

TestDoubleScript script;
char handleTarget;  // the address handed out as the archive handle
UNRARCALLBACK callback = nullptr;
LPARAM callbackUserData = 0;
int headerReads = 0;
int processCalls = 0;

void Log(const char* call) {
  if (script.log[0] != '\0')
    std::strncat(script.log, " ", sizeof script.log - 1 - std::strlen(script.log));
  std::strncat(script.log, call, sizeof script.log - 1 - std::strlen(script.log));
}

[[maybe_unused]] bool AllZero(const void* data, std::size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

TEST_DOUBLE_EXPORT TestDoubleScript* TestDoubleScriptInstance() { return &script; }

#ifndef TEST_DOUBLE_OMIT_RAROpenArchive
TEST_DOUBLE_EXPORT ArchiveHandleType UNRAR_CALL RAROpenArchive(RAROpenArchiveData* data) {
  Log("open");
  std::strncpy(script.arcName, data->ArcName ? data->ArcName : "", sizeof script.arcName - 1);
  script.openMode = data->OpenMode;
  script.cmtBufSize = data->CmtBufSize;
  script.cmtBufGiven = data->CmtBuf != nullptr;
  headerReads = 0;
  processCalls = 0;
  callback = nullptr;
  if (script.openFails) {
    data->OpenResult = script.openResult;
    return nullptr;
  }
  data->OpenResult = 0;
  data->CmtState = script.commentState;
  if (script.commentState == 1 && data->CmtBuf) {
    std::strncpy(data->CmtBuf, script.comment, data->CmtBufSize);
    data->CmtSize = static_cast<unsigned int>(std::strlen(script.comment) + 1);
  }
  return &handleTarget;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RAROpenArchiveEx
TEST_DOUBLE_EXPORT ArchiveHandleType UNRAR_CALL RAROpenArchiveEx(void*) {
  Log("openex");
  return nullptr;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARCloseArchive
TEST_DOUBLE_EXPORT int UNRAR_CALL RARCloseArchive(ArchiveHandleType handle) {
  Log(handle == &handleTarget ? "close" : "close-bad-handle");
  return script.closeResult;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARReadHeader
TEST_DOUBLE_EXPORT int UNRAR_CALL RARReadHeader(ArchiveHandleType, void*) {
  Log("readheader");
  return ERAR_END_ARCHIVE;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARReadHeaderEx
TEST_DOUBLE_EXPORT int UNRAR_CALL RARReadHeaderEx(ArchiveHandleType handle,
                                                  RARHeaderDataEx* header) {
  Log(handle == &handleTarget ? "header" : "header-bad-handle");
  if (headerReads == 0 && !AllZero(header, sizeof *header)) script.headerRecordDirty = 1;
  const int read = headerReads++;
  if (read < script.headerResultCount) return script.headerResults[read];
  return ERAR_END_ARCHIVE;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARProcessFile
TEST_DOUBLE_EXPORT int UNRAR_CALL RARProcessFile(ArchiveHandleType handle, int operation,
                                                 char* destPath, char* destName) {
  Log(handle == &handleTarget ? "process" : "process-bad-handle");
  const int call = processCalls++;
  if (script.operationCount < 8) script.operations[script.operationCount++] = operation;
  std::strncpy(script.destPath, destPath ? destPath : "", sizeof script.destPath - 1);
  script.destNameNull = destName == nullptr;
  for (int i = 0; i < script.callbackCount; ++i) {
    TestDoubleCallback& c = script.callbacks[i];
    if (c.duringProcessCall == call + 1 && callback) {
      Log("callback");
      c.answer = callback(c.msg, callbackUserData, reinterpret_cast<LPARAM>(c.buffer), c.p2);
    }
  }
  if (call < script.processResultCount) return script.processResults[call];
  return 0;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARSetCallback
TEST_DOUBLE_EXPORT void UNRAR_CALL RARSetCallback(ArchiveHandleType handle, UNRARCALLBACK fn,
                                                  LPARAM userData) {
  Log(handle == &handleTarget ? "setcallback" : "setcallback-bad-handle");
  callback = fn;
  callbackUserData = userData;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARSetChangeVolProc
TEST_DOUBLE_EXPORT void UNRAR_CALL RARSetChangeVolProc(ArchiveHandleType, CHANGEVOLPROC) {
  Log("setchangevolproc");
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARSetProcessDataProc
TEST_DOUBLE_EXPORT void UNRAR_CALL RARSetProcessDataProc(ArchiveHandleType, PROCESSDATAPROC) {
  Log("setprocessdataproc");
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARSetPassword
TEST_DOUBLE_EXPORT void UNRAR_CALL RARSetPassword(ArchiveHandleType, char*) { Log("setpassword"); }
#endif

#ifndef TEST_DOUBLE_OMIT_RARGetDllVersion
TEST_DOUBLE_EXPORT int UNRAR_CALL RARGetDllVersion() {
  ++script.versionCalls;
  return script.version;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARProcessFileW
TEST_DOUBLE_EXPORT int UNRAR_CALL RARProcessFileW(ArchiveHandleType handle, int operation, wchar_t*,
                                                  wchar_t*) {
  Log(handle == &handleTarget ? "processw" : "processw-bad-handle");
  const int call = processCalls++;
  if (script.operationCount < 8) script.operations[script.operationCount++] = operation;
  if (call < script.processResultCount) return script.processResults[call];
  return 0;
}
#endif
