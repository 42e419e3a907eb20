#!/usr/bin/python3
"""KESTO's pedals beside Debian's peer plug-ins: one quality measure per kind and the cost, all
rendered through one LV2 host (kesto_lv2render) and measured with analysis.py. Writes the
markdown tables of bench/README.md ("Quality beside cost") to standard output.

usage: bench/quality/quality.py RENDERER PEERS_CONF WORK_DIR [--kinds drive,reverb,...]
(scripts/bench-quality.sh runs it with LV2_PATH holding KESTO's bundle and the peers.)"""
import argparse
import math
import os
import statistics
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import analysis  # noqa: E402

FS = 48000
BPM = 120.0
KESTO = "urn:orvane:kesto"
FIFTH = 2 ** (7 / 12)  # every pitch shifter is set to +7 semitones
PEDAL = {"drive": 0, "tape": 1, "chorus": 2, "pitch": 3, "delay": 4, "reverb": 5}
NAMES = ["BRASA", "POLVO", "MAREA", "GRAVEDAD", "REBOTE", "NIEBLA"]


# --------------------------------------------------------------------------------- files --
def write_wav(path, x):
    x = np.asarray(x, dtype="<f4")
    x = x if x.ndim == 2 else np.stack([x, x], axis=1)
    data = x.tobytes()
    head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 3, 2, FS, FS * 8, 8, 32) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(head + data)


def read_wav(path):
    with open(path, "rb") as f:
        d = f.read()
    return np.frombuffer(d[44:], dtype="<f4").reshape(-1, 2).astype(np.float64)


def read_peers(path):
    """peers.conf of the timing harness: {kind: [(label, uri, {name: value}, env)]}."""
    peers = {}
    for line in open(path):
        if line.lstrip().startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 4 or fields[0] in ("ref", "ours", "xover"):
            continue
        settings = dict(kv.split("=", 1) for kv in fields[3].split())
        env = dict(kv.split("=", 1) for kv in fields[4].split()) if len(fields) > 4 else {}
        peers.setdefault(fields[0], []).append((fields[1], fields[2], settings, env))
    return peers


class Renderer:
    def __init__(self, exe, work):
        self.exe, self.work, self.count = exe, work, 0
        os.makedirs(work, exist_ok=True)

    def run(self, uri, jobs, env=None, preroll=1.0, tail=0.0):
        """jobs: [(input array, {name: value})] -> [(output array, ns per frame)], or None per
        job that failed."""
        lines, outs = [], []
        for signal, settings in jobs:
            self.count += 1
            src = os.path.join(self.work, "in-%d.wav" % self.count)
            dst = os.path.join(self.work, "out-%d.wav" % self.count)
            write_wav(src, signal)
            lines.append(" ".join([src, dst] + ["%s=%s" % kv for kv in settings.items()]))
            outs.append(dst)
        cmd = [self.exe, "--bpm", str(BPM), "--preroll", str(preroll), "--tail", str(tail), uri]
        proc = subprocess.run(cmd, input="\n".join(lines) + "\n", capture_output=True, text=True,
                              env=dict(os.environ, **(env or {})), timeout=600)
        ns = {ln.split()[1]: float(ln.split()[2]) for ln in proc.stdout.splitlines() if ln.startswith("rendered ")}
        if proc.returncode != 0:
            sys.stderr.write("%s: %s\n" % (uri, proc.stderr.strip()[-400:]))
        result = []
        for dst in outs:
            result.append((read_wav(dst), ns[dst]) if dst in ns else None)
            for f in (dst, dst.replace("out-", "in-")):
                if os.path.exists(f):
                    os.remove(f)
        return result


# ------------------------------------------------------------------------------- signals --
def seconds(s):
    return np.arange(int(s * FS)) / FS


def sine(f, s, amp=0.5):
    return amp * np.sin(2 * np.pi * f * seconds(s))


def impulse(s, amp=0.5):
    x = np.zeros(int(s * FS))
    x[0] = amp
    return x


def pink(s, level_db=-18.0, seed=7):
    """Stereo pink-ish noise (white through a -3 dB/octave spectral slope) at level_db RMS."""
    rng = np.random.default_rng(seed)
    n = int(s * FS)
    spec = np.fft.rfft(rng.standard_normal((n, 2)), axis=0)
    f = np.fft.rfftfreq(n, 1 / FS)
    spec[1:] /= np.sqrt(f[1:, None])
    spec[0] = 0
    x = np.fft.irfft(spec, n, axis=0)
    return x * (10 ** (level_db / 20) / np.sqrt(np.mean(x ** 2)))


