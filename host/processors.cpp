/*
 * Reads and sets processor affinity through the Linux scheduler calls, where process id 0 means
 * the calling thread; a refusal comes back as an empty list or false.
 */
#include "host/processors.h"

#include <sched.h>

namespace host {

std::vector<int> allowed_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  return processors;
}

bool keep_to_processor(int cpu) {
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(cpu, &only);
  return sched_setaffinity(0, sizeof only, &only) == 0;
}

}  // namespace host
