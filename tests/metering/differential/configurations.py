# The builds the differential stage compares: one row per combination of
# the pass's options, the first row the reference (every block metered
# where it runs, into the thread-locals, with the 64-bit constants
# themselves). The rows come from the pass's own table of options: the lines
# that `metering_option_table combinations` prints, every combination of
# flags the table allows, the product's first (from_combinations below). A
# JSON list of {"name": ..., "options": [...]}, the reference first, may
# give others (run_differential.py --configurations).

FULL_CONSTANTS = "-metering-widened-signature-constants=false"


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
