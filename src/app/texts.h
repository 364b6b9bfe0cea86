// The updater's own texts, as GBK (code page 936) bytes; the Unicode form stands beside each.
#pragma once

#include <cstddef>

namespace texts {

inline constexpr char kWindowCaption[] = "\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2";   // 游戏更新
inline constexpr char kFontName[] = "\xCB\xCE\xCC\xE5";                        // 宋体
inline constexpr char kAllFiles[] = "\xC8\xAB\xB2\xBF\xCE\xC4\xBC\xFE";        // 全部文件
inline constexpr char kCurrentFile[] = "\xB5\xB1\xC7\xB0\xCE\xC4\xBC\xFE";     // 当前文件
inline constexpr char kDownloading[] = "\xCF\xC2\xD4\xD8\xCE\xC4\xBC\xFE...";  // 下载文件...
inline constexpr char kChecking[] = "\xD0\xA3\xD1\xE9\xCE\xC4\xBC\xFE...";     // 校验文件...
inline constexpr char kUnpacking[] = "\xBD\xE2\xD1\xB9\xCE\xC4\xBC\xFE...";    // 解压文件...
inline constexpr char kDoneMark[] = "\xCD\xEA\xB3\xC9..";                      // 完成..
inline constexpr char kFailedMark[] = "\xCA\xA7\xB0\xDC..";                    // 失败..
// The bytes a mark adds to its line; both marks take the same.
inline constexpr std::size_t kMarkBytes = sizeof(kDoneMark) - 1;
static_assert(sizeof(kFailedMark) - 1 == kMarkBytes);
// 当前速度: <CR>%s 每秒 — the lone CR breaks the label into two lines.
inline constexpr char kSpeedFormat[] = "\xB5\xB1\xC7\xB0\xCB\xD9\xB6\xC8: \r%s \xC3\xBF\xC3\xEB";

}  // namespace texts
