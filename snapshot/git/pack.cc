#include "snapshot/git/pack.h"

namespace snapshot::git {

Result<void> pack_objects(const GitStore&) {
  return fail("스냅숏 저장소 정리는 이 빌드에 아직 없다");
}

}  // namespace snapshot::git
