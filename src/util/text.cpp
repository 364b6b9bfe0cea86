#include "util/text.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "util/decimal_separator.h"
#include "util/hex.h"

namespace util {

namespace {

bool IsDivider(char c, std::string_view dividers) {
  return dividers.find(c) != std::string_view::npos;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Up to sixteen significant hex digits, taken as the 64 bits of the value.
std::optional<std::uint64_t> ParseHexDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  int significant = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    if (value != 0 || digit != 0) {
      if (++significant > 16) return std::nullopt;
    }
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  return value;
}

// The magnitude of a decimal text, refused when it exceeds `limit`.
std::optional<std::uint64_t> ParseDecimalDigits(std::string_view digits, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The 64-bit two's-complement bits of the whole text, or nothing when it is not an integer.
std::optional<std::uint64_t> ParseInt64Bits(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  std::optional<std::uint64_t> magnitude;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    magnitude = ParseHexDigits(text.substr(2));
  } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    magnitude = ParseHexDigits(text.substr(1));
  } else {
    constexpr auto kMaxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    magnitude = ParseDecimalDigits(text, negative ? kMaxPositive + 1 : kMaxPositive);
  }
  if (!magnitude) return std::nullopt;
  // Unsigned negation is the two's-complement negation, and it wraps instead of overflowing.
  return negative ? std::uint64_t{0} - *magnitude : *magnitude;
}

// `hundredths` written as an integer part, the decimal sign and exactly two decimals.
std::string WithTwoDecimals(std::int64_t hundredths, std::string_view separator) {
  const std::int64_t fraction = hundredths % 100;
  std::string text = std::to_string(hundredths / 100);
  text += separator;
  if (fraction < 10) text += '0';
  return text + std::to_string(fraction);
}

}  // namespace

void SplitField(std::string_view source, std::string_view dividers, std::string_view& field,
                std::string_view& rest) {
  std::string_view newField, newRest;
  if (source.size() < kSplitSourceLimit) {
    // A single divider (the update list's comma) is compared directly rather than looked up in
    // the set for every byte of a long list.
    const auto isDivider = [&](char c) {
      return dividers.size() == 1 ? c == dividers.front() : IsDivider(c, dividers);
    };
    std::size_t start = 0;
    while (start < source.size() && isDivider(source[start])) ++start;
    std::size_t end = start;
    while (end < source.size() && !isDivider(source[end])) ++end;
    if (start < source.size()) {
      newField = source.substr(start, end - start);
      if (end < source.size()) newRest = source.substr(end + 1);
    }
  }
  field = newField;
  rest = newRest;
}

void SplitField(std::string_view source, std::string_view dividers, std::string& field,
                std::string& rest) {
  // The source may be a view of `field` or `rest` (the rest is commonly passed back in), so
  // the outputs are made apart and assigned only at the end.
  std::string newField, newRest;
  try {
    std::string_view fieldView, restView;
    SplitField(source, dividers, fieldView, restView);
    newField.assign(fieldView);
    newRest.assign(restView);
  } catch (...) {
    // Only allocation can fail here; the caller then sees an empty line.
    newField.clear();
    newRest.clear();
  }
  field = std::move(newField);
  rest = std::move(newRest);
}

std::int32_t StrToIntOr(std::string_view text, std::int32_t defaultValue) {
  if (text.empty()) return defaultValue;
  const char first = text.front();
  if (!IsDecimalDigit(first) && first != '+' && first != '-') return defaultValue;

  const std::optional<std::uint64_t> bits = ParseInt64Bits(text);
  if (!bits) return defaultValue;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
}

std::string ByteSizeToStr(std::int32_t count) { return ByteSizeToStr(count, DecimalSeparator()); }

std::string ByteSizeToStr(std::int32_t count, std::string_view decimalSeparator) {
  // Rounding is done on the exact decimal quotient, in integers, so that halves such as
  // 1125 / 1000 = 1.125 go up as the decimal value says, not as its binary image would.
  const std::int64_t n = count;
  if (n >= 1000000) return WithTwoDecimals((n * 100 + 500000) / 1000000, decimalSeparator) + " Mb";
  if (n >= 1000) return WithTwoDecimals((n * 100 + 500) / 1000, decimalSeparator) + " Kb";
  return std::to_string(n) + " bytes";
}

}  // namespace util
