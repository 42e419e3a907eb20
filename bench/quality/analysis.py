"""The quality measures of bench/README.md ("Quality beside cost"), one function per measure,
on numpy arrays (mono, or stereo as shape (frames, 2)) at sample rate fs.

Spectra use a Kaiser window of beta 20 (side lobes below -150 dB, main lobe about +-6.5 bins
wide), so that a pure float tone reads its off-tone energy below -100 dB."""
import numpy as np

KAISER_BETA = 20.0
LOBE_BINS = 10  # a tone's window main lobe fits in +-LOBE_BINS bins


def power(x):
    """Mono sum of squares per frame: x itself if mono, the channels' summed power if stereo."""
    x = np.asarray(x, dtype=np.float64)
    return x * x if x.ndim == 1 else np.sum(x * x, axis=1)


def spectrum(x, fs):
    """Power spectrum (channels summed) with the Kaiser window: (frequencies, power)."""
    x = np.asarray(x, dtype=np.float64)
    if x.ndim == 1:
        x = x[:, None]
    w = np.kaiser(x.shape[0], KAISER_BETA)[:, None]
    p = np.sum(np.abs(np.fft.rfft(x * w, axis=0)) ** 2, axis=1)
    return np.fft.rfftfreq(x.shape[0], 1.0 / fs), p


def db(ratio):
    return 10.0 * np.log10(max(ratio, 1e-30))


def band_mask(freqs, centre, half_width):
    return np.abs(freqs - centre) <= half_width


