#!/usr/bin/env python3
"""Writes the benchmark table of docs/performance.md from one run's Google Benchmark JSON output.

    scripts/bench-table.py RUN.json [DOC]      (scripts/bench.sh --table runs the benchmarks and calls this)

The table goes between the markers <!-- bench:begin --> and <!-- bench:end --> of DOC (default
docs/performance.md); the rest of the document is left as it is. Each row is one benchmark: what it measures in
plain words (from the table below, or from the benchmark's own name when the table has no line for it), its
name, its time (the median over the repetitions when the run repeated them) and its counters.
"""
import json
import re
import sys
from pathlib import Path

# What each benchmark measures, by its name without "BM_" and without Google Benchmark's run options
# (/iterations:N, /manual_time). "{0}" stands for the benchmark's first argument. The rows of the table come
# in this order; a benchmark missing here still gets a row, after these, described from its name.
DESCRIPTIONS = [
    ("FrameWithEveryDialogOpen",
     "one frame with every dialog open: 14 drawing modules with their items placed and animations running, "
     "every registered draw callback for each cell its control shows (135 calls), and the HP/MP container's "
     "`Update` (`bench/FrameBench.cpp`; against 16.7 ms at 60 Hz; test host)"),
    ("DispatchUnmatched", "`DispatchEvent` on a 24-row map, event not in the map"),
    ("DispatchCapabilityUnmatched",
     "`DispatchEvent` on the fighting-capability module's map (24 rows), event not in the map"),
    ("DispatchLastRow", "`DispatchEvent` on a 24-row map, event in the last row (trivial handler)"),
    ("UnscrambleDecodedCatalogueText", "`UnscrambleText` of a catalogue name already decoded (600 texts cached)"),
    ("UnscrambleDecodedText", "`UnscrambleText` of a text of {0} bytes already decoded"),
    ("RefineDrawWhileWaiting", "refine: one draw of the animation control while the refine waits for the server"),
    ("RefineListStonesAgain",
     "refine: listing the stones anew after the server moved items (two stones, test host)"),
    ("CapabilityTriggerTypical",
     "fighting capability: one trigger event, recompute and own-tree rebuild; typical player: 19 equipped items "
     "with one gem each, two pets"),
    ("CapabilityTriggerHeavy",
     "fighting capability: one trigger event, recompute and own-tree rebuild; heavy player: 19 items with three "
     "gems, two cast attributes and three embroidered holes each; five pets with six items each; five container "
     "items of 52 keys; every category buffer full"),
    ("ComposeDrawWhileWaiting",
     "gem compose: one draw of the animation control while the compose waits for the server"),
    ("ComposeDrawFullGrid", "gem compose: one frame of the dialog grid, cells 0 to 5 with the preview"),
    ("ComposeInventoryChanged",
     "gem compose: `InventoryChanged` with four gems, a charm and a full bag (evaluation, cell 5 remade, event 69)"),
    ("ComposeReply", "gem compose: the compose reply (refresh, message, cue)"),
    ("InlayDrawBothCells", "inlay: both cells of the open dialog drawn (one frame)"),
    ("InlayCursorWhilePicking", "inlay: cursor query and hover while picking (one frame)"),
    ("InlayInventoryChangedFullBag",
     "inlay: `InventoryChanged` with the dialog open and a full bag (120 cells, charm search)"),
    ("DecomposeInventoryChanged", "gem decompose: `InventoryChanged` with a gem chosen and a full bag"),
    ("DecomposeChooseGem", "gem decompose: choosing a gem again (six views made, six released)"),
    ("RemovalDrawSelectedCell", "gem removal: one draw of the selected cell (the gem's link and the frame image)"),
    ("RemovalChooseEquipment",
     "gem removal: arming the tool and choosing an equipment with three gems (grid emptied, three views made)"),
    ("RemovalReply",
     "gem removal: the reply that resets the open dialog (message, grid emptied, three views released)"),
    ("RaiseDrawFullGrid", "raise and wash: drawing all six cells of a full wash grid"),
    ("RaiseMaterialPlacedOnAFullGrid",
     "raise and wash: placing a material onto a full wash grid (checks, copy, button state and rate)"),
    ("CastDrawWhileTheEffectPlays", "god-bless cast: one cell draw while the result effect plays"),
    ("CastDrawShowingTheRoll",
     "god-bless cast: the cell draw that shows the roll (two attributes with two lines each, current and rolled, "
     "four script events formatted by the host)"),
    ("CastPressWithAFullBag",
     "god-bless cast: pressing cast with a full bag, the talisman in the last cell, both passes scanning "
     "(test host)"),
    ("MergeDrawWhileTheEffectPlays", "attribute transfer: one cell draw while the result effect plays"),
    ("MergePlaceCompletingThePair",
     "attribute transfer: placing the old equipment next to the new one, tables 88 and 40 of 100 rows "
     "(test host)"),
    ("RepairPlaceAndReply", "repair: the equipment used from the bag and the success reply (test host)"),
    ("EmbroiderDrawCells4And5", "embroidery: one draw of cell 4 or 5 while both animate"),
    ("EmbroiderInventoryChangedFullBag",
     "embroidery: `InventoryChanged` on page 2 with a full bag (119 material stacks)"),
    ("EmbroiderRollReply",
     "embroidery: the roll reply (re-tie cell 0, three hole patterns, both counters started)"),
    ("SplitDrawFilledCell", "split: one cell draw of a filled output cell"),
    ("SplitDrawFrame", "split: a whole frame, the 16 cells of the four controls with 7 filled"),
    ("SplitPlaceMaterialEquipment",
     "split: the material equipment dragged in again (new copy and four outputs, the old ones released; "
     "test host)"),
    ("SplitPlaceAndReply", "split: the refine equipment placed again and the success reply (test host)"),
    ("ExchangePreviewReply",
     "exchange: the preview reply (result, four materials, the quality material, event 112; test host)"),
    ("LockPointerMoveWhileArmed", "lock: a pointer move while armed, far from the first position"),
    ("LockChooseTarget", "lock: arm, choose a lockable equipment (event 389) and reset"),
    ("SuitPreviewDraw",
     "outfits: one draw of the preview control (10 model calls, backdrop, two commands)"),
    ("SuitCurrentOutfitCellDraw",
     "outfits: one draw of the current outfit's list cell (image, label, selection effect)"),
    ("SuitListReplyOfFiveFullOutfits", "outfits: the server's list of five full outfits (merge, dress the preview)"),
    ("SuitInventoryChangedFullBag",
     "outfits: `InventoryChanged` with a full bag and a full preview (every match of 19 cells over 139)"),
    ("HpMpDrawHpBar", "HP/MP container: one draw of the HP bar (clip and image)"),
    ("HpMpDrawRestoreAnimation", "HP/MP container: one draw of a restore animation row (the effect on its arc)"),
    ("HpMpDrawPanelFrame", "HP/MP container: a whole panel frame (both bars, both animations)"),
    ("HpMpRestoreEvent",
     "HP/MP container: a restore event (number, text, effect, two script events, refill check)"),
    ("ReputationRecordCrossingALevel",
     "reputation: a record that crosses a level (two messages, the effect, two posted events)"),
    ("EquipOtherCursorQueryPicking",
     "equipment menu: a cursor query in the split tool's pick mode (its own cursor from the table-3 row)"),
    ("EquipOtherFillContextMenu", "equipment menu: `FillContextMenu` with all five entries allowed by the filter"),
    ("EquipOtherChooseEquipment",
     "equipment menu: a pick-mode click choosing an equipment (checks, event 70 with its coloured text; "
     "test host)"),
]

