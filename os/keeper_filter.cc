#include "os/keeper_filter.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sys/prctl.h>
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

// The filter's instructions, in a fixed room: nothing is allocated.
class Program {
 public:
  void add(sock_filter f) {
    if (count_ < kRoom) text_[count_] = f;
    ++count_;
  }
  // Refuses call `nr` when every condition holds.
  void refuse(long nr, const Condition* when = nullptr, unsigned conditions = 0) {
    const auto rest = [](unsigned n) { return static_cast<uint8_t>(2 * n + 1); };
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, rest(conditions)));
    for (unsigned i = 0; i < conditions; ++i) {
      add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_half_of(when[i].arg)));
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, when[i].value, 0, rest(conditions - 1 - i)));
    }
    add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  }
  void refuse_aimed(long nr, unsigned arg, uint32_t value) {
    const Condition c{arg, value};
    refuse(nr, &c, 1);
  }
  bool fits() const { return count_ <= kRoom; }
  sock_fprog text() { return {static_cast<unsigned short>(count_), text_}; }

 private:
  static constexpr unsigned kRoom = 256;
  sock_filter text_[kRoom] = {};
  unsigned count_ = 0;
};

// The calls aimed at `id` (a process, with `group` its process group)
// refused.
void guard(Program& p, pid_t id_value, pid_t group_value) {
  const auto id = static_cast<uint32_t>(id_value);
  // No group at all (0 would be the caller's own) where none is known.
  const auto group = static_cast<uint32_t>(group_value > 1 ? -group_value : id_value);
  for (const uint32_t target : {id, group}) p.refuse_aimed(SYS_kill, 0, target);
  p.refuse_aimed(SYS_tkill, 0, id);
  for (const long nr : {SYS_tgkill, SYS_rt_tgsigqueueinfo}) {
    p.refuse_aimed(nr, 0, id);
    p.refuse_aimed(nr, 1, id);
  }
  p.refuse_aimed(SYS_rt_sigqueueinfo, 0, id);
  p.refuse_aimed(SYS_ptrace, 1, id);
  for (const long nr : {SYS_process_vm_readv, SYS_process_vm_writev, SYS_prlimit64})
    p.refuse_aimed(nr, 0, id);
#ifdef SYS_pidfd_open
  p.refuse_aimed(SYS_pidfd_open, 0, id);
#endif
  for (const uint32_t owner : {id, group}) {
    const Condition set_owner[] = {{1, F_SETOWN}, {2, owner}};
    p.refuse(SYS_fcntl, set_owner, 2);
  }
}

void build(Program& p, const Kept& keeper, const Kept& runner) {
  constexpr auto everyone = static_cast<uint32_t>(-1);
  // Only this processor's own calls: others have other numbers.
  p.add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  p.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#if defined(__x86_64__)
  p.add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  p.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));  // the x32 calls
  p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
  p.refuse_aimed(SYS_kill, 0, everyone);
  guard(p, keeper.pid, keeper.group);
  if (runner.pid > 1) guard(p, runner.pid, runner.group);
    // A process descriptor does not tell whose it is (one may be opened from
    // /proc too).
#ifdef SYS_pidfd_send_signal
  p.refuse(SYS_pidfd_send_signal);
#endif
#ifdef SYS_pidfd_getfd
  p.refuse(SYS_pidfd_getfd);
#endif
  const Condition set_owner_ex[] = {{1, F_SETOWN_EX}};
  p.refuse(SYS_fcntl, set_owner_ex, 1);
  for (const uint32_t request : {uint32_t{FIOSETOWN}, uint32_t{SIOCSPGRP}}) {
    const Condition set_owner_ioctl[] = {{1, request}};
    p.refuse(SYS_ioctl, set_owner_ioctl, 1);
  }
  p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

}  // namespace

int keep_hands_off(const Kept& keeper, const Kept& runner) {
  if (kArch == 0) return ENOSYS;
  Program p;
  build(p, keeper, runner);
  if (!p.fits()) return E2BIG;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  sock_fprog text = p.text();
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &text) != 0) return errno;
  return 0;
}

}  // namespace orvo::os
