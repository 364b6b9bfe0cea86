#include "os/character_conversion.h"

namespace os {

void UseUtf8CharacterConversion() {
  // Nothing to do: Windows calls take UTF-16 names, converted from GBK at each call.
}

Utf8CharacterConversionScope::Utf8CharacterConversionScope() = default;
Utf8CharacterConversionScope::~Utf8CharacterConversionScope() = default;

}  // namespace os