BEGIN = "<!-- bench:begin -->\n"
END = "<!-- bench:end -->"
RUN_OPTION = re.compile(r"^(iterations|repeats|threads|min_time|min_warmup_time):|^(manual_time|real_time|process_time)$")
NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def split_name(run_name):
    """BM_Name/arg/iterations:N/manual_time -> ("Name", ["arg"])."""
    parts = run_name.split("/")
    family = parts[0][3:] if parts[0].startswith("BM_") else parts[0]
    return family, [p for p in parts[1:] if not RUN_OPTION.search(p)]


def words_of(family, args):
    """A description from the name alone: DrawWholeFrame -> "draw whole frame"."""
    words = re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", " ", family).split()
    words = [w.lower() if w[1:].islower() or len(w) == 1 else w for w in words]
    return " ".join(words) + "".join(f", {a}" for a in args)


def describe(family, args, table):
    text = table.get(family)
    return text.format(*args) if text is not None else words_of(family, args)


def number(value):
    """Three significant digits, no exponent, thousands grouped."""
    if float(value).is_integer():
        return f"{int(value):,}"
    digits = max(0, 2 - int(f"{abs(value):e}".split("e")[1]))
    return f"{value:,.{digits}f}"


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{number(ns / scale)} {unit}"
    return f"{number(ns)} ns"


