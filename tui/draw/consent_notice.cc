/*
 * Builds the notice text from a consent record; a record without a folder names the server's
 * virtual environment as the place.
 */
#include "tui/draw/consent_notice.h"

namespace tui::draw {

std::vector<std::string> consent_notice_lines(const ConsentRecord& record) {
  const std::string place =
      record.folder ? "로컬 폴더(" + *record.folder + ")" : std::string("서버 내 가상 실행 환경");
  return {"모델: " + record.model_label, "전송 대상: " + record.destination,
          "전송 내용: 질문, 대화 내용, " + place + "에서 읽은 파일 내용, 명령 실행 결과"};
}

}  // namespace tui::draw
