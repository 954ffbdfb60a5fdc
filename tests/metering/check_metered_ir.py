#!/usr/bin/env python3
"""Structural check of the metered module's code, read from the textual IR
that clang emits for every translation unit through the metering plugin.

For every metered function:
  - every block carries at most one fuel add and exactly as many signature
    xors as fuel adds;
  - a block marked as merged (its cost rides on an earlier block's metering)
    or as charged at the exits of its loop carries none of its own;
  - any other block without metering does no work of its own: it holds only phis,
    unconditional branches, returns, unreachable, annotations, the flush of
    pending figures, the commit, or the accounting the pass inserted (and the
    tail of a block split by that accounting, which the head meters);
  - every return is immediately preceded by a call of __commit_tls, and no
    call is a musttail call;
  - every block but the first is entered from somewhere (a charge put on an
    edge that a later split took away would sit in a block nobody enters).
Excluded functions (the runtime, start-up glue, out-of-line atomics) must
contain no commit at all.

Usage: check_metered_ir.py FILE.ll...   Exits 1 with one line per fault.
"""
import re
import sys

EXCLUDED = re.compile(r"^(__commit_tls|__check_fuel|_GLOBAL__sub_[ID]_.*|__cxx_global_var_init.*|"
                      r"__cxx_global_array_dtor.*|__atomic_.*|__sync_.*|__aarch64_.*)$")
DEFINE = re.compile(r"^define .*?@(\"[^\"]+\"|[\w.$]+)\(")
LABEL = re.compile(r"^([\w.$\-]+):(?:\s+; preds = (.*))?")
COMMIT = "call void @__commit_tls()"
FREE = re.compile(
    r"= phi |^br label |^ret |^unreachable|call void @llvm\.(dbg|lifetime|assume|experimental\.noalias)|"
    r"@__thread_local_(fuel_used|runtime_signature)|!metering\.flush|" + re.escape(COMMIT))


def instruction_lines(body):
    """Joins continuation lines (invoke's 'to label', landingpad clauses)."""
    merged = []
    for line in body:
        if line.startswith("          ") and merged:
            merged[-1] += " " + line.strip()
        else:
            merged.append(line.strip())
    return merged


def parse_functions(text):
    name, blocks, current = None, None, None
    for raw in text.splitlines():
        if name is None:
            match = DEFINE.match(raw)
            if match:
                name = match.group(1).strip('"')
                current = {"label": "entry", "preds": [], "lines": []}
                blocks = [current]
            continue
        if raw.startswith("}"):
            yield name, blocks
            name = None
            continue
        match = LABEL.match(raw)
        if match:
            preds = [p.strip().lstrip("%") for p in (match.group(2) or "").split(",") if p.strip()]
            current = {"label": match.group(1), "preds": preds, "lines": []}
            blocks.append(current)
        elif raw.strip() and not raw.strip().startswith(";"):
            current["lines"].append(raw)


def check_function(name, blocks, faults):
    for block in blocks:
        block["lines"] = instruction_lines(block["lines"])
    if EXCLUDED.match(name):
        if any(COMMIT in line for block in blocks for line in block["lines"]):
            faults.append(f"{name}: excluded routine commits")
        return 0
    inserted = {b["label"] for b in blocks
                if b["lines"] and all("!metering.memory" in line for line in b["lines"])}
    metered = 0
    for block in blocks:
        lines = block["lines"]
        where = f"{name}:{block['label']}"
        fuel = sum("!metering.fuel" in line for line in lines)
        signature = sum("!metering.signature" in line for line in lines)
        if fuel > 1 or fuel != signature:
            faults.append(f"{where}: {fuel} fuel adds, {signature} signature xors")
        metered += fuel
        if block is not blocks[0] and not block["preds"]:
            faults.append(f"{where}: block without predecessors")
        continuation = block["preds"] and all(p in inserted for p in block["preds"])
        merged = any("!metering.merged" in line or "!metering.at.exits" in line for line in lines)
        if merged and fuel:
            faults.append(f"{where}: merged block carries metering of its own")
        if fuel == 0 and block["label"] not in inserted and not continuation and not merged:
            work = [line for line in lines
                    if not FREE.search(line) and "!metering.memory" not in line]
            if work:
                faults.append(f"{where}: unmetered block does work: {work[0]}")
        for index, line in enumerate(lines):
            if line.startswith("ret ") and (index == 0 or COMMIT not in lines[index - 1]):
                faults.append(f"{where}: return without a commit right before it")
            if "musttail call" in line:
                faults.append(f"{where}: musttail call")
    return metered


def main(paths):
    faults, functions, metered_blocks = [], 0, 0
    for path in paths:
        with open(path, encoding="utf-8") as source:
            for name, blocks in parse_functions(source.read()):
                functions += 1
                metered_blocks += check_function(name, blocks, faults)
    for fault in faults:
        print(fault)
    print(f"{functions} functions, {metered_blocks} metered blocks, {len(faults)} faults")
    if functions == 0 or metered_blocks == 0:
        print("no metered code found")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
