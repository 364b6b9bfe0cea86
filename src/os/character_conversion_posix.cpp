#include <locale.h>

#include <clocale>

#include "os/character_conversion.h"

namespace os {

void UseUtf8CharacterConversion() {
  // Named outright, never "", so that no environment variable has a say.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

namespace {

locale_t Utf8CharacterLocale() {
  static const locale_t utf8 = [] {
    locale_t found = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!found) found = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return found;
  }();
  return utf8;
}

}  // namespace

Utf8CharacterConversionScope::Utf8CharacterConversionScope() {
  if (const locale_t utf8 = Utf8CharacterLocale()) previous_ = uselocale(utf8);
}

Utf8CharacterConversionScope::~Utf8CharacterConversionScope() {
  if (previous_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace os
