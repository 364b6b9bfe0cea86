// Reads the updater's list as a screen reader does, from another program: the accessible name
// of every line of the list box in the updater's window, one line each, in UTF-8.
// Usage: read_list_names.exe OUTPUT   (exit status 1 when no window or no accessible list is
//   found; OUTPUT appears only once complete, as a program started on a Wine desktop of its own
//   is not waited for)
#include <windows.h>

#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowW(L"UpdaterFormWindow", nullptr);
  HWND list = window != nullptr ? FindWindowExW(window, nullptr, L"LISTBOX", nullptr) : nullptr;
  if (list == nullptr) return 1;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IAccessible* object = nullptr;
  long count = 0;
  if (FAILED(AccessibleObjectFromWindow(list, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr || FAILED(object->get_accChildCount(&count))) {
    return 1;
  }
  const std::wstring part = std::wstring(argv[1]) + L".part";
  FILE* out = _wfopen(part.c_str(), L"wb");
  if (out == nullptr) return 1;
  for (long id = 1; id <= count; ++id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    BSTR name = nullptr;
    if (object->get_accName(child, &name) == S_OK && name != nullptr) {
      std::fprintf(out, "%s\n", Utf8(name, static_cast<int>(SysStringLen(name))).c_str());
      SysFreeString(name);
    } else {
      std::fprintf(out, "<no name>\n");
    }
  }
  std::fclose(out);
  MoveFileExW(part.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING);
  object->Release();
  CoUninitialize();
  return 0;
}
