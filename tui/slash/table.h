// The screen's slash commands, in the order the completion list and the
// help page show them: each command word with its one-line help.
#pragma once

#include <array>
#include <string_view>

namespace tui {

struct SlashCommand {
  std::string_view name;  // beginning with "/"
  std::string_view help;
};

inline constexpr std::array<SlashCommand, 23> kSlashCommands{{
    {"/new", "새 대화"},
    {"/continue", "중지한 작업 계속"},
    {"/compact", "대화 압축(앞 대화를 요약 하나로)"},
    {"/undo", "마지막 요청과 그때 바뀐 파일 되돌리기"},
    {"/redo", "되돌리기 취소"},
    {"/goal", "목표 달성까지 계속 실행 [pause|resume|clear]"},
    {"/plan", "작업 계획 수립"},
    {"/sessions", "대화 선택"},
    {"/project", "프로젝트 선택"},
    {"/model", "모델 선택"},
    {"/mode", "실행 권한(확인 없이 바로)"},
    {"/here", "로컬에서 작업"},
    {"/vm", "서버 내 가상 실행 환경에서 작업"},
    {"/where", "현재 작업 환경"},
    {"/files", "생성한 파일 다운로드"},
    {"/diff", "마지막 요청이 변경한 파일의 변경 내용"},
    {"/artifacts", "아티팩트 목록·다운로드(번호)"},
    {"/schedule", "예약 실행 목록·지금 실행(run 번호)"},
    {"/details", "작업 단계 펼치기·접기"},
    {"/update", "새 버전 확인·업데이트"},
    {"/help", "명령과 단축키"},
    {"/quit", "종료(러너 연결 해제)"},
    {"/open", "대화 열기(번호)"},
}};

}  // namespace tui
