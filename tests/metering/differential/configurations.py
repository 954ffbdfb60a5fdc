# The builds the differential stage compares: one row per combination of
# the pass's options, the first row the reference (every block metered
# where it runs, into the thread-locals, with the 64-bit constants
# themselves). The product is the row without options. A file given with
# --configurations (JSON: a list of {"name": ..., "options": [...]}, the
# reference first) takes the place of this table.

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
