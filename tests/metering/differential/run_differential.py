#!/usr/bin/env python3
"""Differential test of the metering pass on programs nobody here wrote.

Each program (a random C program from csmith, or a hand-made case) is built
with clang-14 at each optimisation level as a shared library: once unmetered,
and once metered for every row of the configuration table, the first row the
reference (every block metered where it runs). Each library runs in
differential_host, which writes the budget, calls the program's main and
reports the figures. Against the reference, every build must give the same
fuel, memory counters, number of commits and fuel of every commit, and the
output of the unmetered build; against the first row whose code carries the
same kind of constants, the same signature and the same signature of every
commit. Then at budgets of 0, 10 %, 50 % and 90 % of the reference's fuel and
one below it, every build must end alike: the same status (87 when
overdrawn), the same output up to and with the exhaustion line, the same
trace of commits.

A program whose unmetered build runs longer than a quarter of a second or
fails, whose main clang optimised to no return at all, or whose unmetered
build or reference row gives something else when run again (it has no
defined result), is set aside; a hand-made case set aside is a finding.

A build that clang fails on while the unmetered build compiles is a crash of
the plugin; a run that ends on a signal is a crash of the program. Each
difference and crash is listed with the command lines to reproduce it, and
the program's folder is kept; the summary gives, per level and row, the
programs compared, those that differed and the crashes. Exit status 1 when
anything differed or crashed, 2 on bad arguments.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from configurations import from_combinations, widened  # noqa: E402

CSMITH_INCLUDE = "/usr/include/csmith"
# Small programs: they compile in a fifth of a second and most run in
# milliseconds, so thousands fit in an hour. Those that run longer
# unmetered are left out (most of them loop for minutes).
CSMITH_OPTIONS = ["--max-funcs", "5", "--max-block-depth", "3"]
LEVELS = ["-O0", "-O2"]
BUDGET_FRACTIONS = [(0, 10), (1, 10), (1, 2), (9, 10)]
# Fields of the host's figures line that every build shares with the
# reference, and those it shares with the rows of its kind of constants.
SHARED_FIELDS = ["returned", "fuel", "current", "total", "peak", "commits", "fuel_trace"]
CONSTANT_FIELDS = ["signature", "trace"]
UNMETERED_SECONDS = 0.25
METERED_SECONDS = 30.0


class Tools:
    def __init__(self, args):
        self.plugin = os.path.abspath(args.plugin)
        self.host = os.path.abspath(args.host)
        self.runtime_dir = os.path.abspath(args.runtime)
        self.work = os.path.abspath(args.work)
        self.include = os.path.abspath(args.include)


def metering_flags(tools, options):
    flags = [f"-fpass-plugin={tools.plugin}"]
    if options:
        flags += ["-Xclang", "-load", "-Xclang", tools.plugin]
        for option in options:
            flags += ["-mllvm", option]
    return flags


def compiler_for(source):
    """A C program's main becomes the host's entry; a C++ case defines
    extern "C" program_main itself."""
    if source.endswith(".cpp"):
        return ["clang++-14", "-std=c++20"]
    return ["clang-14", "-Dmain=program_main"]


def run_command(command, timeout=300):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
        return done.returncode, done.stdout + done.stderr
    except subprocess.TimeoutExpired:
        return None, "timed out"


def build_runtime(tools, configuration):
    """The tracing runtime, compiled with the row's options (the
    personality routine is metered code)."""
    folder = os.path.join(tools.work, "runtime", configuration["name"])
    os.makedirs(folder, exist_ok=True)
    objects = []
    for name in ["runtime.cpp", "personality.cpp"]:
        target = os.path.join(folder, name.replace(".cpp", ".o"))
        command = (["clang++-14", "-std=c++20", "-O2", "-fPIC", "-fvisibility=hidden",
                    "-DMETERING_TRACE_COMMITS", "-c", os.path.join(tools.runtime_dir, name),
                    "-o", target] + metering_flags(tools, configuration["options"]))
        status, output = run_command(command)
        if status != 0:
            raise SystemExit(f"run_differential: the tracing runtime does not build for "
                             f"{configuration['name']}:\n{shlex.join(command)}\n{output}")
        objects.append(target)
    return objects


def compile_command(tools, source, level, output, form="-c"):
    """The command that compiles a program at `level` into `output`, an
    object (-c) or the optimised IR (-S -emit-llvm)."""
    return (compiler_for(source) + [level, "-fPIC", "-w", "-I", tools.include] + form.split() +
            [source, "-o", output])


def build_library(tools, source, level, folder, name, options=None, runtime=()):
    """Compiles and links one build; returns (library or None, commands, log)."""
    obj = os.path.join(folder, name + ".o")
    library = os.path.join(folder, name + ".so")
    compile_command_line = compile_command(tools, source, level, obj)
    if options is not None:
        compile_command_line += metering_flags(tools, options)
    # A C program has no frame for the personality routine, which needs the
    # C++ library.
    if not source.endswith(".cpp"):
        runtime = [path for path in runtime if not path.endswith("personality.o")]
    link_command = (["clang++-14" if source.endswith(".cpp") else "clang-14", "-shared",
                     "-fuse-ld=lld", "-Wl,-Bsymbolic", "-o", library, obj] + list(runtime))
    commands = [compile_command_line, link_command]
    for command in commands:
        status, output = run_command(command)
        if status != 0:
            return None, commands, output
    return library, commands, ""


def main_can_return(tools, source, level, folder):
    """Whether the program's main, as clang optimises it at `level`, has a
    return at all. Where it proved every path undefined it ends in a lone
    unreachable, and a run "returns" whatever the code after it does."""
    listing = os.path.join(folder, "unmetered.ll")
    status, _ = run_command(compile_command(tools, source, level, listing, "-S -emit-llvm"))
    if status != 0:
        return True
    inside = False
    with open(listing) as text:
        for line in text:
            if line.startswith("define ") and "@program_main(" in line:
                inside = True
            elif inside and line.startswith("}"):
                return False
            elif inside and line.lstrip().startswith("ret "):
                return True
    return True


def parse_figures(text):
    for line in reversed(text.splitlines()):
        if line.startswith("figures "):
            return dict(field.split("=", 1) for field in line.split()[1:])
    return None


class Outcome:
    def __init__(self, status, stdout, figures):
        self.status = status      # exit status, -signal, or None on timeout
        self.stdout = stdout
        self.figures = figures


def run_library(tools, library, budget=None, seconds=METERED_SECONDS):
    command = [tools.host, library]
    if budget is not None:
        command += ["--budget", str(budget)]
    try:
        done = subprocess.run(command, capture_output=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        return Outcome(None, b"", None), command
    figures = parse_figures(done.stderr.decode(errors="replace"))
    return Outcome(done.returncode, done.stdout, figures), command


class Report:
    """Everything found, kept per level and row; safe across threads."""

    def __init__(self, configurations):
        self.lock = threading.Lock()
        self.names = [c["name"] for c in configurations]
        self.compared = {}
        self.differing = {}
        self.compile_crashes = {}
        self.run_crashes = {}
        self.skipped = {}
        self.findings = []

    def count(self, table, key, program=None):
        with self.lock:
            if program is None:
                table[key] = table.get(key, 0) + 1
            else:
                table.setdefault(key, set()).add(program)

    def find(self, text):
        with self.lock:
            self.findings.append(text)
            print(text, flush=True)

    def failed(self):
        return bool(self.findings)


def describe(value):
    if isinstance(value, bytes):
        text = value.decode(errors="replace")
        return repr(text if len(text) < 300 else text[:140] + " ... " + text[-140:])
    return repr(value)


class ProgramRun:
    """One program at one level: its builds, runs and comparisons."""

    def __init__(self, tools, report, configurations, runtimes, program, source, level,
                 must_run=False):
        self.tools = tools
        self.report = report
        self.configurations = configurations
        self.runtimes = runtimes
        self.program = program
        self.source = source
        self.level = level
        self.folder = os.path.join(os.path.dirname(source), level.lstrip("-"))
        # A hand-made case that cannot be compared is a finding, not a skip.
        self.must_run = must_run
        self.commands = {}
        self.notes = {}
        self.differed = False

    def note(self, configuration, text, command=None):
        self.differed = True
        self.report.count(self.report.differing, (self.level, configuration), self.program)
        self.notes.setdefault(configuration, []).append((text, command))

    def publish(self):
        """One finding per row: what differed (the first few), the row's
        build and the runs that show it."""
        for configuration, notes in self.notes.items():
            lines = [f"{self.program} {self.level} {configuration}: {len(notes)} differences"]
            for text, _ in notes[:6]:
                lines.append("  " + text)
            for step in self.commands.get(configuration, []):
                lines.append("    " + shlex.join(step))
            for command in dict.fromkeys(shlex.join(c) for _, c in notes[:6] if c is not None):
                lines.append("    " + command)
            self.report.find("\n".join(lines))

    def skip(self, reason, detail=""):
        if self.must_run:
            self.note("unmetered", f"a hand-made case {reason}{detail}")
            self.publish()
        else:
            self.report.count(self.report.skipped, reason)

    def build_unmetered(self):
        os.makedirs(self.folder, exist_ok=True)
        unmetered, _, log = build_library(self.tools, self.source, self.level, self.folder,
                                          "unmetered")
        if unmetered is None:
            self.skip("that do not compile unmetered", ":\n" + log)
        return unmetered

    def build_metered(self):
        libraries = {}
        for configuration in self.configurations:
            name = configuration["name"]
            library, commands, log = build_library(self.tools, self.source, self.level, self.folder,
                                                   name, configuration["options"],
                                                   self.runtimes[name])
            self.commands[name] = commands
            if library is None:
                self.report.count(self.report.compile_crashes, (self.level, name), self.program)
                # The message and the pass's frames, not the driver's.
                lines = [line for line in log.splitlines() if "clang::" not in line]
                self.note(name, "clang fails on the metered build:\n" +
                          "\n".join("    | " + line for line in lines[:14]))
            libraries[name] = library
        return libraries

    def compare(self, name, outcome, expected, constants, command, budget, output):
        where = "full run" if budget is None else f"budget {budget}"
        if outcome.status is None:
            self.note(name, f"{where}: timed out", command)
            return
        if outcome.status < 0 or outcome.figures is None:
            self.report.count(self.report.run_crashes, (self.level, name), self.program)
            self.note(name, f"{where}: ended with status {outcome.status} and no figures", command)
            return
        if outcome.status != expected.status:
            self.note(name, f"{where}: status {outcome.status}, reference {expected.status}", command)
        if output is not None and outcome.stdout != output:
            self.note(name, f"{where}: output {describe(outcome.stdout)}, expected {describe(output)}",
                      command)
        for field in SHARED_FIELDS:
            if outcome.figures.get(field) != expected.figures.get(field):
                self.note(name, f"{where}: {field} {outcome.figures.get(field)}, reference "
                                f"{expected.figures.get(field)}", command)
        for field in CONSTANT_FIELDS:
            if outcome.figures.get(field) != constants.figures.get(field):
                self.note(name, f"{where}: {field} {outcome.figures.get(field)}, "
                                f"{constants_name_of(self.configurations, name)} "
                                f"{constants.figures.get(field)}", command)

    def runs_at(self, libraries, budget, seconds):
        outcomes = {}
        for configuration in self.configurations:
            name = configuration["name"]
            if libraries.get(name) is not None:
                outcomes[name] = run_library(self.tools, libraries[name], budget, seconds)
        return outcomes

    def check(self, outcomes, budget, output):
        reference = self.configurations[0]["name"]
        if reference not in outcomes:
            return
        expected = outcomes[reference][0]
        for configuration in self.configurations:
            name = configuration["name"]
            if name not in outcomes:
                continue
            outcome, command = outcomes[name]
            constants_name = constants_name_of(self.configurations, name)
            constants = outcomes.get(constants_name, (expected, None))[0]
            if constants.figures is None:
                constants = outcome
            # The output of a run cut short ends in the exhaustion line,
            # which carries the signature: it agrees within a kind of
            # constants only.
            wanted = output if budget is None else constants.stdout
            self.compare(name, outcome, expected, constants, command, budget, wanted)

    def repeats(self, unmetered, plain, libraries, full):
        """Whether the unmetered build and the reference give the same
        again. A program that does not (its result reads what memory or the
        registers happened to hold) is no test of the metering: it is set
        aside."""
        again, _ = run_library(self.tools, unmetered, seconds=UNMETERED_SECONDS)
        same = (again.status, again.stdout) == (plain.status, plain.stdout)
        reference = self.configurations[0]["name"]
        if same and full.get(reference) is not None:
            first = full[reference][0]
            second, _ = run_library(self.tools, libraries[reference], None, METERED_SECONDS)
            same = (second.status, second.stdout, second.figures) == \
                (first.status, first.stdout, first.figures)
        if not same:
            self.skip("whose unmetered or reference runs disagree with themselves")
        return same

    def run(self):
        unmetered = self.build_unmetered()
        if unmetered is None:
            return not self.must_run
        plain, _ = run_library(self.tools, unmetered, seconds=UNMETERED_SECONDS)
        if plain.status is None or plain.status != 0:
            self.skip("slower than the limit or failing unmetered",
                      f" (status {plain.status})")
            return not self.must_run
        if not main_can_return(self.tools, self.source, self.level, self.folder):
            self.skip("whose main, as clang optimises it, has no return")
            return not self.must_run
        libraries = self.build_metered()
        full = self.runs_at(libraries, None, METERED_SECONDS)
        if not self.repeats(unmetered, plain, libraries, full):
            return not self.must_run
        self.check(full, None, plain.stdout)
        reference = full.get(self.configurations[0]["name"])
        if reference is not None and reference[0].figures is not None:
            fuel = int(reference[0].figures["fuel"])
            budgets = sorted({fuel * part // whole for part, whole in BUDGET_FRACTIONS} |
                             {max(fuel - 1, 0)})
            for budget in budgets:
                self.check(self.runs_at(libraries, budget, METERED_SECONDS), budget, None)
        for configuration in self.configurations:
            self.report.count(self.report.compared, (self.level, configuration["name"]))
        self.publish()
        return not self.differed


def constants_name_of(configurations, name):
    """The first row whose code carries the same kind of constants."""
    row = next(c for c in configurations if c["name"] == name)
    return next(c["name"] for c in configurations if widened(c) == widened(row))


def generate(seed, folder):
    source = os.path.join(folder, "program.c")
    status, output = run_command(["csmith", "--seed", str(seed), *CSMITH_OPTIONS, "-o", source])
    if status != 0:
        raise SystemExit(f"run_differential: csmith --seed {seed} failed:\n{output}")
    return source


def check_program(tools, report, configurations, runtimes, program, source_of, levels, keep,
                  must_run):
    folder = os.path.join(tools.work, "programs", program.replace(" ", "-"))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    source = source_of(folder)
    clean = True
    for level in levels:
        run = ProgramRun(tools, report, configurations, runtimes, program, source, level, must_run)
        if not run.run():
            clean = False
    if clean and not keep:
        shutil.rmtree(folder, ignore_errors=True)


def case_source(path):
    def copy(folder):
        target = os.path.join(folder, os.path.basename(path))
        shutil.copy(path, target)
        return target
    return copy


def print_summary(report, configurations, levels, programs, started):
    print(f"\n{programs} programs in {time.time() - started:.0f} s")
    for reason, count in sorted(report.skipped.items()):
        print(f"  skipped: {count} program builds {reason}")
    width = max(len(c["name"]) for c in configurations)
    print(f"{'level':6} {'configuration':{width}} {'compared':>8} {'differing':>9} "
          f"{'compile crashes':>15} {'run crashes':>11}")
    for level in levels:
        for configuration in configurations:
            key = (level, configuration["name"])
            print(f"{level:6} {configuration['name']:{width}} {report.compared.get(key, 0):8} "
                  f"{len(report.differing.get(key, ())):9} "
                  f"{len(report.compile_crashes.get(key, ())):15} "
                  f"{len(report.run_crashes.get(key, ())):11}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="metering_pass.so")
    parser.add_argument("--host", required=True, help="differential_host")
    parser.add_argument("--runtime", required=True, help="folder of runtime.cpp and personality.cpp")
    parser.add_argument("--work", required=True, help="folder for the builds (kept for failures)")
    parser.add_argument("--include", default=CSMITH_INCLUDE, help="csmith's runtime headers")
    parser.add_argument("--programs", type=int, default=0, help="random programs to check")
    parser.add_argument("--seed", type=int, default=1, help="csmith seed of the first program")
    parser.add_argument("--cases", nargs="*", default=[], help="hand-made C or C++ cases")
    parser.add_argument("--levels", default=",".join(LEVELS), help="optimisation levels")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--combinations",
                        help="the rows: lines of flags, as metering_option_table combinations "
                             "prints them")
    parser.add_argument("--configurations", help="the rows: a JSON table of names and options")
    parser.add_argument("--keep", action="store_true", help="keep every program's builds")
    parser.add_argument("--stop-after", type=float, default=0,
                        help="seconds after which no further program is started (0: none)")
    args = parser.parse_args()
    levels = args.levels.split(",")
    if any(level not in {"-O0", "-O1", "-O2", "-O3", "-Os"} for level in levels):
        parser.error(f"--levels: unknown level in '{args.levels}'")
    if bool(args.configurations) == bool(args.combinations):
        parser.error("give the rows with one of --combinations and --configurations")
    if args.configurations:
        with open(args.configurations) as table:
            configurations = json.load(table)
    if args.combinations:
        with open(args.combinations) as lines:
            try:
                configurations = from_combinations(lines.read().splitlines())
            except ValueError as error:
                parser.error(f"--combinations {args.combinations}: {error}")
    for case in args.cases:
        if not os.path.isfile(case):
            parser.error(f"--cases: no file {case}")
    tools = Tools(args)
    os.makedirs(tools.work, exist_ok=True)
    started = time.time()
    runtimes = {c["name"]: build_runtime(tools, c) for c in configurations}
    report = Report(configurations)
    work = [(os.path.splitext(os.path.basename(case))[0], case_source(os.path.abspath(case)), True)
            for case in args.cases]
    for seed in range(args.seed, args.seed + args.programs):
        work.append((f"csmith-{seed}", lambda folder, seed=seed: generate(seed, folder), False))
    checked = []

    def check_in_time(name, source, must_run):
        if args.stop_after and time.time() - started > args.stop_after:
            return
        check_program(tools, report, configurations, runtimes, name, source, levels, args.keep,
                      must_run)
        with report.lock:
            checked.append(name)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(check_in_time, *item) for item in work]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            future.result()
            if done % 100 == 0:
                print(f"run_differential: {done} of {len(work)} programs, "
                      f"{time.time() - started:.0f} s", file=sys.stderr, flush=True)
    if len(checked) < len(work):
        print(f"\nstopped after {args.stop_after:.0f} s: {len(work) - len(checked)} programs not checked")
    print_summary(report, configurations, levels, len(checked), started)
    return 1 if report.failed() else 0


if __name__ == "__main__":
    sys.exit(main())
