#pragma once

#include <string>
#include <string_view>

// Why a save failed and what to do, as both desktops' safe replaces say it. `place` is where a
// user can always write on that platform (the home folder, the documents folder).
namespace quarnel::reasons {

inline constexpr const char* kFolderMissing =
    "フォルダが見つかりません。保存先のフォルダを選び直してください。";
inline constexpr const char* kNameTooLong = "ファイル名が長すぎます。短い名前を付けて保存し直してください。";
inline constexpr const char* kFileReadOnly =
    "このファイルは書き込みが禁止されています。別の名前で保存してください。";
inline constexpr const char* kNoSafeReplace =
    "このフォルダには書き込めないため、ファイルを安全に置き換えられません。"
    "ファイルは元のままです。書き込めるフォルダに保存してください。";
inline constexpr const char* kNoPermission =
    "書き込みの権限がありません。書き込めるフォルダに保存してください。";
inline constexpr const char* kDiskFull =
    "ディスクの空きが足りません。不要なファイルを消すか、別のディスクに保存してください。";
inline constexpr const char* kFolderOfThatName = "同じ名前のフォルダがあります。別の名前で保存してください。";

inline std::string FolderNotWritable(std::string_view place) {
    return "このフォルダには書き込めません。" + std::string(place) +
           "など、書き込めるフォルダに保存してください。";
}

inline std::string ReadOnlyPlace(std::string_view place) {
    return "読み取り専用の場所です。" + std::string(place) + "など、書き込める場所に保存してください。";
}

// `detail`: the system's own words for the error.
inline std::string WriteFailed(std::string_view detail) {
    return "書き込みに失敗しました（" + std::string(detail) +
           "）。もう一度保存するか、別の場所に保存してください。";
}

}  // namespace quarnel::reasons