# --------------------------------------------------------------------------------- kinds --
# Each kind: KESTO's settings beside the peers' (peers.conf's, with the changes below), the
# jobs to render, how to read them, and the primary measure (lower is better) for the verdict.
DRIVE_FREQS = (1987, 4987, 9987)
DRIVE_THD_TARGET = -20.0  # the matched drive: 10 % THD on the 1987 Hz sine
# The control that sets each drive's amount, and its range.
DRIVE_CONTROL = {
    "KESTO": ("p0_k0", 0.0, 1.0),
    "Calf Saturator": ("drive", 0.1, 10.0),
    "Gx TubeScreamer": ("fslider2_", 0.0, 1.0),
    "ZamTube": ("tubedrive", 0.0, 30.0),
    "MDA Overdrive": ("drive", 0.0, 1.0),
    "Invada Tube (stereo)": ("drive", 0.0, 18.0),
}

MID_BAND = (354.0, 1414.0)  # the 500 Hz and 1 kHz octaves, where a decay time is usually quoted
REVERB_CLAIM = {  # the decay each reverb's settings ask for, in seconds (None: no unit)
    "Dragonfly Room": 4.0, "Dragonfly Hall": 4.0, "Dragonfly Plate": 4.0, "Calf Reverb": 4.0,
    "Gx Zita Rev1 Stereo": 4.0, "fomp reverb (zita)": 4.0, "DPF MVerb": None, "DPF MaGigaverb": 4.0,
    "KESTO": 4.0,
}

# Changes to peers.conf's settings, so that every delay asks for a dotted eighth at 120 bpm;
# ZamDelay divides the beat by powers of two only, and is asked for a quarter (500 ms).
PEER_SETTINGS = {"Gx Digital Delay St": {"NOTES": "7"}}
DELAY_ASKED = {"ZamDelay (sync)": 0.5}

KESTO_SETTINGS = {
    # BRASA: DRIVE calibrated, TONO at its middle (flat tilt), MEZCLA fully wet.
    "drive": {"p0_on": 1, "p0_k1": 0.5, "p0_k2": 1.0},
    # POLVO at its default knobs.
    "tape": {"p1_on": 1},
    # MAREA: VELOC. at 0.8 Hz like the peers, PROF. and ANCHO at their defaults.
    "chorus": {"p2_on": 1, "p2_k0": math.log(0.8 / 0.06) / math.log(80)},
    # GRAVEDAD: TONO +7 semitones, FORMA flat, MEZCLA fully wet.
    "pitch": {"p3_on": 1, "p3_k0": 19 / 24, "p3_k1": 0.5, "p3_k2": 1.0},
    # REBOTE: TIEMPO 1/8D (375 ms at 120 bpm), REPET. feedback 0.5, OSCURO at its default.
    "delay": {"p4_on": 1, "p4_k0": 3.5 / 8, "p4_k1": 0.5 / 0.9},
    # NIEBLA: TAMANO 4 s, BRILLO at its default, MEZCLA fully wet.
    "reverb": {"p5_on": 1, "p5_k0": (3.65 / 7.5) ** (2 / 3), "p5_k2": 1.0},
}


def fmt(v, spec):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "—"
    return "silence" if spec.endswith("dBFS") and v < -200 else spec % v


