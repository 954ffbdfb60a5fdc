// `satrun help`: the module's own help text, printed by the module itself.
#include <cstdio>

#include "host/commands.h"
#include "host/module_session.h"

namespace host {

int run_help(const std::string& module_path) {
  const LoadedModule module = LoadedModule::open(module_path);
  // The module writes through its own descriptor: whatever satrun buffered
  // must come first.
  std::fflush(stdout);
  module.help();
  return 0;
}

}  // namespace host
