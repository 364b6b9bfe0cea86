// <windows.h> for the Windows platform files, without the macros that would rename the
// program's own functions of the same names (os::DeleteFile, ui::Driver::CreateWindow ...) to their
// ...W forms, and without the character set macros that would hide the widget model's constants of
// the same names and values.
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
#undef SendMessage

#undef ANSI_CHARSET
#undef DEFAULT_CHARSET
#undef GB2312_CHARSET
