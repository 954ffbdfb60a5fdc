// A file rewritten whole through a new file renamed over it, so that a
// reader sees the old contents or the new, never a mixture. The new file is
// made unnamed (O_TMPFILE) and given its name, ".NAME.sorting-PID" beside
// the target, only the moment before the rename, so that a kill (SIGKILL,
// a lost node) can no longer leave it behind for ever; one left by an older
// satrun, or in that moment, is removed by the next bench that resumes the
// file, once the process of that PID is gone.
#pragma once

#include <string>

namespace host {

// Replaces the regular file `path` with `text`, keeping its permissions.
// Returns false (the old file left as it was, no new file left) when
// anything fails.
bool replace_file(const std::string& path, const std::string& text);

// Removes the ".NAME.sorting-PID" files beside `path` whose process is no
// longer alive; returns how many.
int remove_stale_sorting_files(const std::string& path);

}  // namespace host
