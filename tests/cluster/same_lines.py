#!/usr/bin/env python3
"""Checks that two files of bench lines hold the same runs in the same order.

    same_lines.py EXPECTED ACTUAL [--mixed]

Every field must be equal except those that depend on the clock, the kernel
or the run's own process (host/README.md lists them): how long it took, the
peak resident set, the keys drawn for the run's process, and the fuel, the
runtime signature and the exhaustion line naming the fuel, which move with
those keys. With --mixed the lines must also hold both
solved and unsolved runs, so that the solved sets are actually compared.
Exit status 0 when equal, 1 with the differences named.
"""

import json
import sys

PROCESS_DEPENDENT_FIELDS = (
    "seconds",
    "processor_seconds",
    "peak_resident_bytes",
    "process_keys",
    "fuel_used",
    "fuel_remaining",
    "runtime_signature",
    "module_output",
)
SHOWN_DIFFERENCES = 10


def read_lines(path):
    runs = []
    with open(path, encoding="utf-8") as file:
        for number, text in enumerate(file, start=1):
            try:
                run = json.loads(text)
            except json.JSONDecodeError as error:
                sys.exit(f"{path}:{number}: not a JSON line ({error})")
            if not isinstance(run, dict):
                sys.exit(f"{path}:{number}: not a JSON object")
            runs.append(run)
    return runs


def comparable(run):
    return {key: value for key, value in run.items() if key not in PROCESS_DEPENDENT_FIELDS}


def differences(expected, actual):
    found = []
    if len(expected) != len(actual):
        found.append(f"{len(expected)} lines expected, {len(actual)} found")
    for number, (want, got) in enumerate(zip(expected, actual), start=1):
        want, got = comparable(want), comparable(got)
        for key in sorted(want.keys() | got.keys()):
            if want.get(key, "<absent>") != got.get(key, "<absent>"):
                found.append(f"line {number} (job {want.get('job')}): {key} expected "
                             f"{json.dumps(want.get(key, '<absent>'))}, found "
                             f"{json.dumps(got.get(key, '<absent>'))}")
    return found


def main(arguments):
    mixed = "--mixed" in arguments
    paths = [argument for argument in arguments if argument != "--mixed"]
    if len(paths) != 2:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    expected, actual = read_lines(paths[0]), read_lines(paths[1])
    found = differences(expected, actual)
    solved = sum(1 for run in expected if run.get("solved") is True)
    if mixed and (solved == 0 or solved == len(expected)):
        found.append(f"{paths[0]}: {solved} of {len(expected)} runs solved; "
                     "the grid needs both outcomes for the comparison to mean something")
    if found:
        print(f"{paths[1]} differs from {paths[0]}:", file=sys.stderr)
        for line in found[:SHOWN_DIFFERENCES]:
            print(f"  {line}", file=sys.stderr)
        if len(found) > SHOWN_DIFFERENCES:
            print(f"  ... and {len(found) - SHOWN_DIFFERENCES} more", file=sys.stderr)
        return 1
    print(f"{paths[1]}: the same {len(actual)} runs as {paths[0]} "
          f"({solved} solved), timing fields aside")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
