// The processors a process may run on, and keeping a thread to one of
// them: runs that must see the same machine (side by side) share one.
#pragma once

#include <vector>

namespace host {

// The processors this process may run on, in ascending order; empty when
// the kernel does not say.
std::vector<int> allowed_processors();

// Keeps the calling thread to processor `cpu`; the threads it starts from
// then on, and the children they start, inherit that. False when the
// kernel refuses.
bool keep_to_processor(int cpu);

}  // namespace host
