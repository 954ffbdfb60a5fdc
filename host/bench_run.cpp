#include "host/bench_run.h"

#include <cstdio>
#include <filesystem>

#include "host/dimacs_reader.h"

namespace host {

std::string solution_digest(const std::vector<uint64_t>& true_variables) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (std::size_t i = 0; i < true_variables.size(); ++i) {
    if (i) mix(' ');
    for (char c : std::to_string(true_variables[i])) mix(static_cast<unsigned char>(c));
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string module_name(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

nlohmann::ordered_json bench_run_json(const BenchRun& run) {
  nlohmann::ordered_json json;
  json["seed"] = run.job.seed_hex;
  json["seed_index"] = run.job.seed_index ? nlohmann::ordered_json(*run.job.seed_index)
                                          : nlohmann::ordered_json(nullptr);
  json["variables"] = run.job.variables;
  json["ratio_milli"] = run.job.ratio_milli;
  json["clauses"] = run.clauses;
  json["module"] = run.module;
  json["module_index"] = run.job.module_index;
  json["result"] = run.result;
  json["exit_status"] = run.exit_status;
  json["completed"] = run.completed;
  json["fuel_exhausted"] = run.fuel_exhausted;
  json["solved"] = run.solved;
  json["saves"] = run.saves;
  json["fuel_budget"] = run.fuel_budget;
  json["fuel_used"] = run.fuel_used;
  json["seconds"] = run.seconds;
  json["max_memory_usage"] = run.max_memory_usage;
  json["runtime_signature"] = run.runtime_signature;
  json["solution_digest"] = run.solution_digest.empty() ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json(run.solution_digest);
  json["module_digest"] = run.module_digest;
  json["module_target"] = run.module_target;
  json["host_target"] = run.host_target;
  json["host_build"] = run.host_build;
  return json;
}

BenchRun bench_run_from_json(const nlohmann::json& json, const std::string& where) {
  BenchRun run;
  try {
    run.job.seed_hex = json.at("seed").get<std::string>();
    if (!json.at("seed_index").is_null()) run.job.seed_index = json.at("seed_index").get<uint64_t>();
    run.job.variables = json.at("variables").get<uint64_t>();
    run.job.ratio_milli = json.at("ratio_milli").get<uint32_t>();
    run.job.module_index = json.at("module_index").get<std::size_t>();
    run.clauses = json.at("clauses").get<uint64_t>();
    run.module = json.at("module").get<std::string>();
    run.result = json.at("result").get<std::string>();
    run.exit_status = json.at("exit_status").get<int>();
    run.completed = json.at("completed").get<bool>();
    run.fuel_exhausted = json.at("fuel_exhausted").get<bool>();
    run.solved = json.at("solved").get<bool>();
    run.saves = json.at("saves").get<uint64_t>();
    run.fuel_budget = json.at("fuel_budget").get<int64_t>();
    run.fuel_used = json.at("fuel_used").get<int64_t>();
    run.seconds = json.at("seconds").get<double>();
    run.max_memory_usage = json.at("max_memory_usage").get<int64_t>();
    run.runtime_signature = json.at("runtime_signature").get<uint64_t>();
    if (!json.at("solution_digest").is_null())
      run.solution_digest = json.at("solution_digest").get<std::string>();
    run.module_digest = json.value("module_digest", "");
    run.module_target = json.value("module_target", "");
    run.host_target = json.value("host_target", "");
    run.host_build = json.value("host_build", "");
  } catch (const nlohmann::json::exception& error) {
    throw InputError(where + ": not a bench run line: " + error.what());
  }
  return run;
}

}  // namespace host
