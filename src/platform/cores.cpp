/*
 * Sizes parallel work by asking sched_getaffinity, then sysconf.
 */
#include "platform/cores.h"

#include <sched.h>
#include <unistd.h>

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails with EINVAL where the kernel's mask is larger than cpu_set_t.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)n : 1;
}
