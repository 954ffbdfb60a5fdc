#!/usr/bin/env python3
"""The README's table of the pass's options must be the one the options
table generates: metering_option_table readme, line for line, as one block.

Usage: check_option_rows.py METERING_OPTION_TABLE README.md
Exits 1 naming the first line that differs."""
import subprocess
import sys


def main(program, readme_path):
    expected = subprocess.run([program, "readme"], check=True, capture_output=True,
                              text=True).stdout.splitlines()
    with open(readme_path, encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    try:
        start = lines.index(expected[0])
    except ValueError:
        print(f"{readme_path}: no table of options (looked for '{expected[0]}')")
        return 1
    found = lines[start:start + len(expected)]
    for number, (want, have) in enumerate(zip(expected, found), start + 1):
        if want != have:
            print(f"{readme_path}:{number}: the options table says\n  {want}\nthe README has\n  {have}")
            return 1
    if len(found) < len(expected):
        print(f"{readme_path}: the table of options ends after {len(found)} of {len(expected)} lines")
        return 1
    after = start + len(expected)
    if after < len(lines) and lines[after].startswith("|"):
        print(f"{readme_path}:{after + 1}: a row the options table does not have: {lines[after]}")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
