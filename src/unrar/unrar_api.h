// The published interface of the unrar library, as far as this program uses it: the records it
// exchanges, its codes and messages, and the types of its exported functions. The library is
// loaded at run time (unrar_binding.h), so nothing here is linked against it.
#pragma once

#include <cstddef>
#include <cstdint>

// 32-bit Windows builds of the library use the stdcall convention for every export and for the
// callback; everywhere else it is the platform's normal C convention.
#if defined(_WIN32) && !defined(_WIN64)
#define UNRAR_CALL __stdcall
#else
#define UNRAR_CALL
#endif

namespace unrar {

using LPARAM = std::intptr_t;  // pointer-sized user data and message arguments
using ArchiveHandleType = void*;

// Open modes.
inline constexpr unsigned RAR_OM_LIST = 0;
inline constexpr unsigned RAR_OM_EXTRACT = 1;

// Operations of RARProcessFile.
inline constexpr int RAR_SKIP = 0;
inline constexpr int RAR_TEST = 1;
inline constexpr int RAR_EXTRACT = 2;

// Result codes and comment states.
inline constexpr int ERAR_SUCCESS = 0;
inline constexpr int ERAR_END_ARCHIVE = 10;
inline constexpr int ERAR_NO_MEMORY = 11;
inline constexpr int ERAR_BAD_DATA = 12;
inline constexpr int ERAR_BAD_ARCHIVE = 13;
inline constexpr int ERAR_UNKNOWN_FORMAT = 14;
inline constexpr int ERAR_EOPEN = 15;
inline constexpr int ERAR_ECREATE = 16;
inline constexpr int ERAR_ECLOSE = 17;
inline constexpr int ERAR_EREAD = 18;
inline constexpr int ERAR_EWRITE = 19;
inline constexpr int ERAR_SMALL_BUF = 20;
inline constexpr int ERAR_MISSING_PASSWORD = 22;
inline constexpr int ERAR_BAD_PASSWORD = 24;

// RARHeaderDataEx::Flags: the entry goes on from the volume before or in the one after, or its
// data is encrypted.
inline constexpr unsigned RHDF_SPLITBEFORE = 0x01;
inline constexpr unsigned RHDF_SPLITAFTER = 0x02;
inline constexpr unsigned RHDF_ENCRYPTED = 0x04;

// RARHeaderLinkFields::RedirType: the kinds of link an entry may be.
inline constexpr unsigned FSREDIR_UNIXSYMLINK = 1;
inline constexpr unsigned FSREDIR_WINSYMLINK = 2;
inline constexpr unsigned FSREDIR_JUNCTION = 3;

// RAROpenArchiveData::CmtState after an open: no comment, or a comment read into the buffer;
// any other value is one of the ERAR_* failures above, met while reading the comment.
inline constexpr unsigned RAR_CMT_NONE = 0;
inline constexpr unsigned RAR_CMT_PRESENT = 1;

// Callback messages. The wide forms come first; the narrow ones follow when the wide answer did
// not settle the question.
inline constexpr unsigned UCM_CHANGEVOLUME = 0;
inline constexpr unsigned UCM_PROCESSDATA = 1;
inline constexpr unsigned UCM_NEEDPASSWORD = 2;
inline constexpr unsigned UCM_CHANGEVOLUMEW = 3;
inline constexpr unsigned UCM_NEEDPASSWORDW = 4;

// P2 of UCM_CHANGEVOLUME.
inline constexpr LPARAM RAR_VOL_ASK = 0;
inline constexpr LPARAM RAR_VOL_NOTIFY = 1;

#pragma pack(push, 1)

struct RAROpenArchiveData {
  char* ArcName;
  unsigned int OpenMode;
  unsigned int OpenResult;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
};

// The open record of the wide-character open: ArcNameW, when set, names the archive in any
// letters. Its reserved tail must be zero.
struct RAROpenArchiveDataEx {
  char* ArcName;
  wchar_t* ArcNameW;
  unsigned int OpenMode;
  unsigned int OpenResult;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
  unsigned int Flags;
  void* Callback;
  LPARAM UserData;
  unsigned int OpFlags;
  wchar_t* CmtBufW;
  unsigned int Reserved[25];
};

// Declared through CmtState only. Later versions of the library carved their new fields (and
// pointers they write through when not null) out of the reserved tail, so the record must start
// zeroed and must never be smaller than the largest size ever published: 10300 bytes on Win32.
struct RARHeaderDataEx {
  char ArcName[1024];
  wchar_t ArcNameW[1024];
  char FileName[1024];
  wchar_t FileNameW[1024];
  unsigned int Flags;
  unsigned int PackSize;
  unsigned int PackSizeHigh;
  unsigned int UnpSize;
  unsigned int UnpSizeHigh;
  unsigned int HostOS;
  unsigned int FileCRC;
  unsigned int FileTime;
  unsigned int UnpVer;
  unsigned int Method;
  unsigned int FileAttr;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
  unsigned int Reserved[1024];
};

// The fields that libraries of version 5 and later fill in right after CmtState, in what
// RARHeaderDataEx declares as its reserved tail. The library copies a link's target into the
// buffer RedirName names when one is given; older libraries leave it all zero.
struct RARHeaderLinkFields {
  unsigned int DictSize;
  unsigned int HashType;
  char Hash[32];
  unsigned int RedirType;
  wchar_t* RedirName;
  unsigned int RedirNameSize;
  unsigned int DirTarget;
};

#pragma pack(pop)

static_assert(sizeof(RARHeaderLinkFields) <= sizeof(RARHeaderDataEx::Reserved));

// The header record is at least as large as the library's own: on Win32 exactly its largest
// published size; on 64-bit Linux 14400 bytes, above the 14340 of the newest library this was
// checked against (6.2), which lays its fields out unpacked.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(RAROpenArchiveData) == 28);
static_assert(sizeof(RAROpenArchiveDataEx) == 152);
static_assert(sizeof(RARHeaderDataEx) == 10300);
#elif defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(RAROpenArchiveData) == 36);
static_assert(sizeof(RARHeaderDataEx) == 14400);
#endif

using UNRARCALLBACK = int(UNRAR_CALL*)(unsigned int msg, LPARAM userData, LPARAM p1, LPARAM p2);
using CHANGEVOLPROC = int(UNRAR_CALL*)(char* arcName, int mode);
using PROCESSDATAPROC = int(UNRAR_CALL*)(unsigned char* addr, int size);

// The types of the exported functions.
using RAROpenArchiveFn = ArchiveHandleType(UNRAR_CALL*)(RAROpenArchiveData* archiveData);
using RAROpenArchiveExFn = ArchiveHandleType(UNRAR_CALL*)(RAROpenArchiveDataEx* archiveDataEx);
using RARCloseArchiveFn = int(UNRAR_CALL*)(ArchiveHandleType handle);
using RARReadHeaderFn = int(UNRAR_CALL*)(ArchiveHandleType handle, void* headerData);
using RARReadHeaderExFn = int(UNRAR_CALL*)(ArchiveHandleType handle, RARHeaderDataEx* headerData);
using RARProcessFileFn = int(UNRAR_CALL*)(ArchiveHandleType handle, int operation, char* destPath,
                                          char* destName);
using RARProcessFileWFn = int(UNRAR_CALL*)(ArchiveHandleType handle, int operation,
                                           wchar_t* destPath, wchar_t* destName);
using RARSetCallbackFn = void(UNRAR_CALL*)(ArchiveHandleType handle, UNRARCALLBACK callback,
                                           LPARAM userData);
using RARSetChangeVolProcFn = void(UNRAR_CALL*)(ArchiveHandleType handle, CHANGEVOLPROC proc);
using RARSetProcessDataProcFn = void(UNRAR_CALL*)(ArchiveHandleType handle, PROCESSDATAPROC proc);
using RARSetPasswordFn = void(UNRAR_CALL*)(ArchiveHandleType handle, char* password);
using RARGetDllVersionFn = int(UNRAR_CALL*)();

}  // namespace unrar
