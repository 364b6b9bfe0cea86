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

TestDoubleScript Script;
char HandleTarget;  // the address handed out as the archive handle
UNRARCALLBACK Callback = nullptr;
LPARAM CallbackUserData = 0;
int HeaderReads = 0;
int ProcessCalls = 0;

void Log(const char* call) {
  if (Script.log[0] != '\0')
    std::strncat(Script.log, " ", sizeof Script.log - 1 - std::strlen(Script.log));
  std::strncat(Script.log, call, sizeof Script.log - 1 - std::strlen(Script.log));
}

[[maybe_unused]] bool AllZero(const void* data, std::size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

TEST_DOUBLE_EXPORT TestDoubleScript* TestDoubleScriptInstance() { return &Script; }

#ifndef TEST_DOUBLE_OMIT_RAROpenArchive
TEST_DOUBLE_EXPORT ArchiveHandleType UNRAR_CALL RAROpenArchive(RAROpenArchiveData* data) {
  Log("open");
  std::strncpy(Script.arcName, data->ArcName ? data->ArcName : "", sizeof Script.arcName - 1);
  Script.openMode = data->OpenMode;
  Script.cmtBufSize = data->CmtBufSize;
  Script.cmtBufGiven = data->CmtBuf != nullptr;
  HeaderReads = 0;
  ProcessCalls = 0;
  Callback = nullptr;
  if (Script.openFails) {
    data->OpenResult = Script.openResult;
    return nullptr;
  }
  data->OpenResult = 0;
  data->CmtState = Script.commentState;
  if (Script.commentState == 1 && data->CmtBuf) {
    std::strncpy(data->CmtBuf, Script.comment, data->CmtBufSize);
    data->CmtSize = static_cast<unsigned int>(std::strlen(Script.comment) + 1);
  }
  return &HandleTarget;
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
  Log(handle == &HandleTarget ? "close" : "close-bad-handle");
  return Script.closeResult;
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
  Log(handle == &HandleTarget ? "header" : "header-bad-handle");
  if (HeaderReads == 0 && !AllZero(header, sizeof *header)) Script.headerRecordDirty = 1;
  const int read = HeaderReads++;
  if (read < Script.headerResultCount) return Script.headerResults[read];
  return ERAR_END_ARCHIVE;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARProcessFile
TEST_DOUBLE_EXPORT int UNRAR_CALL RARProcessFile(ArchiveHandleType handle, int operation,
                                                 char* destPath, char* destName) {
  Log(handle == &HandleTarget ? "process" : "process-bad-handle");
  const int call = ProcessCalls++;
  if (Script.operationCount < 8) Script.operations[Script.operationCount++] = operation;
  std::strncpy(Script.destPath, destPath ? destPath : "", sizeof Script.destPath - 1);
  Script.destNameNull = destName == nullptr;
  for (int i = 0; i < Script.callbackCount; ++i) {
    TestDoubleCallback& c = Script.callbacks[i];
    if (c.duringProcessCall == call + 1 && Callback) {
      Log("callback");
      c.answer = Callback(c.msg, CallbackUserData, reinterpret_cast<LPARAM>(c.buffer), c.p2);
    }
  }
  if (call < Script.processResultCount) return Script.processResults[call];
  return 0;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARSetCallback
TEST_DOUBLE_EXPORT void UNRAR_CALL RARSetCallback(ArchiveHandleType handle, UNRARCALLBACK fn,
                                                  LPARAM userData) {
  Log(handle == &HandleTarget ? "setcallback" : "setcallback-bad-handle");
  Callback = fn;
  CallbackUserData = userData;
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
  ++Script.versionCalls;
  return Script.version;
}
#endif

#ifndef TEST_DOUBLE_OMIT_RARProcessFileW
TEST_DOUBLE_EXPORT int UNRAR_CALL RARProcessFileW(ArchiveHandleType handle, int operation, wchar_t*,
                                                  wchar_t*) {
  Log(handle == &HandleTarget ? "processw" : "processw-bad-handle");
  const int call = ProcessCalls++;
  if (Script.operationCount < 8) Script.operations[Script.operationCount++] = operation;
  if (call < Script.processResultCount) return Script.processResults[call];
  return 0;
}
#endif
