// The C library's character conversion (its LC_CTYPE), which libraries that take or write
// narrow file names use to turn them into characters.
#pragma once

namespace os {

// Makes the C library convert characters as UTF-8 (LC_CTYPE only), whatever the environment
// says, so libraries that write non-ASCII file names can do so. Nothing on Windows.
void UseUtf8CharacterConversion();

// Makes the C library convert characters as UTF-8 on this thread while the object lives, so
// a library's file names come out right even when something else (a window toolkit reading the
// environment) has since changed the program's locale. Nothing on Windows.
class Utf8CharacterConversionScope {
 public:
  Utf8CharacterConversionScope();
  ~Utf8CharacterConversionScope();
  Utf8CharacterConversionScope(const Utf8CharacterConversionScope&) = delete;
  Utf8CharacterConversionScope& operator=(const Utf8CharacterConversionScope&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale before, when one was replaced
};

}  // namespace os
