#!/usr/bin/env python3
"""The READMEs' examples and option tables, checked against satrun itself.

  readme_check.py examples SATRUN README...
      runs every satrun command of the READMEs' code blocks as written, in
      order, from a scratch folder where examples/ and build/ are the
      repository's and satrun is on PATH. A command exits 0 unless its
      comment says another status ("# exit status 10"). A code block after
      a line "<!-- not run: REASON -->" is not run (it needs a cluster, say),
      but the files of examples/ it names must exist.
  readme_check.py options SATRUN README
      compares each table under a heading "### `satrun COMMAND`" with the
      options and positionals that `satrun help COMMAND` lists.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

SATRUN_COMMAND = re.compile(r"^(?:\$ )?((?:build/bin/)?satrun\b.*)$")
STATUS_COMMENT = re.compile(r"exit(?:s| status)? (\d+)")
EXAMPLE_FILE = re.compile(r"examples/[A-Za-z0-9_.\-]+")


def code_blocks(text):
    """Yields (first line number, lines, run) for each code block: fenced,
    or indented by four spaces after a blank line."""
    lines = text.split("\n")
    i = 0
    skip_next = False
    while i < len(lines):
        line = lines[i]
        if line.startswith("<!-- not run"):
            skip_next = True
        elif line.startswith("```"):
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            yield start + 1, lines[start:i], not skip_next
            skip_next = False
        elif line.startswith("    ") and (i == 0 or lines[i - 1].strip() == "" or lines[i - 1].startswith("<!--")):
            start = i
            while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
                i += 1
            yield start + 1, [l[4:] for l in lines[start:i]], not skip_next
            skip_next = False
            continue
        i += 1


def commands(block):
    """Yields (offset, command, expected status) for each satrun command of
    a block, continuation lines joined."""
    k = 0
    while k < len(block):
        match = SATRUN_COMMAND.match(block[k].strip())
        if not match:
            k += 1
            continue
        start = k
        text = match.group(1)
        while text.endswith("\\") and k + 1 < len(block):
            k += 1
            text = text[:-1] + " " + block[k].strip()
        code, _, comment = text.partition("  #")
        status = STATUS_COMMENT.search(comment)
        yield start, code.strip(), int(status.group(1)) if status else 0
        k += 1


def run_examples(satrun, readmes):
    build = os.path.dirname(os.path.dirname(os.path.abspath(satrun)))
    failures = 0
    ran = 0
    with tempfile.TemporaryDirectory() as scratch:
        for readme in readmes:
            root = os.path.dirname(os.path.abspath(readme))
            while not os.path.isdir(os.path.join(root, "examples")) and root != "/":
                root = os.path.dirname(root)
            work = os.path.join(scratch, str(readmes.index(readme)))
            os.makedirs(work)
            os.symlink(os.path.join(root, "examples"), os.path.join(work, "examples"))
            os.symlink(build, os.path.join(work, "build"))
            environment = dict(os.environ, PATH=os.path.join(build, "bin") + os.pathsep + os.environ["PATH"])
            text = open(readme, encoding="utf-8").read()
            for line_number, block, run in code_blocks(text):
                for offset, command, status in commands(block):
                    where = f"{readme}:{line_number + offset}"
                    for name in EXAMPLE_FILE.findall(command):
                        if not os.path.exists(os.path.join(root, name)):
                            print(f"{where}: {name} is not in the repository")
                            failures += 1
                    if not run:
                        continue
                    ran += 1
                    done = subprocess.run(["bash", "-c", "set -o pipefail; " + command], cwd=work, env=environment,
                                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
                    if done.returncode != status:
                        print(f"{where}: '{command}' exited {done.returncode}, the README says {status}\n"
                              f"{done.stdout[-2000:]}{done.stderr[-2000:]}")
                        failures += 1
    print(f"{ran} README commands run, {failures} failed")
    return failures == 0 and ran > 0


def help_entries(satrun, command):
    """The option names (--long and -s) and positionals `satrun help COMMAND` lists."""
    text = subprocess.run([satrun, "help", command], capture_output=True, text=True, check=True).stdout
    names = set()
    section = None
    for line in text.split("\n"):
        if line in ("Positionals:", "Options:"):
            section = line
        elif section and line.startswith("  ") and not line.startswith("   "):
            head = line[2:].split()[0]
            if section == "Positionals:":
                names.add(head)
            else:
                names.update(n for n in head.split(",") if n != "-h" and n != "--help")
    return names


def table_entries(rows):
    names = set()
    for row in rows:
        cell = row.strip().strip("|").split("|")[0]
        for code in re.findall(r"`([^`]+)`", cell):
            words = code.replace(",", " ").split()
            if words and not words[0].startswith("-"):
                names.add(words[0])
            names.update(w for w in words if re.fullmatch(r"--?[a-z][a-z-]*", w))
    return names


def check_options(satrun, readme):
    text = open(readme, encoding="utf-8").read()
    failures = 0
    tables = 0
    for match in re.finditer(r"^### `satrun ([a-z-]+)`[^\n]*\n", text, re.M):
        command = match.group(1)
        rest = text[match.end():].split("\n")
        rows = []
        for line in rest:
            if line.startswith("#"):
                break
            if line.startswith("|"):
                rows.append(line)
            elif rows:
                break
        rows = [r for r in rows[2:]]  # past the header and its rule
        if not rows:
            continue
        tables += 1
        documented, listed = table_entries(rows), help_entries(satrun, command)
        for name in sorted(listed - documented):
            print(f"{readme}: `satrun {command}` lists {name}, the table does not")
            failures += 1
        for name in sorted(documented - listed):
            print(f"{readme}: the table of `satrun {command}` has {name}, satrun help {command} does not")
            failures += 1
    print(f"{tables} option tables checked, {failures} differences")
    return failures == 0 and tables > 0


def main():
    mode, satrun, readmes = sys.argv[1], sys.argv[2], sys.argv[3:]
    ok = run_examples(satrun, readmes) if mode == "examples" else all(check_options(satrun, r) for r in readmes)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
