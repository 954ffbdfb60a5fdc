// satrun: the host runner. Each subcommand is declared by one function below,
// which adds its options to the command line and returns the action that
// runs it; the command's work is in its own file. Every input or module
// error ends here with a message on standard error and exit status 2, every
// output that could not be written with exit status 5.
#include <CLI/CLI.hpp>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>

#include "host/bench_shard.h"
#include "host/build_info.h"
#include "host/child_process.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/module_session.h"
#include "host/nearest_name.h"
#include "host/option_values.h"
#include "host/output_error.h"
#include "host/seed_text.h"
#include "host/waking_output.h"

namespace {

constexpr int usage_status = 2;
constexpr int output_status = 5;

using Action = std::function<int()>;

// ---- Options shared by several subcommands --------------------------------

// A CLI11 option whose text is read by `parse` into the caller's variable;
// a refusal names the option: "--variables: expected an integer ...".
template <typename Parse>
CLI::Option* add_parsed_option(CLI::App& command, const std::string& name, const std::string& description,
                               Parse parse) {
  // "-t,--time-limit" is named by its long form.
  const std::string long_name = name.substr(name.rfind(',') + 1);
  return command.add_option_function<std::string>(
      name,
      [long_name, parse](const std::string& text) {
        try {
          parse(text);
        } catch (const std::invalid_argument& error) {
          throw CLI::ValidationError(long_name, error.what());
        }
      },
      description);
}

template <typename Number>
CLI::Option* add_count_option(CLI::App& command, const std::string& name, Number& value, uint64_t least, uint64_t most,
                              const std::string& description) {
  return add_parsed_option(command, name,
                           description + " (" + std::to_string(least) + " to " + std::to_string(most) + ")",
                           [&value, least, most](const std::string& text) {
                             value = static_cast<Number>(host::parse_count(text, least, most));
                           })
      ->type_name("N");
}

void add_module_option(CLI::App& command, std::string& path) {
  add_parsed_option(command, "--module", "solver module file (default: ../lib/libnative_sat.so beside satrun)",
                    [&path](const std::string& text) { path = host::module_file_path(text); })
      ->type_name("PATH");
}

// Without --seed a run uses the seed of integer 0, 32 zero bytes.
CLI::Option* add_seed_option(CLI::App& command, std::string& seed_hex) {
  seed_hex = host::seed_to_hex(host::seed_from_integer(0));
  return add_parsed_option(command, "--seed", "32-byte seed: 64 hex digits, or an integer k (default 0)",
                           [&seed_hex](const std::string& text) {
                             const std::optional<host::Seed> seed = host::parse_seed(text);
                             if (!seed)
                               throw std::invalid_argument("expected 64 hex digits or an integer, got '" +
                                                           host::printable_token(text) + "'");
                             seed_hex = host::seed_to_hex(*seed);
                           })
      ->type_name("SEED");
}

// Without --fuel nothing but a time limit stops a run: the budget is the
// largest there is. `--fuel module` keeps the module's own initial value.
void add_fuel_option(CLI::App& command, std::optional<int64_t>& fuel) {
  fuel = std::numeric_limits<int64_t>::max();
  add_parsed_option(command, "--fuel", "fuel budget written before the call, or 'module' (default: the largest)",
                    [&fuel](const std::string& text) { fuel = host::parse_fuel(text); })
      ->type_name("N|module");
}

void add_quiet_flag(CLI::App& command, bool& quiet, const std::string& description) {
  command.add_flag("-q,--quiet", quiet, description);
}

// The keys a run's module reads from its random source, as a report records
// them, so that the run can be made again.
void add_process_keys_option(CLI::App& command, std::optional<host::ProcessKeys>& keys) {
  add_parsed_option(command, "--process-keys",
                    "the 64 bytes the module's process reads as its hashing keys, 128 hex digits "
                    "(default: drawn from the system)",
                    [&keys](const std::string& text) {
                      keys = host::parse_process_keys(text);
                      if (!keys) throw std::invalid_argument(host::process_keys_problem(text));
                    })
      ->type_name("HEX");
}

// ---- One function per subcommand -------------------------------------------

// The challenge of a solve: a DIMACS file (FILE or --cnf; standard input
// when neither is given), a JSON challenge record, or a difficulty to
// generate from the seed. Returns the option whose presence means the
// generated form.
CLI::Option* add_challenge_options(CLI::App& command, host::SolveOptions& options) {
  CLI::Option* file = command
                          .add_option("FILE", options.cnf_path,
                                      "DIMACS CNF file, plain, gzip, xz or bzip2 (absent or '-': standard input)")
                          ->type_name("");
  CLI::Option* cnf = command.add_option("--cnf", options.cnf_path, "the same as FILE")->type_name("FILE");
  CLI::Option* challenge =
      command
          .add_option("--challenge", options.challenge_path,
                      "JSON challenge record, as 'generate --format json' writes it (default: none)")
          ->type_name("FILE");
  file->excludes(cnf);
  challenge->excludes(file)->excludes(cnf);
  CLI::Option* variables =
      add_count_option(command, "--variables", options.variables.emplace(), 1, host::largest_generated_variable_count,
                       "variables of the generated challenge (default: none, a file is read)");
  CLI::Option* ratio =
      add_count_option(command, "--ratio-milli", options.ratio_milli.emplace(), 0, std::numeric_limits<uint32_t>::max(),
                       "clauses per variable, in thousandths (default: none)");
  for (CLI::Option* given : {file, cnf, challenge}) given->excludes(variables)->excludes(ratio);
  variables->needs(ratio);
  ratio->needs(variables);
  // A challenge record carries its own seed.
  challenge->excludes(add_seed_option(command, options.seed_hex));
  return variables;
}

Action add_solve(CLI::App& app, const std::string& default_module) {
  auto options = std::make_shared<host::SolveOptions>();
  auto report = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  options->module_path = default_module;
  CLI::App* command = app.add_subcommand("solve", "solve one challenge, from a DIMACS file or generated");
  add_module_option(*command, options->module_path);
  CLI::Option* variables = add_challenge_options(*command, *options);
  add_fuel_option(*command, options->fuel);
  add_parsed_option(*command, "-t,--time-limit", "stop the run after this many seconds (default: no limit)",
                    [options](const std::string& text) { options->time_limit_seconds = host::parse_seconds(text); })
      ->type_name("SECONDS");
  CLI::Option* text = command
                          ->add_option("--hyperparameters", options->hyperparameters.emplace(),
                                       "hyperparameter text (JSON object; default: none)")
                          ->type_name("JSON");
  CLI::Option* text_file = command
                               ->add_option("--hyperparameters-file", options->hyperparameters_file,
                                            "file whose bytes are passed as the hyperparameter text (default: none)")
                               ->type_name("FILE");
  text->excludes(text_file);
  add_process_keys_option(*command, options->process_keys);
  // The form SAT users and their scripts expect is the default: `c`, `s`
  // and `v` lines with exit status 10 for a satisfying assignment.
  CLI::Option* report_form =
      command->add_option("--report", *report, "a report instead of the competition form (default: none)")
          ->check(CLI::IsMember({"json", "text"}));
  command->add_option("--format", *format, "output convention (the default)")
      ->check(CLI::IsMember({"competition"}))
      ->excludes(report_form);
  add_quiet_flag(*command, options->quiet, "competition form: the s and v lines alone, no c lines");
  auto no_witness = std::make_shared<bool>(false);
  command->add_flag("-n,--no-witness", *no_witness, "competition form: no v lines (the witness)");
  // The action owns every value the parser writes into, `format` included,
  // though it reads only the report: they must live until parsing is over.
  return [options, report, format, variables, text, no_witness] {
    options->witness = !*no_witness;
    if (options->cnf_path.empty() && options->challenge_path.empty() && variables->count() == 0)
      options->cnf_path = "-";
    if (variables->count() == 0) options->variables.reset(), options->ratio_milli.reset();
    if (text->count() == 0) options->hyperparameters.reset();
    options->format = *report == "json"   ? host::ReportFormat::json
                      : *report == "text" ? host::ReportFormat::text
                                          : host::ReportFormat::competition;
    return host::run_solve(*options);
  };
}

Action add_generate(CLI::App& app) {
  auto options = std::make_shared<host::GenerateOptions>();
  auto format = std::make_shared<std::string>("dimacs");
  CLI::App* command = app.add_subcommand("generate", "write the instance for a seed and a difficulty");
  add_seed_option(*command, options->seed_hex);
  add_count_option(*command, "--variables", options->variables, 1, host::largest_generated_variable_count,
                   "number of variables")
      ->required();
  add_count_option(*command, "--ratio-milli", options->ratio_milli, 0, std::numeric_limits<uint32_t>::max(),
                   "clauses per variable, in thousandths")
      ->required();
  command->add_option("--format", *format, "output form (default: dimacs)")->check(CLI::IsMember({"dimacs", "json"}));
  add_quiet_flag(*command, options->quiet, "DIMACS without the comment line");
  return [=] {
    options->json = *format == "json";
    return host::run_generate(*options);
  };
}

// `satrun help [COMMAND]`: satrun's own help, the same text as --help.
Action add_help(CLI::App& app) {
  auto topic = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("help", "print this help, or a command's");
  command->add_option("COMMAND", *topic, "the command to describe (default: all of satrun)")->type_name("");
  return [&app, topic] {
    const CLI::App* described = &app;
    if (!topic->empty()) {
      try {
        described = app.get_subcommand(*topic);
      } catch (const CLI::OptionNotFound&) {
        std::vector<std::string> names;
        for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
        std::string message = "satrun help: unknown command '" + host::printable_token(*topic) + "'";
        if (const auto nearest = host::nearest_name(*topic, names)) message += " (did you mean '" + *nearest + "'?)";
        std::cerr << message << '\n';
        return usage_status;
      }
    }
    // CLI::App::help would describe the command being run, `help` itself.
    const std::string usage_name = described == &app ? app.get_name() : app.get_name() + " " + *topic;
    std::cout << described->get_formatter()->make_help(described, usage_name, CLI::AppFormatMode::Normal);
    return 0;
  };
}

Action add_module_help(CLI::App& app, const std::string& default_module) {
  auto module = std::make_shared<std::string>(default_module);
  CLI::App* command = app.add_subcommand("module-help", "print the solver module's own help");
  add_module_option(*command, *module);
  return [=] { return host::run_help(*module); };
}

Action add_verify(CLI::App& app) {
  auto options = std::make_shared<host::VerifyOptions>();
  auto files = std::make_shared<std::array<std::string, 2>>();
  CLI::App* command = app.add_subcommand("verify", "check an assignment against a DIMACS formula");
  command->add_option("CNF", (*files)[0], "the formula, as --cnf ('-': standard input)")->type_name("");
  command->add_option("SOLUTION", (*files)[1], "the assignment, as --solution ('-': standard input)")->type_name("");
  command->add_option("--cnf", options->cnf_path, "the same as CNF: DIMACS CNF file, plain, gzip, xz or bzip2")
      ->type_name("FILE");
  command
      ->add_option("--solution", options->solution_path,
                   "the same as SOLUTION: s/v lines, a SAT line then literals, a solve JSON report or a list of "
                   "true variables")
      ->type_name("FILE");
  add_quiet_flag(*command, options->quiet, "no output: the exit status alone says");
  // The files given by position fill, in order, those not given by name.
  command->parse_complete_callback([options, files] {
    std::vector<std::string> given;
    for (const std::string& file : *files)
      if (!file.empty()) given.push_back(file);
    auto file = given.begin();
    for (std::string* path : {&options->cnf_path, &options->solution_path})
      if (path->empty() && file != given.end()) *path = *file++;
    if (file != given.end())
      throw CLI::ValidationError("unexpected argument '" + *file + "': --cnf and --solution name both files");
    if (options->cnf_path.empty()) throw CLI::RequiredError("the formula (CNF or --cnf)");
    if (options->solution_path.empty()) throw CLI::RequiredError("the assignment (SOLUTION or --solution)");
  });
  return [=] { return host::run_verify(*options); };
}

Action add_bench(CLI::App& app, const std::string& default_module) {
  auto options = std::make_shared<host::BenchOptions>();
  CLI::App* command = app.add_subcommand("bench", "run every combination of seeds, difficulties and modules");
  command->add_option("--seeds", options->seed_terms, "A..B, k or 64 hex digits, comma-separated")->required();
  command->add_option("--variables", options->variables, "comma-separated variable counts")->required();
  command->add_option("--ratio-milli", options->ratio_milli, "comma-separated clause ratios in thousandths")
      ->required();
  add_fuel_option(*command, options->fuel);
  add_parsed_option(*command, "-t,--time-limit", "stop each run after this many seconds (default: no limit)",
                    [options](const std::string& text) { options->time_limit_seconds = host::parse_seconds(text); })
      ->type_name("SECONDS");
  add_count_option(*command, "--threads", options->threads, 1, 4096,
                   "runs at once, default 1 (side by side: seeds at once)");
  command->add_flag("--side-by-side", options->side_by_side,
                    "run each seed's modules at the same moment on one processor, for paired processor times");
  command->add_flag("--check", options->check,
                    "check every option and module, print the grid's size and digest, and run nothing");
  command->add_flag("--exec-per-run", options->exec_per_run,
                    "start each run as a satrun solve process of its own instead of forking it from a run worker");
  command
      ->add_option_function<std::vector<std::string>>(
          "--module",
          [options](const std::vector<std::string>& paths) {
            options->module_paths.clear();
            for (const std::string& path : paths) {
              try {
                options->module_paths.push_back(host::module_file_path(path));
              } catch (const std::invalid_argument& error) {
                throw CLI::ValidationError("--module", error.what());
              }
            }
          },
          "solver module files; with two, runs are paired (default: libnative_sat.so beside satrun)")
      ->type_name("PATH");
  command->add_option("--output", options->output_path, "file for the JSON lines (default: standard output)")
      ->type_name("FILE");
  command->add_option("--plot", options->plot_path, "SVG file for the plot (default: none)")->type_name("FILE");
  add_parsed_option(*command, "--shard",
                    "run shard I of N of the grid (the jobs j with j % N == I), or 'slurm': I and N from the "
                    "job array's variables (default: the whole grid)",
                    [options](const std::string& text) {
                      const host::BenchShard shard = host::parse_shard(text, std::getenv);
                      options->shard_index = shard.index;
                      options->shard_count = shard.count;
                    })
      ->type_name("I/N|slurm");
  add_quiet_flag(*command, options->quiet, "no progress line and no summary: the JSON lines alone");
  return [=] {
    if (options->module_paths.empty()) options->module_paths.push_back(default_module);
    return host::run_bench(*options);
  };
}

// Lines files by position, then those of --input (which may be repeated):
// at least one in all.
void add_lines_files(CLI::App& command, std::vector<std::string>& paths, const std::string& description) {
  command.add_option("FILES", paths, description + " ('-': standard input)")->type_name("");
  auto named = std::make_shared<std::vector<std::string>>();
  command.add_option("--input", *named, "the same as FILES")->type_name("FILE");
  command.parse_complete_callback([&paths, named] {
    paths.insert(paths.end(), named->begin(), named->end());
    if (paths.empty()) throw CLI::RequiredError("FILES (or --input)");
  });
}

Action add_plot(CLI::App& app) {
  auto input = std::make_shared<std::vector<std::string>>();
  auto output = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("plot", "draw the SVG plot from bench JSON lines");
  add_lines_files(*command, *input, "bench JSON lines files, such as the shards of a sweep");
  command->add_option("-o,--output", *output, "SVG file")->type_name("FILE")->required();
  return [=] { return host::run_plot(*input, *output); };
}

Action add_summary(CLI::App& app) {
  auto options = std::make_shared<host::SummaryOptions>();
  CLI::App* command =
      app.add_subcommand("summary", "the summary tables from bench JSON lines, such as the shards of a sweep");
  add_lines_files(*command, options->input_paths, "bench JSON lines files");
  command->add_option("--lines", options->lines_path, "file for the merged lines, in job order (default: none)")
      ->type_name("FILE");
  return [=] { return host::run_summary(*options); };
}

Action add_replay(CLI::App& app) {
  auto options = std::make_shared<host::ReplayOptions>();
  CLI::App* command =
      app.add_subcommand("replay", "run the runs of a JSON report or of bench lines again and compare their figures");
  command->add_option("FILE", options->path, "a JSON report of satrun solve, or a file of bench lines")->required();
  add_count_option(*command, "--job", options->job.emplace(), 0, std::numeric_limits<uint64_t>::max(),
                   "replay only this job's line (default: every line)");
  add_count_option(*command, "--threads", options->threads, 1, 4096, "runs made again at once, default 1");
  return [=] {
    if (command->count("--job") == 0) options->job.reset();
    return host::run_replay(*options);
  };
}

// Started by bench, one per thread; not for users, so not listed.
Action add_run_worker(CLI::App& app) {
  app.add_subcommand("run-worker", "")->group("");
  return [] { return host::run_worker(); };
}

// ---- Parsing and dispatch ---------------------------------------------------

std::vector<std::string> option_names(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// CLI11 lists leftover arguments as "not expected"; a user who mistyped an
// option or a command learns more from its name and the nearest valid one.
std::string describe_leftovers(const CLI::App& app) {
  const CLI::App* command = &app;
  for (const CLI::App* sub : app.get_subcommands()) command = sub;
  const std::string where = command == &app ? "satrun" : "satrun " + command->get_name();
  const std::vector<std::string> leftovers = app.remaining(true);
  for (const std::string& argument : leftovers) {
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") continue;
    const std::string name = argument.substr(0, argument.find('='));
    std::string message = where + ": unknown option '" + name + "'";
    if (const auto nearest = host::nearest_name(name, option_names(*command)))
      message += " (did you mean '" + *nearest + "'?)";
    return message;
  }
  const std::string word = leftovers.empty() ? std::string() : leftovers.front();
  if (command != &app) return where + ": unexpected argument '" + word + "'";
  std::vector<std::string> commands;
  for (const CLI::App* sub : app.get_subcommands({})) commands.push_back(sub->get_name());
  std::string message = "satrun: unknown command '" + word + "'";
  if (const auto nearest = host::nearest_name(word, commands)) message += " (did you mean '" + *nearest + "'?)";
  return message;
}

int report_usage_error(const CLI::App& app, const CLI::ParseError& error) {
  // An argument left unused (a mistyped option or command) is named first:
  // it is usually the cause of whatever else went wrong, such as a
  // required option reported missing.
  const bool leftovers = !app.remaining(true).empty();
  std::cerr << (leftovers ? describe_leftovers(app) : "satrun: " + std::string(error.what()))
            << "\n(run 'satrun help' or 'satrun help COMMAND')\n";
  return usage_status;
}

int run_satrun(int argc, char** argv) {
  CLI::App app{"satrun: loads a SAT solver module, runs it on challenges, checks and measures the results", "satrun"};
  app.require_subcommand(1);
  const std::string default_module = host::default_module_path();
  app.set_version_flag(
      "--version", [default_module] { return host::version_text(default_module); },
      "print the version, build and target of satrun and its module");
  const std::vector<std::pair<std::string, Action>> commands = {
      {"solve", add_solve(app, default_module)},
      {"generate", add_generate(app)},
      {"help", add_help(app)},
      {"module-help", add_module_help(app, default_module)},
      {"verify", add_verify(app)},
      {"bench", add_bench(app, default_module)},
      {"plot", add_plot(app)},
      {"summary", add_summary(app)},
      {"replay", add_replay(app)},
      {"run-worker", add_run_worker(app)},
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    return report_usage_error(app, error);
  }

  try {
    for (const auto& [name, action] : commands)
      if (app.got_subcommand(name)) return action();
  } catch (const host::OutputError& error) {
    if (host::interrupted_output_signal() != 0) return output_status;
    std::cerr << "satrun: " << error.what() << '\n';
    return output_status;
  } catch (const std::exception& error) {
    // InputError, ModuleError and whatever else stopped the command before
    // it finished: the message names what failed.
    std::cerr << "satrun: " << error.what() << '\n';
    return usage_status;
  }
  return usage_status;
}

// Standard output is buffered, so a full disk or a closed pipe often shows
// only when the last buffer is written: a command's status stands only once
// everything it printed has reached its destination. An interruption that
// ended a blocked write gives the signal's status instead.
int flush_standard_output(int status) {
  std::cout.flush();
  if (const int signal = host::interrupted_output_signal(); signal != 0) {
    std::cerr << "satrun: interrupted by " << host::signal_name(signal) << " while " << host::interrupted_output_name()
              << " was blocked; the output is incomplete\n";
    return host::status_for_signal(signal);
  }
  if (status == output_status) return status;  // already reported
  if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = host::standard_output_error();
    std::cerr << "satrun: standard output could not be written"
              << (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()) << '\n';
    return output_status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is an output that could not be written (status 5 and a
  // message), not a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  host::use_waking_standard_output();
  return flush_standard_output(run_satrun(argc, argv));
}
