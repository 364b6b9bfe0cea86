#include <iconv.h>

#include <cerrno>
#include <cstddef>

#include "util/gbk.h"
#include "util/utf8.h"

namespace util {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// One iconv conversion descriptor, closed on destruction.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (IsOpen()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Back to the initial shift state, whatever the last use left.
  Converter& Reset() {
    if (IsOpen()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return *this;
  }

  // Converts from the start of `in`, appending to `out`, until the end or the first byte that
  // cannot be converted; `in` is left at that byte. Returns 0 at the end, else the errno that
  // iconv stopped with (EILSEQ for a bad or unconvertible sequence, EINVAL for a cut one).
  int Convert(std::string_view& in, std::string& out) {
    char buffer[4096];
    while (true) {
      char* inPtr = const_cast<char*>(in.data());
      std::size_t inLeft = in.size();
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      in.remove_prefix(in.size() - inLeft);
      if (error == E2BIG) continue;
      if (error != 0) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return error;
      }
      return 0;
    }
  }

 private:
  iconv_t cd_;
};

// glibc names the Windows code page "CP936"; other C libraries may only know "GBK".
const char* GbkName() {
  static const char* const name = [] {
    iconv_t probe = iconv_open("UTF-8", "CP936");
    if (probe == reinterpret_cast<iconv_t>(-1)) return "GBK";
    iconv_close(probe);
    return "CP936";
  }();
  return name;
}

// One converter per direction and thread, opened at its first use: opening one costs more than
// converting a line, and the window converts a caption for every block it receives.
Converter& ConverterToUtf8() {
  thread_local Converter converter("UTF-8", GbkName());
  return converter.Reset();
}
Converter& ConverterFromUtf8() {
  thread_local Converter converter(GbkName(), "UTF-8");
  return converter.Reset();
}

// Without a converter (a C library built without its code page tables) only ASCII survives;
// every other byte is replaced.
std::string KeepAsciiOnly(std::string_view text, std::string_view replacement) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      out += replacement;
    }
  }
  return out;
}

// Both encodings hold ASCII as it is. Most names and lines are ASCII only, and a scan costs
// far less than a pass through iconv: a list of 100 000 names is converted more than once at
// the start.
bool IsAsciiOnly(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAsciiOnly(gbk)) return std::string(gbk);
  std::string out;
  try {
    Converter& converter = ConverterToUtf8();
    if (!converter.IsOpen()) return KeepAsciiOnly(gbk, kReplacementUtf8);
    out.reserve(gbk.size() + gbk.size() / 2);
    // Each byte that starts no character is marked, and the conversion goes on after it.
    while (!gbk.empty() && converter.Convert(gbk, out) != 0) {
      out += kReplacementUtf8;
      gbk.remove_prefix(1);
    }
  } catch (...) {
    // Only allocation can fail; what was converted so far is kept.
  }
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAsciiOnly(utf8)) return std::string(utf8);
  std::string out;
  try {
    Converter& converter = ConverterFromUtf8();
    if (!converter.IsOpen()) return KeepAsciiOnly(utf8, "?");
    out.reserve(utf8.size());
    // A whole character that GBK lacks becomes one "?"; so does each byte that is not UTF-8.
    while (!utf8.empty() && converter.Convert(utf8, out) != 0) {
      char32_t ignored = 0;
      const std::size_t length = DecodeUtf8(utf8, 0, ignored);
      out += '?';
      utf8.remove_prefix(length == 0 ? 1 : length);
    }
  } catch (...) {
  }
  return out;
}

}  // namespace util
