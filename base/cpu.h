// What the processor this program runs on can do, for code that has a
// faster form for some processors.
//   cpu_has_avx2(): the 256-bit integer instructions (false off x86-64).
#pragma once

namespace orvo {

bool cpu_has_avx2();

}  // namespace orvo
