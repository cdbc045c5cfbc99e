// Names that say which process made them, so that what a process left behind
// when it was killed can be cleared once that process is gone.
//   owner_mark()       "{pid}-{16 hex}": this process's id and a random part
//   owner_gone(mark)   true only for a mark of that form whose process no
//                      longer exists; a live process (this one included),
//                      and any text of another form, give false
//   process_gone(pid)  true when no process of that id exists
// A process id that has been given to a new process keeps the leftover until
// that one ends too; nothing is ever taken for gone while its owner may live.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace orvo::os {

std::string owner_mark();
bool owner_gone(std::string_view mark);
bool process_gone(pid_t pid);

}  // namespace orvo::os
