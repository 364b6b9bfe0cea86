// <windows.h> for the Windows platform files, without the macros that would rename the
// program's own functions of the same names (os::DeleteFile, os::ReplaceFile,
// ui::Driver::CreateWindow ...) to their ...W forms.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CreateWindow
#undef DeleteFile
#undef DrawText
#undef GetMessage
#undef ReplaceFile
#undef SendMessage
