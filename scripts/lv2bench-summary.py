#!/usr/bin/python3
"""KESTO against its peers from one lv2cpubench CSV: medians of all repetitions of all passes
(ns per stereo frame, block 512 unless -b), and the targets as ratios within that one run.

usage: scripts/lv2bench-summary.py RESULTS.csv [-b BLOCK]
"""
import argparse
import collections
import csv
import math
import statistics

ON_PER_ROOM = 0.5  # all six pedals on: at most half of one Dragonfly Room
OFF_NS = 25.0  # all pedals off: at most 25 ns per stereo frame
PEDALS = [("BRASA", "drive"), ("POLVO", "tape"), ("MAREA", "chorus"),
          ("GRAVEDAD", "pitch"), ("REBOTE", "delay"), ("NIEBLA", "reverb")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("csv")
    ap.add_argument("-b", "--block", type=int, default=512)
    args = ap.parse_args()
    reps = collections.defaultdict(list)
    with open(args.csv, newline="") as f:
        for r in csv.DictReader(f):
            if int(r["block"]) == args.block:
                reps[r["label"]] += [float(x) for x in r["rep_cpu_ns"].split(";") if x]
    med = {label: statistics.median(v) for label, v in reps.items() if v}

    def get(label):
        return med.get(label, float("nan"))

    floor = get("ref: null plug-in (floor)")
    on, off, room = get("ours: KESTO all six on"), get("ours: KESTO all off"), get("reverb: Dragonfly Room")
    print("block %d, medians in ns per stereo frame (process CPU time)" % args.block)
    print("null plug-in (host floor)   %7.1f" % floor)
    print("KESTO all six on            %7.1f" % on)
    print("KESTO all off               %7.1f" % off)
    print("Dragonfly Room              %7.1f" % room)
    print()
    # The targets as ratios within this one run: a ratio at most the target's is met.
    print("%-36s %9s %9s  %s" % ("target", "measured", "target", ""))
    for name, ratio, limit in (("all six on / Dragonfly Room", on / room, ON_PER_ROOM),
                               ("all off / %g ns per frame" % OFF_NS, off / OFF_NS, 1.0)):
        verdict = "met" if ratio <= limit else ("missed" if ratio > limit else "not measured")
        print("%-36s %7.2f × %7.2f ×  %s" % (name, ratio, limit, verdict))

    rows = []
    for name, kind in PEDALS:
        alone = get("%s: KESTO %s alone" % (kind, name))
        peers = {label: v for label, v in med.items() if label.startswith(kind + ":") and "KESTO" not in label}
        if math.isnan(alone) or not peers:
            continue
        cheapest = min(peers, key=peers.get)
        rows.append((name, kind, alone, alone - off, cheapest.split(": ", 1)[-1], peers[cheapest]))
    if rows:
        print()
        print("%-9s %-7s %9s %9s  %-24s %9s  %s" % ("pedal", "kind", "alone", "added", "cheapest peer", "ns",
                                                   "added/peer"))
        for name, kind, alone, added, peer, peer_ns in rows:
            print("%-9s %-7s %9.1f %9.1f  %-24s %9.1f  %.2f ×" % (name, kind, alone, added, peer, peer_ns,
                                                                 added / peer_ns))

if __name__ == "__main__":
    main()