def counter_cells(entry, known):
    allocations, others = [], []
    for key, value in entry.items():
        if key in known or not isinstance(value, (int, float)):
            continue
        if key.startswith("allocs_per_"):
            allocations.append(f"{number(value)} per {key[len('allocs_per_'):].replace('_', ' ')}")
        else:
            others.append(f"{key.replace('_', ' ')} {number(value)}")
    return "; ".join(allocations) or "not counted", "; ".join(others)


KNOWN_FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
                "aggregate_name", "aggregate_unit", "error_occurred", "error_message"}


def rows_of(run):
    """One entry per benchmark: the median aggregate when there is one, else the last plain run."""
    chosen = {}
    order = []
    for entry in run["benchmarks"]:
        name = entry["run_name"]
        if name not in order:
            order.append(name)
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                chosen[name] = entry
        elif chosen.get(name, {}).get("aggregate_name") != "median":
            chosen[name] = entry
    return [chosen[name] for name in order if name in chosen]


def table(run):
    described = dict(DESCRIPTIONS)
    rank = {family: i for i, (family, _) in enumerate(DESCRIPTIONS)}
    entries = rows_of(run)
    entries.sort(key=lambda e: rank.get(split_name(e["run_name"])[0], len(rank)))  # stable: run order after
    context = run["context"]
    repeated = any(e.get("run_type") == "aggregate" for e in entries)
    lines = [
        f"Generated by `scripts/bench.sh --table` on {context['date'][:10]} from one run of the benchmarks\n"
        f"({'the median of ' + str(entries[0]['repetitions']) + ' repetitions' if repeated else 'one repetition'}"
        f" each), on a machine with {context['num_cpus']} cores"
        + (f" at {context['mhz_per_cpu']} MHz" if context.get("mhz_per_cpu") else "")
        + (f", load average {context['load_avg'][0]:.1f} at the start" if context.get("load_avg") else "")
        + ".",
        "",
        "| what | benchmark | time | heap allocations | other counters |",
        "|---|---|---|---|---|",
    ]
    for e in entries:
        family, args = split_name(e["run_name"])
        if e.get("error_occurred"):
            time, allocations, others = "failed: " + e.get("error_message", ""), "", ""
        else:
            time = duration(e["real_time"] * NS_PER_UNIT[e.get("time_unit", "ns")])
            allocations, others = counter_cells(e, KNOWN_FIELDS)
        what = describe(family, args, described).replace("|", "\\|")
        lines.append(f"| {what} | `{e['run_name']}` | {time} | {allocations} | {others} |")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2].strip())
    run = json.loads(Path(sys.argv[1]).read_text(encoding="utf-8"))
    doc = Path(sys.argv[2] if len(sys.argv) == 3 else Path(__file__).resolve().parent.parent / "docs/performance.md")
    text = doc.read_text(encoding="utf-8")
    begin, end = text.find(BEGIN), text.find(END)
    if begin < 0 or end < begin:
        sys.exit(f"{doc}: no {BEGIN.strip()} ... {END} markers")
    text = text[:begin + len(BEGIN)] + table(run) + text[end:]
    doc.write_text(text, encoding="utf-8")
    print(f"{doc}: {len(rows_of(run))} benchmarks")


if __name__ == "__main__":
    main()
