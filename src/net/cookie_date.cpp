#include "net/cookie_date.h"

#include <string>
#include <vector>

#include "util/ascii.h"

namespace net {
namespace {

bool IsDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads minDigits..maxDigits digits at `pos`; the digits may be followed only by a non-digit.
bool ReadNumber(std::string_view token, std::size_t& pos, int minDigits, int maxDigits,
                int& value) {
  int digits = 0;
  value = 0;
  while (pos < token.size() && IsDigit(token[pos]) && digits < maxDigits) {
    value = value * 10 + (token[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits < minDigits) return false;
  return pos >= token.size() || !IsDigit(token[pos]);
}

// A token that starts with minDigits..maxDigits digits not followed by another digit.
bool LeadingNumber(std::string_view token, int minDigits, int maxDigits, int& value) {
  std::size_t pos = 0;
  return ReadNumber(token, pos, minDigits, maxDigits, value);
}

bool ReadTime(std::string_view token, int& hour, int& minute, int& second) {
  std::size_t pos = 0;
  if (!ReadNumber(token, pos, 1, 2, hour) || pos >= token.size() || token[pos++] != ':') {
    return false;
  }
  if (!ReadNumber(token, pos, 1, 2, minute) || pos >= token.size() || token[pos++] != ':') {
    return false;
  }
  return ReadNumber(token, pos, 1, 2, second);
}

int ReadMonth(std::string_view token) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return 0;
  const std::string prefix = util::AsciiLowered(token.substr(0, 3));
  for (int m = 0; m < 12; ++m) {
    if (prefix == kMonths[m]) return m + 1;
  }
  return 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseCookieDate(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsDelimiter(static_cast<unsigned char>(text[pos]))) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !IsDelimiter(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos > start) tokens.push_back(text.substr(start, pos - start));
  }

  bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  for (std::string_view token : tokens) {
    int value = 0;
    if (!foundTime && ReadTime(token, hour, minute, second)) {
      foundTime = true;
    } else if (!foundDay && LeadingNumber(token, 1, 2, value)) {
      foundDay = true;
      day = value;
    } else if (!foundMonth && (value = ReadMonth(token)) != 0) {
      foundMonth = true;
      month = value;
    } else if (!foundYear && LeadingNumber(token, 2, 4, value)) {
      foundYear = true;
      year = value;
    }
  }
  if (!foundTime || !foundDay || !foundMonth || !foundYear) return std::nullopt;
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (year < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second;
}

}  // namespace net
