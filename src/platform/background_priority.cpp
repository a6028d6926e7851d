#include "platform/background_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace solvane {
namespace {

// From the kernel's ioprio interface (not wrapped by the C library).
constexpr int IOPRIO_WHO_PROCESS = 1;
constexpr int IOPRIO_CLASS_IDLE = 3;
constexpr int IOPRIO_CLASS_SHIFT = 13;

}  // namespace

void lower_current_thread_priority() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  // On Linux both act on the one thread whose id is given.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
  (void)::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, tid, IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT);
}

}  // namespace solvane
