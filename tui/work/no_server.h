// Why a worker could not start its request: the screen has no server client.
#pragma once

namespace tui {

inline constexpr const char* kNoServerText = "서버 연결이 없습니다";

}  // namespace tui
