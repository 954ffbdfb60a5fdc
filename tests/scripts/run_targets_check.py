#!/usr/bin/env python3
"""scripts/run.sh builds only what it runs: the targets it names, and all
they depend on, are targets of a build configured without the tests and the
benchmarks. Both builds are configured afresh in a scratch folder and their
target graphs read from CMake's --graphviz output.

  run_targets_check.py SOURCE_DIR CMAKE
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')


def target_graph(cmake, source, build, options):
    dot = os.path.join(build, "targets.dot")
    subprocess.run([cmake, "-S", source, "-B", build, f"--graphviz={dot}", *options], check=True,
                   stdout=subprocess.DEVNULL)
    names, edges = {}, {}
    for line in open(dot, encoding="utf-8"):
        if match := NODE.match(line):
            names[match.group(1)] = match.group(2)
        elif match := EDGE.match(line):
            edges.setdefault(match.group(1), set()).add(match.group(2))
    graph = {name: set() for name in names.values()}
    for node, targets in edges.items():
        graph[names[node]].update(names[t] for t in targets)
    return graph


def run_targets(source):
    text = open(os.path.join(source, "scripts", "run.sh"), encoding="utf-8").read()
    match = re.search(r'BUILD_TARGETS="([^"]+)"', text)
    if not match:
        sys.exit("scripts/run.sh names no BUILD_TARGETS: it would build everything")
    return shlex.split(match.group(1))


def main():
    source, cmake = sys.argv[1], sys.argv[2]
    wanted = run_targets(source)
    with tempfile.TemporaryDirectory() as scratch:
        full = target_graph(cmake, source, os.path.join(scratch, "full"), [])
        bare = target_graph(cmake, source, os.path.join(scratch, "bare"),
                            ["-DNATIVE_SAT_TESTS=OFF", "-DNATIVE_SAT_BENCHMARKS=OFF"])
    failures = [f"scripts/run.sh builds {name}, which is no target" for name in wanted if name not in full]
    built, todo = set(), [name for name in wanted if name in full]
    while todo:
        name = todo.pop()
        if name not in built:
            built.add(name)
            todo.extend(full[name])
    failures += [f"scripts/run.sh builds {name}, a target of the tests or benchmarks"
                 for name in sorted(built - set(bare))]
    for failure in failures:
        print(failure)
    print(f"scripts/run.sh builds {len(built)} targets: {' '.join(sorted(built))}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