def measure_drive(r, uri, settings, env, label):
    control, lo, hi = DRIVE_CONTROL[label]

    def thd(value):
        out = r.run(uri, [(sine(1987, 1.0), dict(settings, **{control: value}))], env)[0]
        return analysis.harmonics(out[0][FS // 2:], FS, 1987)[1] if out else float("nan")

    # Bisection on the drive control for the target THD (THD grows with drive).
    a, b = lo, hi
    ta, tb = thd(a), thd(b)
    if math.isnan(ta):
        return None
    note = ""
    if tb < DRIVE_THD_TARGET or ta > DRIVE_THD_TARGET:
        value = hi if tb < DRIVE_THD_TARGET else lo
        note = " (its most)" if tb < DRIVE_THD_TARGET else " (its least)"
    else:
        for _ in range(9):
            m = 0.5 * (a + b)
            if thd(m) < DRIVE_THD_TARGET:
                a = m
            else:
                b = m
        value = 0.5 * (a + b)
    s = dict(settings, **{control: value})
    outs = r.run(uri, [(sine(f, 1.0), s) for f in DRIVE_FREQS], env)
    row = {"setting": "%s=%.3g%s" % (control, value, note)}
    offs = []
    for f, out in zip(DRIVE_FREQS, outs):
        off, t = analysis.harmonics(out[0][FS // 2:], FS, f)
        row["off %d" % f] = off
        row["thd %d" % f] = t
        offs.append(off)
    row["primary"] = max(offs)
    return row, s


def measure_reverb(r, uri, settings, env, label):
    out = r.run(uri, [(impulse(6.0), settings)], env)[0]
    if not out:
        return None
    ir = out[0]
    claim = REVERB_CLAIM.get(label)
    rt = analysis.rt60(analysis.band(ir, FS, *MID_BAND), FS)
    row = {"claim": claim, "rt60": rt, "error": 100 * (rt / claim - 1) if claim else float("nan"),
           "mixing": 1000 * analysis.mixing_time(ir, FS), "colour": analysis.colour_db(ir, FS)}
    row["primary"] = abs(row["error"]) if claim else float("nan")
    return row, settings


def measure_delay(r, uri, settings, env, label):
    out = r.run(uri, [(impulse(1.0), settings)], env, tail=1.0)[0]
    if not out:
        return None
    period = DELAY_ASKED.get(label, 60.0 / BPM * 0.75)
    times, tilt = analysis.echoes(out[0], FS, period)
    row = {"asked": 1000 * period, "first": 1000 * times[0], "error": 1000 * (times[0] - period),
           "spacing": 1000 * (times[-1] - times[0]) / (len(times) - 1) - 1000 * period, "tilt": tilt}
    row["primary"] = max(abs(row["error"]), abs(row["spacing"]))
    return row, settings


def measure_pitch(r, uri, settings, env, label):
    # Off round frequencies, so that no shifter's window lines its sidebands up on the target
    # by chance (a 100 ms window does at 440 Hz): a tone near A4, a major triad near A3.
    chord = [218.3 * 2 ** (k / 12) for k in (0, 4, 7)]
    tone = sine(436.7, 5.0)
    triad = sum(sine(f, 5.0, 0.2) for f in chord)
    outs = r.run(uri, [(tone, settings), (triad, settings)], env)
    if not all(outs):
        return None
    e1, a1 = analysis.pitch(outs[0][0][FS:], FS, [436.7 * FIFTH])
    e2, a2 = analysis.pitch(outs[1][0][FS:], FS, [f * FIFTH for f in chord])
    row = {"tone error": e1, "tone art": a1, "chord error": e2, "chord art": a2}
    row["primary"] = a2
    return row, settings


def tone_and_noise(r, uri, settings, env, hz, seconds):
    """The output after its first second for a sine at hz in, and its noise floor (dB) with silence in."""
    outs = r.run(uri, [(sine(hz, seconds), settings), (np.zeros(3 * FS), settings)], env)
    if not all(outs):
        return None, None
    return outs[0][0][FS:], analysis.rms_db(outs[1][0][FS:])


def measure_chorus(r, uri, settings, env, label):
    tone, noise = tone_and_noise(r, uri, settings, env, 1000, 5.0)
    if tone is None:
        return None
    width, away = analysis.spread(tone, FS, 1000)
    return {"spread": width, "away": away, "noise": noise, "primary": away}, settings


def measure_tape(r, uri, settings, env, label):
    tone, noise = tone_and_noise(r, uri, settings, env, 3150, 6.0)
    if tone is None:
        return None
    return {"wow": analysis.wow_flutter(tone, FS, 3150), "noise": noise, "primary": float("nan")}, settings


MEASURES = {"drive": measure_drive, "reverb": measure_reverb, "delay": measure_delay,
            "pitch": measure_pitch, "chorus": measure_chorus, "tape": measure_tape}

COLUMNS = {
    "drive": [("setting (matched)", "setting", "%s")]
    + [("off-harmonic %d Hz" % f, "off %d" % f, "%.0f dB") for f in DRIVE_FREQS]
    + [("THD %d Hz" % f, "thd %d" % f, "%.0f dB") for f in DRIVE_FREQS],
    "reverb": [("decay asked", "claim", "%.1f s"), ("RT60 (500 Hz–1 kHz octaves)", "rt60", "%.2f s"),
               ("error", "error", "%+.0f %%"), ("echo density ≥ 0.9 after", "mixing", "%.0f ms"),
               ("tail colour", "colour", "%.1f dB")],
    "delay": [("asked", "asked", "%.0f ms"), ("first echo", "first", "%.1f ms"), ("error", "error", "%+.1f ms"),
              ("spacing error", "spacing", "%+.1f ms"), ("tilt per repeat", "tilt", "%+.1f dB")],
    "pitch": [("tone error", "tone error", "%.1f ¢"), ("tone artefacts", "tone art", "%.0f dB"),
              ("chord worst error", "chord error", "%.1f ¢"), ("chord artefacts", "chord art", "%.0f dB")],
    "chorus": [("sweep spread", "spread", "%.1f ¢"), ("energy away from the tone", "away", "%.0f dB"),
               ("output with silence in", "noise", "%.0f dBFS")],
    "tape": [("wow & flutter (RMS)", "wow", "%.2f %%"), ("output with silence in", "noise", "%.0f dBFS")],
}
# The primary measure of each kind (lower is better) and the margin by which a peer must beat
# KESTO on it to count as better: differences smaller than that are not heard.
PRIMARY = {"drive": ("the worst off-harmonic level of the three sines", 3.0, "dB"),
           "reverb": ("the size of the RT60 error against the decay asked", 5.0, "%"),
           "delay": ("the larger of the first echo's and the spacing's error", 1.0, "ms"),
           "pitch": ("the chord's artefacts", 3.0, "dB"),
           "chorus": ("the energy away from the tone", 3.0, "dB"),
           "tape": None}


def cost(r, uri, settings, env, repeats=5):
    runs = r.run(uri, [(pink(4.0), settings)] * repeats, env)
    ns = [x[1] for x in runs if x]
    return statistics.median(ns) if ns else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("renderer")
    ap.add_argument("peers")
    ap.add_argument("work")
    ap.add_argument("--kinds", default="drive,reverb,delay,pitch,chorus,tape")
    args = ap.parse_args()
    r = Renderer(args.renderer, args.work)
    peers = read_peers(args.peers)
    kesto_off = cost(r, KESTO, {}, {})
    print("48 kHz, blocks of 512, settings sent in the first block, then 1 s of silence before "
          "each signal; ns/frame: process CPU time of the plug-in's run() calls per stereo frame "
          "on 4 s of pink noise at -18 dBFS, median of 5 (KESTO: the pedal alone minus all off, "
          "%.1f ns/frame in this run).\n" % kesto_off)
    for kind in args.kinds.split(","):
        rows = []
        entries = [("KESTO %s" % NAMES[PEDAL[kind]], KESTO, KESTO_SETTINGS[kind], {}, "KESTO")]
        entries += [(label, uri, dict(settings, **PEER_SETTINGS.get(label, {})), env, label)
                    for label, uri, settings, env in peers.get(kind, [])]
        for name, uri, settings, env, key in entries:
            got = MEASURES[kind](r, uri, settings, env, key)
            if not got:
                rows.append((name, None, float("nan")))
                continue
            row, used = got
            ns = cost(r, uri, used, env)
            rows.append((name, row, ns - kesto_off if uri == KESTO else ns))
            sys.stderr.write("%s %s done\n" % (kind, name))
        cols = COLUMNS[kind]
        print("### %s\n" % kind)
        print("| plug-in | " + " | ".join(c[0] for c in cols) + " | ns/frame |")
        print("|---|" + "---:|" * (len(cols) + 1))
        for name, row, ns in rows:
            if row is None:
                print("| %s | " % name + " | ".join("—" for _ in cols) + " | did not render |")
                continue
            cells = [fmt(row.get(c[1]), c[2]) for c in cols]
            print("| %s | %s | %s |" % (name, " | ".join(cells), fmt(ns, "%.1f")))
        if PRIMARY[kind] and rows[0][1]:
            what, margin, unit = PRIMARY[kind]
            k = rows[0]
            better = [(n, row["primary"], unit, ns) for n, row, ns in rows[1:]
                      if row and row["primary"] < k[1]["primary"] - margin and ns < k[2]]
            print("\nOn %s (KESTO %.1f %s; better: lower by more than %g %s), peers both cheaper and "
                  "better than KESTO: %s.\n" % (what, k[1]["primary"], unit, margin, unit,
                                               ", ".join("%s (%.1f %s, %.1f ns/frame)" % b for b in better)
                                               if better else "none"))
        else:
            print()
        sys.stdout.flush()


if __name__ == "__main__":
    main()
