# The builds the differential stage compares: one row per combination of
# the pass's options, the first row the reference (every block metered
# where it runs, into the thread-locals, with the 64-bit constants
# themselves). The product is the row without options. Two other sources
# take the place of this table: --combinations, the lines that
# `metering_option_table combinations` prints (every combination of flags
# the pass's own table allows, the product's first), and --configurations,
# a JSON list of {"name": ..., "options": [...]}, the reference first.

PER_BLOCK = [
    "-metering-accumulate-in-registers=false",
    "-metering-carry-offsets=false",
    "-metering-split-skip-edges=false",
    "-metering-merge-equivalent-blocks=false",
    "-metering-merge-branch-arms=false",
    "-metering-loops-at-exits=false",
]
FULL_CONSTANTS = "-metering-widened-signature-constants=false"

CONFIGURATIONS = [
    {"name": "reference", "options": PER_BLOCK + [FULL_CONSTANTS]},
    # The reference of the signatures of the rows with widened constants.
    {"name": "per-block-widened", "options": PER_BLOCK},
    {"name": "product", "options": []},
    {"name": "product-full-constants", "options": [FULL_CONSTANTS]},
    {"name": "offsets-no-skip-edges", "options": ["-metering-split-skip-edges=false"]},
    {"name": "offsets-loops-per-block", "options": ["-metering-loops-at-exits=false"]},
    # Without offsets: merged blocks, riding arms and loops at exits.
    {"name": "merges", "options": ["-metering-carry-offsets=false"]},
    {"name": "merges-no-arms", "options": ["-metering-carry-offsets=false",
                                           "-metering-merge-branch-arms=false"]},
    # The build of native_sat_per_block.
    {"name": "per-block-twin", "options": ["-metering-carry-offsets=false",
                                           "-metering-loops-at-exits=false",
                                           "-metering-merge-branch-arms=false"]},
    {"name": "in-registers-per-block", "options": PER_BLOCK[1:]},
    # Every block updates the thread-locals itself; merges and loops apply.
    {"name": "in-memory", "options": ["-metering-accumulate-in-registers=false"]},
]


def widened(configuration):
    """Whether the row's code carries widened constants: its signatures
    compare with the rows that do alike."""
    return FULL_CONSTANTS not in configuration["options"]


def from_combinations(lines):
    """Rows from lines of flag assignments ("-metering-x=true -metering-y=false
    ..."), the first the product's. Each row is named by the flags it turns
    off; the one with every flag off (added when missing) is the reference,
    and the one with every flag off but the widened constants follows it as
    the reference of the widened signatures."""
    rows = []
    for line in lines:
        options = line.split()
        if not options:
            continue
        off = [o[1:].split("=")[0].removeprefix("metering-") for o in options if o.endswith("=false")]
        rows.append({"name": "off:" + ",".join(off) if off else "product", "options": options})
    if not rows:
        raise ValueError("no combinations")
    flags = [o.split("=")[0] for o in rows[0]["options"]]
    all_off = [f + "=false" for f in flags]
    widened_only = [f + ("=true" if f + "=false" == FULL_CONSTANTS else "=false") for f in flags]

    def take(options, name):
        for row in rows:
            if sorted(row["options"]) == sorted(options):
                rows.remove(row)
                break
        return {"name": name, "options": options}

    first = [take(all_off, "reference")]
    if FULL_CONSTANTS in all_off:
        first.append(take(widened_only, "per-block-widened"))
    return first + rows
