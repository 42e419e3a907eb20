#!/usr/bin/env python3
"""Files for the JACK end-to-end tests.

  e2e_audio.py input FILE.wav             0.5 s of silence then a 1.5 s stereo test
                                          signal, 16-bit, 48 kHz
  e2e_audio.py settings FILE STATE_XML    the standalone app's settings file: input not muted,
                                          and the plug-in state around STATE_XML, stored the way
                                          the app stores it
  e2e_audio.py lv2-state DIR URI STATE_XML  a state directory for jalv -l: the plug-in's state
                                          blob around STATE_XML, as lilv saves it
  e2e_audio.py compare GOT.wav WANT.wav TOLERANCE_DB [MIN_CHANGE_DB INPUT.wav]
      the largest difference between two float WAVs, relative to WANT's peak, must stay below
      TOLERANCE_DB; with MIN_CHANGE_DB, WANT must differ from INPUT by more than that (so the
      comparison is about a processed sound, not a pass-through)
"""
import math
import os
import struct
import sys
import wave

RATE = 48000


def write_input(path):
    # Half a second of silence first: the pedals' knob smoothers, which start from their reset
    # values in a freshly prepared processor, settle before the signal in kesto-render as in a
    # host that has been running.
    silence = int(0.5 * RATE)
    frames = [struct.pack("<hh", 0, 0)] * silence
    n = int(1.5 * RATE)
    for i in range(n):
        t = i / RATE
        fade = min(1.0, t / 0.02, (n - 1 - i) / (0.02 * RATE))
        left = 0.45 * math.sin(2 * math.pi * 110 * t) + 0.2 * math.sin(2 * math.pi * 440 * t)
        right = 0.4 * math.sin(2 * math.pi * 165 * t) + 0.2 * math.sin(2 * math.pi * 660 * t + 0.5)
        frames.append(struct.pack("<hh", int(32767 * fade * left), int(32767 * fade * right)))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(frames))


def read_wav(path):
    """Channels of a 16-bit PCM or 32-bit float WAV, as lists of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("%s: not a WAV file" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    _, channels, _, _, _, bits = fmt
    if bits == 32:  # the files compared here hold floats at 32 bits
        values = struct.unpack("<%df" % (len(samples) // 4), samples)
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(samples) // 2), samples)]
    else:
        sys.exit("%s: %d-bit samples not read here" % (path, bits))
    return [list(values[c::channels]) for c in range(channels)]


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


def find_delay(got, want, most):
    """The delay of got behind want (0..most samples) that matches them best, from every 13th
    sample of the first channel's middle half."""
    g, w = got[0], want[0]
    start, end = len(w) // 4, 3 * len(w) // 4
    def error(delay):
        return max(abs(g[i + delay] - w[i]) for i in range(start, min(end, len(g) - delay), 13))
    return min(range(most + 1), key=error)


def compare(got_path, want_path, tolerance_db, min_change_db=None, input_path=None, most_delay=0):
    got, want = read_wav(got_path), read_wav(want_path)
    if most_delay > 0:
        delay = find_delay(got, want, most_delay)
        print("delayed by %d samples" % delay)
        got = [ch[delay:] for ch in got]
    length = min(len(got[0]), len(want[0]))
    if length < 0.9 * len(want[0]):
        sys.exit("FAIL: %s holds %d samples, %s %d" % (got_path, len(got[0]), want_path, len(want[0])))
    peak = max(abs(v) for ch in want for v in ch[:length])
    worst = max(abs(g - w) for gc, wc in zip(got, want) for g, w in zip(gc[:length], wc[:length]))
    print("peak %.3f, largest difference %.2e (%.1f dB below the peak)" % (peak, worst, db(peak) - db(worst)))
    ok = peak > 0.05 and db(worst) - db(peak) < tolerance_db
    if min_change_db is not None:
        source = read_wav(input_path)
        change = max(abs(w - s) for wc, sc in zip(want, source) for w, s in zip(wc[:length], sc[:length]))
        print("the reference differs from the input by %.1f dB of its peak" % (db(change) - db(peak)))
        ok = ok and db(change) - db(peak) > min_change_db
    if not ok:
        sys.exit("FAIL: %s does not match %s within %.0f dB" % (got_path, want_path, tolerance_db))


def juce_base64(data):
    """The framework's own base64 (MemoryBlock::toBase64Encoding): size, '.', 6-bit groups from a
    little-endian bit stream."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(table[(bits >> (6 * i)) & 63] for i in range(chars)))


def state_blob(state_xml):
    """The framework's XML-in-binary container around the XML."""
    xml = state_xml.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"


def write_lv2_state(folder, uri, state_xml):
    os.makedirs(folder, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    with open(os.path.join(folder, "manifest.ttl"), "w", encoding="utf-8") as f:
        f.write(prefixes + "<state.ttl> a pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:seeAlso <state.ttl> .\n" % uri)
    with open(os.path.join(folder, "state.ttl"), "w", encoding="utf-8") as f:
        f.write(prefixes + "<> a pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n"
                % (uri, uri, juce_base64(state_blob(state_xml))))


def write_settings(path, state_xml):
    blob = state_blob(state_xml)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                '  <VALUE name="shouldMuteInput" val="0"/>\n'
                '  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' % juce_base64(blob))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "input":
        write_input(sys.argv[2])
    elif command == "lv2-state":
        write_lv2_state(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "settings":
        write_settings(sys.argv[2], sys.argv[3])
    elif command == "compare":
        extra = (float(sys.argv[5]), sys.argv[6]) if len(sys.argv) > 6 else ()
        most_delay = int(sys.argv[7]) if len(sys.argv) > 7 else 0
        compare(sys.argv[2], sys.argv[3], float(sys.argv[4]), *extra, most_delay=most_delay)
    else:
        sys.exit(__doc__)
