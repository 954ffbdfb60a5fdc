#include "host/run_worker.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "host/build_info.h"
#include "host/child_process.h"
#include "host/input_error.h"
#include "host/module_session.h"
#include "host/output_error.h"
#include "host/process_keys.h"
#include "host/solve_run.h"

namespace host {

nlohmann::json request_json(const WorkerRequest& request) {
  nlohmann::json json;
  json["module"] = request.module_path;
  json["seed"] = request.seed_hex;
  json["variables"] = request.variables;
  json["ratio_milli"] = request.ratio_milli;
  json["fuel"] = request.fuel ? nlohmann::json(*request.fuel) : nlohmann::json(nullptr);
  json["time_limit"] =
      request.time_limit_seconds ? nlohmann::json(*request.time_limit_seconds) : nlohmann::json(nullptr);
  json["process_keys"] = request.process_keys;
  return json;
}

WorkerRequest request_from_json(const nlohmann::json& json) {
  WorkerRequest request;
  request.module_path = json.at("module").get<std::string>();
  request.seed_hex = json.at("seed").get<std::string>();
  request.variables = json.at("variables").get<uint64_t>();
  request.ratio_milli = json.at("ratio_milli").get<uint32_t>();
  if (!json.at("fuel").is_null()) request.fuel = json.at("fuel").get<int64_t>();
  if (!json.at("time_limit").is_null()) request.time_limit_seconds = json.at("time_limit").get<double>();
  request.process_keys = json.at("process_keys").get<std::string>();
  return request;
}

nlohmann::json reply_json(const WorkerReply& reply) {
  return {{"status", reply.status}, {"output", reply.output}, {"errors", reply.errors}};
}

WorkerReply reply_from_json(const nlohmann::json& json) {
  return {json.at("status").get<int>(), json.at("output").get<std::string>(), json.at("errors").get<std::string>()};
}

namespace {

constexpr int usage_status = 2;
constexpr int output_status = 5;

// The next line of `fd`, false at its end.
bool read_line(int fd, std::string& pending, std::string& line) {
  for (;;) {
    if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

SolveOptions solve_options(const WorkerRequest& request) {
  SolveOptions options;
  options.module_path = request.module_path;
  options.seed_hex = request.seed_hex;
  options.variables = request.variables;
  options.ratio_milli = request.ratio_milli;
  options.fuel = request.fuel;
  options.time_limit_seconds = request.time_limit_seconds;
  options.format = ReportFormat::json;
  // The keys the bench chose and recorded; the run's process installs them
  // (call_in_child) before entry_point, as satrun solve --process-keys does.
  options.process_keys = parse_process_keys(request.process_keys);
  if (!options.process_keys) throw InputError("process keys: " + process_keys_problem(request.process_keys));
  return options;
}

// The modules as loaded, each once, on its first request, with the digest
// of their files.
struct KeptModule {
  LoadedModule module;
  std::string digest;
};

class LoadedModules {
 public:
  const KeptModule& get(const std::string& path) {
    auto found = modules_.find(path);
    if (found == modules_.end())
      found = modules_.emplace(path, KeptModule{LoadedModule::open(path), module_digest(path)}).first;
    return found->second;
  }

 private:
  std::map<std::string, KeptModule> modules_;
};

// One run, with the statuses and messages satrun's own main gives a solve
// that failed before its report.
WorkerReply run_request(LoadedModules& modules, const std::string& line) {
  WorkerReply reply;
  std::ostringstream output;
  try {
    const WorkerRequest request = request_from_json(nlohmann::json::parse(line));
    const KeptModule& kept = modules.get(request.module_path);
    reply.status = solve_with_module(kept.module, kept.digest, solve_options(request), output, "the bench", nullptr);
  } catch (const OutputError& error) {
    reply.status = output_status;
    reply.errors = std::string("satrun: ") + error.what();
  } catch (const std::exception& error) {
    reply.status = usage_status;
    reply.errors = std::string("satrun: ") + error.what();
  }
  reply.output = output.str();
  return reply;
}

}  // namespace

int run_worker() {
  // The replies get a descriptor of their own; whatever else this process
  // would print goes to standard error, not into the conversation.
  const int replies = dup(STDOUT_FILENO);
  if (replies < 0) return output_status;
  dup2(STDERR_FILENO, STDOUT_FILENO);
  // A worker woken by its run's every record would take the processor from
  // the run each time; as a batch task it reads them when the run yields.
  sched_param batch{};
  sched_setscheduler(0, SCHED_BATCH, &batch);
  watch_interrupts();
  LoadedModules modules;
  std::string pending, line;
  while (interrupt_signal() == 0 && read_line(STDIN_FILENO, pending, line)) {
    const std::string reply =
        reply_json(run_request(modules, line)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (!write_all(replies, reply.data(), reply.size())) return output_status;
  }
  return interrupt_signal() != 0 ? status_for_signal(interrupt_signal()) : 0;
}

}  // namespace host
