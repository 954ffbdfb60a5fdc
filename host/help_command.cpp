// `satrun module-help`: the module's own help text. The module prints it itself and
// stops its process when a write fails (a full disk, a closed pipe), so it
// runs in a child process whose output satrun passes on: a failed write is
// then satrun's to report, with status 5, and a module that dies is
// reported as in `solve`.
#include <iostream>

#include "host/child_process.h"
#include "host/commands.h"
#include "host/module_session.h"

namespace host {
namespace {

constexpr int module_ended_status = 4;

}  // namespace

int run_help(const std::string& module_path) {
  const LoadedModule module = LoadedModule::open(module_path);
  ChildTask task;
  task.function = [&module](int) {
    module.help();
    return 0;
  };
  const ChildResult child = run_child(task);
  if (!child.started) throw ModuleError("the module's help could not be started: " + child.start_error);
  std::cout << child.output;
  if (child.exited && child.exit_status == 0) return 0;
  std::cerr << "satrun: "
            << (child.exited ? "module ended the process with exit status " + std::to_string(child.exit_status)
                             : "module ended by signal " + signal_name(child.signal))
            << '\n';
  return module_ended_status;
}

}  // namespace host
