#!/usr/bin/python3
"""KESTO against its peers from one lv2cpubench CSV: medians of all repetitions of all passes
(ns per stereo frame, block 512 unless -b), and the targets as ratios within that one run.

usage: scripts/lv2bench-summary.py RESULTS.csv [-b BLOCK]
"""
import argparse
import collections
import csv
import statistics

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
    print("KESTO all six on            %7.1f   %.2f x Dragonfly Room (%.1f)   target <= 0.5 x and <= 208"
          % (on, on / room, room))
    print("KESTO all off               %7.1f   target <= 25" % off)
    print()
    print("%-9s %-7s %9s %9s  %-24s %9s  %s" % ("pedal", "kind", "alone", "added", "cheapest peer", "ns", "added/peer"))
    for name, kind in PEDALS:
        alone = get("%s: KESTO %s alone" % (kind, name))
        peers = {label: v for label, v in med.items() if label.startswith(kind + ":") and "KESTO" not in label}
        cheapest = min(peers, key=peers.get) if peers else None
        peer_ns = peers[cheapest] if cheapest else float("nan")
        print("%-9s %-7s %9.1f %9.1f  %-24s %9.1f  %.2f" % (
            name, kind, alone, alone - off, (cheapest or "-").split(": ", 1)[-1], peer_ns, (alone - off) / peer_ns))


if __name__ == "__main__":
    main()