# ---------------------------------------------------------------------------------- drive --
def harmonics(x, fs, f0):
    """A steady tone at f0 through a drive: (off_db, thd_db).

    off_db: the energy off the harmonic series (from 20 Hz to Nyquist, outside +-LOBE_BINS bins of
    every k * f0 below Nyquist) relative to the harmonics' energy: aliases of harmonics above
    Nyquist land there, and so does any noise. thd_db: harmonics 2.. relative to the fundamental."""
    freqs, p = spectrum(x, fs)
    bin_hz = freqs[1]
    used = freqs >= 20.0
    on = np.zeros_like(used)
    levels = []
    for k in range(1, int((fs / 2) // f0) + 1):
        m = band_mask(freqs, k * f0, LOBE_BINS * bin_hz)
        on |= m
        levels.append(p[m].sum())
    harmonic = sum(levels)
    off = p[used & ~on].sum()
    return db(off / harmonic), db(sum(levels[1:]) / levels[0])


# --------------------------------------------------------------------------------- reverb --
def decay_curve_db(ir):
    """Schroeder's backward-integrated energy decay curve, in dB re its start."""
    e = np.cumsum(power(ir)[::-1])[::-1]
    return 10.0 * np.log10(np.maximum(e / e[0], 1e-30))


def band(x, fs, low, high, edge_octaves=0.5):
    """x through a zero-phase band-pass low..high Hz: flat inside, raised-cosine skirts
    edge_octaves wide outside (so its impulse response is a few ms long), zero-padded so that
    nothing wraps around."""
    x = np.asarray(x, dtype=np.float64)
    n = 2 * x.shape[0]
    freqs = np.fft.rfftfreq(n, 1.0 / fs)
    octaves = np.where(freqs < low, np.log2(low / np.maximum(freqs, 1e-9)),
                       np.where(freqs > high, np.log2(np.maximum(freqs, 1e-9) / high), 0.0))
    gain = np.where(octaves < edge_octaves, 0.5 + 0.5 * np.cos(np.pi * octaves / edge_octaves), 0.0)
    spec = np.fft.rfft(x, n, axis=0) * (gain if x.ndim == 1 else gain[:, None])
    return np.fft.irfft(spec, n, axis=0)[:x.shape[0]]


def rt60(ir, fs, upper=-5.0, lower=-35.0):
    """RT60 from the least-squares line through the decay curve between upper and lower dB
    (T30), extrapolated to 60 dB; T20 (-5..-25) when the curve never reaches lower."""
    edc = decay_curve_db(ir)
    if edc.min() > lower:
        lower = -25.0
    idx = np.nonzero((edc <= upper) & (edc >= lower))[0]
    if len(idx) < 2:
        return float("nan")
    t = idx / fs
    slope = np.polyfit(t, edc[idx], 1)[0]
    return -60.0 / slope


def first_arrival(ir, threshold_db=-40.0):
    """Index of the first sample whose power is within threshold_db of the loudest."""
    p = power(ir)
    return int(np.argmax(p >= p.max() * 10 ** (threshold_db / 10)))


def echo_density(ir, fs, window_s=0.02, hop_s=0.005):
    """Normalised echo density over time (1 = as dense as Gaussian noise): per sliding window,
    the share of samples farther than one standard deviation from zero, over erfc(1/sqrt 2).
    Returns (times from the first arrival in s, profile)."""
    x = np.asarray(ir, dtype=np.float64)
    x = x if x.ndim == 1 else x.sum(axis=1)
    x = x[first_arrival(x):]
    n, hop = int(window_s * fs), int(hop_s * fs)
    times, ned = [], []
    for start in range(0, len(x) - n, hop):
        seg = x[start:start + n]
        sd = np.sqrt(np.mean(seg * seg))
        if sd == 0:
            break
        times.append((start + n / 2) / fs)
        ned.append(np.mean(np.abs(seg) > sd) / 0.31731050786291415)
    return np.array(times), np.array(ned)


def mixing_time(ir, fs, level=0.9):
    """Time from the first arrival until the echo density first reaches level (s; nan: never
    within the response)."""
    times, ned = echo_density(ir, fs)
    hit = np.nonzero(ned >= level)[0]
    return float(times[hit[0]]) if len(hit) else float("nan")


def colour_db(ir, fs, start_s=0.05, length_s=0.5, low=200.0, high=8000.0):
    """Spread (standard deviation, dB) of the late response's fine spectrum around its own
    third-octave average, low..high Hz. A tail as smooth as Gaussian noise reads about 5.6 dB
    (the spread of an exponential variable in dB); ringing modes and combs read more."""
    x = np.asarray(ir, dtype=np.float64)
    x = x if x.ndim == 1 else x.sum(axis=1)
    a = first_arrival(x) + int(start_s * fs)
    seg = x[a:a + int(length_s * fs)]
    seg = seg * np.hanning(len(seg))
    freqs = np.fft.rfftfreq(len(seg), 1.0 / fs)
    level = 10 * np.log10(np.maximum(np.abs(np.fft.rfft(seg)) ** 2, 1e-30))
    used = np.nonzero((freqs >= low) & (freqs <= high))[0]
    residual = []
    cum = np.concatenate([[0.0], np.cumsum(level)])
    for i in used:
        lo = np.searchsorted(freqs, freqs[i] * 2 ** (-1 / 6))
        hi = np.searchsorted(freqs, freqs[i] * 2 ** (1 / 6))
        residual.append(level[i] - (cum[hi] - cum[lo]) / (hi - lo))
    return float(np.std(residual))


# ---------------------------------------------------------------------------------- delay --
def band_level(seg, fs, low, high):
    """Mean power (dB, channels summed) of seg's Hann-windowed spectrum in low..high Hz."""
    seg = np.asarray(seg, dtype=np.float64)
    seg = seg[:, None] if seg.ndim == 1 else seg
    freqs = np.fft.rfftfreq(len(seg), 1.0 / fs)
    p = np.sum(np.abs(np.fft.rfft(seg * np.hanning(len(seg))[:, None], axis=0)) ** 2, axis=1)
    m = (freqs >= low) & (freqs < high)
    return 10 * np.log10(max(np.mean(p[m]), 1e-30))


def echoes(y, fs, period_s, count=3, window_s=0.02):
    """An impulse at time 0 through a delay whose echoes should come every period_s: returns
    (times of echoes 1..count in s, tilt in dB per repeat).

    Each echo is the loudest sample (power of both channels) within a millisecond of the
    loudest 1 ms average within half a period of n * period_s. The tilt is how much more the 2-8 kHz band loses than the 200-800 Hz band
    from one echo to the next (negative: each repeat darker), averaged over the repeats."""
    p = np.convolve(power(y), np.ones(int(0.001 * fs)) / int(0.001 * fs), mode="same")
    mono = np.asarray(y, dtype=np.float64)
    times, tilts, prev = [], [], None
    half = int(window_s * fs / 2)
    for n in range(1, count + 1):
        lo, hi = int((n - 0.5) * period_s * fs), int((n + 0.5) * period_s * fs)
        coarse = lo + int(np.argmax(p[lo:hi]))
        near = int(0.001 * fs)
        peak = coarse - near + int(np.argmax(power(y)[coarse - near:coarse + near]))
        times.append(peak / fs)
        seg = mono[max(peak - half, 0):peak + half]
        bands = np.array([band_level(seg, fs, a, b) for a, b in ((200, 800), (2000, 8000))])
        if prev is not None:
            tilts.append((bands[1] - prev[1]) - (bands[0] - prev[0]))
        prev = bands
    return np.array(times), float(np.mean(tilts)) if tilts else float("nan")


# ---------------------------------------------------------------------------------- pitch --
def pitch(x, fs, expected, near_hz=4.0):
    """Steady tones that should sound at the expected frequencies: (worst error in cents,
    artefacts_db). Each tone's pitch is the centre of gravity of the energy within a semitone
    of where it should be: a shifter that sweeps delay taps puts its energy on lines spaced by
    its sweep rate around the target, and the ear hears their centre, not the loudest line.
    artefacts_db is the energy farther than near_hz from every expected frequency (the window's
    main lobe at 4 s is +-1.6 Hz), from 20 Hz up, relative to all of it: the sweep's
    sidebands however close, the input's own pitch left over, noise."""
    freqs, p = spectrum(x, fs)
    errors, near = [], np.zeros(len(freqs), dtype=bool)
    for f in expected:
        m = (freqs > f * 2 ** (-1 / 12)) & (freqs < f * 2 ** (1 / 12))
        centre = np.sum(freqs[m] * p[m]) / np.sum(p[m])
        errors.append(1200 * np.log2(centre / f))
        near |= band_mask(freqs, f, near_hz)
    used = freqs >= 20.0
    return float(np.max(np.abs(errors))), db(p[used & ~near].sum() / p[used].sum())


# --------------------------------------------------------------------------------- chorus --
def spread(x, fs, f0, share=0.99, near_hz=100.0):
    """A steady tone at f0 through a modulation effect: (spread in cents, away_db).

    spread: the half-width around f0 that holds `share` of the energy within near_hz of it
    (the depth of the pitch sweep, as the ear hears it; the window alone gives about 3 cents at
    4 s). away_db: the energy farther than near_hz from f0, from 20 Hz up, relative to all:
    noise, aliases and distortion the effect adds."""
    freqs, p = spectrum(x, fs)
    used = freqs >= 20.0
    near = band_mask(freqs, f0, near_hz)
    dist = np.abs(freqs[near] - f0)
    order = np.argsort(dist)
    cum = np.cumsum(p[near][order])
    width = dist[order][np.searchsorted(cum, share * cum[-1])]
    return 1200 * np.log2((f0 + width) / f0), db(p[used & ~near].sum() / p[used].sum())


# ----------------------------------------------------------------------------------- tape --
def wow_flutter(x, fs, f0, band_hz=1000.0, smooth_s=0.002):
    """Unweighted RMS frequency deviation of a steady tone at f0, in % of its mean frequency:
    the instantaneous frequency of the analytic signal of f0 +- band_hz, smoothed over smooth_s,
    with a tenth of a second dropped at each end."""
    x = np.asarray(x, dtype=np.float64)
    x = x if x.ndim == 1 else x[:, 0]
    spec = np.fft.fft(x)
    freqs = np.fft.fftfreq(len(x), 1.0 / fs)
    spec[(freqs <= 0) | (np.abs(freqs - f0) > band_hz)] = 0
    analytic = np.fft.ifft(2 * spec)
    inst = np.diff(np.unwrap(np.angle(analytic))) * fs / (2 * np.pi)
    n = int(smooth_s * fs)
    inst = np.convolve(inst, np.ones(n) / n, mode="valid")
    cut = int(0.1 * fs)
    inst = inst[cut:-cut]
    return float(100 * np.std(inst) / np.mean(inst))


def rms_db(x):
    """RMS level in dB re full scale (1.0), channels averaged."""
    return db(np.mean(power(x)) / (1 if np.asarray(x).ndim == 1 else np.asarray(x).shape[1]))
