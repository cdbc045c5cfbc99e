#include "os/keeper_filter.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/ioprio.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace orvo::os {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArch = 0;  // no filter is made for it
#endif

constexpr uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;

// Where the low 32 bits of argument `n` are: a process id, a command number
// and an int are read from those alone by the kernel, whatever the high ones
// hold.
constexpr uint32_t low_half_of(unsigned n) {
  const auto at = static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * n);
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? at : at + 4;
}

struct Condition {
  unsigned arg;
  uint32_t value;
};

// The filter's instructions, in a fixed room: nothing is allocated. Each
// call has one rule, but fcntl and ioctl, which have one for each command.
class Program {
 public:
  void add(sock_filter f) {
    if (count_ < kRoom) text_[count_] = f;
    ++count_;
  }
  void refuse(long nr) {
    load_nr();
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  }
  // Refuses call `nr` when its argument `arg` is `value`.
  void refuse_when(long nr, unsigned arg, uint32_t value) {
    load_nr();
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 3));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_half_of(arg)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  }
  // Allows call `nr` only when every condition holds (the caller itself).
  void refuse_unless(long nr, std::initializer_list<Condition> when) {
    const auto n = static_cast<unsigned>(when.size());
    load_nr();
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0,
                 static_cast<uint8_t>(2 * n + 2)));
    unsigned i = 0;
    for (const Condition& c : when) {
      add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_half_of(c.arg)));
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, c.value, 0,
                   static_cast<uint8_t>(2 * (n - 1 - i) + 1)));
      ++i;
    }
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  }
  // Refuses call `nr` when the low half of its argument `arg`, masked by
  // `mask`, is `value`, unless the argument is one of `allowed`.
  void refuse_range_unless(long nr, unsigned arg, uint32_t mask, uint32_t value,
                           std::initializer_list<uint32_t> allowed) {
    const auto m = static_cast<unsigned>(allowed.size());
    load_nr();
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0,
                 static_cast<uint8_t>(m + 5)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_half_of(arg)));
    unsigned i = 0;
    for (const uint32_t a : allowed) {
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, a, static_cast<uint8_t>(m + 2 - i), 0));
      ++i;
    }
    add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 2));
    add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  bool fits() const { return count_ <= kRoom; }
  sock_fprog text() { return {static_cast<unsigned short>(count_), text_}; }

 private:
  void load_nr() { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))); }

  static constexpr unsigned kRoom = 256;
  sock_filter text_[kRoom] = {};
  unsigned count_ = 0;
};

void build(Program& p, Keep what) {
  // Only this processor's own calls: others have other numbers.
  p.add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  p.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#if defined(__x86_64__)
  p.add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  p.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));  // the x32 calls
  p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
  // A terminal's requests ('T'), but those that only read and those that
  // act on the descriptor alone: a terminal reached by its path (the user's
  // own) is neither resized (a signal to its foreground group), set, pushed
  // input into, hung up nor made anyone's.
  p.refuse_range_unless(
      SYS_ioctl, 1, 0xff00, 0x5400,
      {TCGETS, TCGETA, TCGETS2, TIOCGWINSZ, TIOCGPGRP, TIOCGSID, TIOCOUTQ, FIONREAD, TIOCGPTN,
       TIOCGETD, TIOCMGET, FIONBIO, FIOCLEX, FIONCLEX, FIOQSIZE});
  // Nor a console's keyboard, screen or switching (a user at a console
  // owns its terminal).
  for (const uint32_t type : {0x4b00u, 0x5600u})
    p.refuse_range_unless(SYS_ioctl, 1, 0xff00, type, {});
  if (what == Keep::Terminals) {
    p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return;
  }
  // Signals, whatever they name: a thread id reaches its whole process, and
  // the threads of others come and go under numbers no filter can know.
  for (const long nr : {SYS_kill, SYS_tkill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo,
                        SYS_pidfd_send_signal})
    p.refuse(nr);
  // Another process's memory, descriptors and state.
  for (const long nr : {SYS_ptrace, SYS_process_vm_readv, SYS_process_vm_writev, SYS_kcmp,
                        SYS_pidfd_open, SYS_pidfd_getfd, SYS_perf_event_open})
    p.refuse(nr);
#ifdef SYS_process_madvise
  p.refuse(SYS_process_madvise);
#endif
  // Out of its group no process of its own could be told from ours.
  for (const long nr : {SYS_setsid, SYS_setpgid}) p.refuse(nr);
  // Signals a descriptor would send to its owner.
  for (const uint32_t command : {F_SETOWN, F_SETOWN_EX, F_SETSIG})
    p.refuse_when(SYS_fcntl, 1, command);
  for (const uint32_t request : {uint32_t{FIOSETOWN}, uint32_t{SIOCSPGRP}})
    p.refuse_when(SYS_ioctl, 1, request);
  // Limits, priorities and placement of itself only (0: the caller).
  p.refuse_unless(SYS_prlimit64, {{0, 0}});
  p.refuse_unless(SYS_setpriority, {{0, PRIO_PROCESS}, {1, 0}});
  p.refuse_unless(SYS_ioprio_set, {{0, IOPRIO_WHO_PROCESS}, {1, 0}});
  for (const long nr : {SYS_sched_setaffinity, SYS_sched_setscheduler, SYS_sched_setparam,
                        SYS_sched_setattr, SYS_migrate_pages, SYS_move_pages})
    p.refuse_unless(nr, {{0, 0}});
  p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

}  // namespace

int keep_hands_off(Keep what) {
  if (kArch == 0) return ENOSYS;
  Program p;
  build(p, what);
  if (!p.fits()) return E2BIG;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  sock_fprog text = p.text();
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &text) != 0) return errno;
  return 0;
}

}  // namespace orvo::os
