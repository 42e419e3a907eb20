"""The quality measures read synthetic signals of known content correctly (ctest label bench)."""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import analysis  # noqa: E402

FS = 48000
T = np.arange(FS) / FS


def sine(f, amp=0.5, t=T):
    return amp * np.sin(2 * np.pi * f * t)


class Drive(unittest.TestCase):
    def test_pure_sines_read_no_off_harmonic_energy_and_no_distortion(self):
        for f in (1987, 4987, 9987):
            off, thd = analysis.harmonics(sine(f).astype(np.float32), FS, f)
            self.assertLess(off, -100, f)
            self.assertLess(thd, -100, f)

    def test_an_off_harmonic_tone_and_a_harmonic_read_their_levels(self):
        # An alias 60 dB under the fundamental and a third harmonic 20 dB under it.
        for f, alias in ((1987, 3100.0), (9987, 4027.0)):
            x = sine(f) + sine(alias, 0.0005) + sine(3 * f, 0.05) * (3 * f < FS / 2)
            off, thd = analysis.harmonics(x, FS, f)
            harmonic_power = 1 + (0.01 if 3 * f < FS / 2 else 0)
            self.assertAlmostEqual(off, -60 - 10 * np.log10(harmonic_power), delta=0.2)
            if 3 * f < FS / 2:
                self.assertAlmostEqual(thd, -20, delta=0.1)

    def test_stereo_sums_both_channels(self):
        x = np.stack([sine(1987), sine(1987) + sine(3100, 0.005)], axis=1)
        off, _ = analysis.harmonics(x, FS, 1987)
        self.assertAlmostEqual(off, -43.0, delta=0.2)  # 0.005^2 / (0.5^2 + 0.5^2)


def decaying_noise(rt, seconds=3.0, seed=1, delay_s=0.0):
    rng = np.random.default_rng(seed)
    n = int(seconds * FS)
    t = np.arange(n) / FS
    x = rng.standard_normal(n) * 10 ** (-3 * t / rt)  # -60 dB of amplitude at t = rt
    return np.concatenate([np.zeros(int(delay_s * FS)), x])


class Reverb(unittest.TestCase):
    def test_an_exponential_decay_reads_its_rt60(self):
        for rt in (0.5, 1.5, 4.0):
            self.assertAlmostEqual(analysis.rt60(decaying_noise(rt, seconds=1.5 * rt), FS), rt, delta=0.03 * rt)

    def test_noise_is_dense_from_the_start_and_a_sparse_train_never(self):
        self.assertLess(analysis.mixing_time(decaying_noise(1.0, delay_s=0.03), FS), 0.02)
        train = np.zeros(FS)
        train[::480] = 0.5 * 0.999 ** np.arange(100)  # one echo every 10 ms
        self.assertTrue(np.isnan(analysis.mixing_time(train, FS)))

    def test_colour_reads_noise_as_smooth_and_a_comb_as_coloured(self):
        noise = decaying_noise(2.0)
        smooth = analysis.colour_db(noise, FS)
        self.assertAlmostEqual(smooth, 5.6, delta=0.6)
        comb = noise.copy()
        for i in range(97, len(comb)):  # a 495 Hz comb, feedback 0.9
            comb[i] += 0.9 * comb[i - 97]
        self.assertGreater(analysis.colour_db(comb, FS), smooth + 2)


class Delay(unittest.TestCase):
    def make(self, period, loop):
        y = np.zeros((3 * FS, 2))
        echo = np.zeros(64)
        echo[0] = 1.0
        for n in range(1, 4):
            echo = np.convolve(echo, loop)[:64] * 0.5
            at = int(round(n * period * FS))
            y[at:at + 64, n % 2] += echo
        return y

    def test_flat_echoes_read_their_times_and_no_tilt(self):
        times, tilt = analysis.echoes(self.make(0.375, [1.0]), FS, 0.375)
        np.testing.assert_allclose(times, [0.375, 0.75, 1.125], atol=1.5 / FS)
        self.assertAlmostEqual(tilt, 0.0, delta=0.1)

    def test_a_darkening_loop_reads_its_tilt(self):
        # A three-point smoother per repeat: power response cos^4(pi f / fs).
        times, tilt = analysis.echoes(self.make(0.5, [0.25, 0.5, 0.25]), FS, 0.5)
        def loss(f, n):  # dB from echo n to echo n + 1 in a band of a white spectrum
            c2 = np.cos(np.pi * f / FS) ** 4
            return 10 * np.log10(np.mean(c2 ** (n + 1)) / np.mean(c2 ** n))
        f_lo, f_hi = np.linspace(200, 800, 1000), np.linspace(2000, 8000, 1000)
        expected = np.mean([loss(f_hi, n) - loss(f_lo, n) for n in (1, 2)])
        self.assertLess(tilt, -0.5)
        self.assertAlmostEqual(tilt, expected, delta=0.25)


class Pitch(unittest.TestCase):
    def test_a_detuned_tone_reads_its_cents(self):
        t = np.arange(4 * FS) / FS
        for cents in (0.0, 5.0, -12.0):
            err, art = analysis.pitch(sine(659.26 * 2 ** (cents / 1200), t=t), FS, [659.26])
            self.assertAlmostEqual(err, abs(cents), delta=0.3)
            # Within 4 Hz of the target the tone is no artefact; farther, all of it is one.
            if abs(659.26 * (2 ** (cents / 1200) - 1)) < 2:
                self.assertLess(art, -100)
            else:
                self.assertGreater(art, -1)

    def test_lines_around_the_target_read_their_centre_not_the_loudest(self):
        # A tap-sweeping shifter's lines: the target's neighbours 22 Hz either side, the upper
        # one louder. The pitch heard is their centre of gravity.
        t = np.arange(4 * FS) / FS
        x = sine(659.26 - 22, 0.3, t) + sine(659.26 + 22, 0.4, t)
        centre = (0.09 * (659.26 - 22) + 0.16 * (659.26 + 22)) / 0.25
        err, art = analysis.pitch(x, FS, [659.26])
        self.assertAlmostEqual(err, 1200 * np.log2(centre / 659.26), delta=0.2)
        self.assertAlmostEqual(art, 0.0, delta=0.01)  # neither line is at the target

    def test_a_chord_reads_its_worst_note_and_the_leftover_input(self):
        t = np.arange(4 * FS) / FS
        want = [329.63, 415.3, 493.88]
        x = sum(sine(f, 0.2, t) for f in want[:2]) + sine(want[2] * 2 ** (1 / 1200), 0.2, t) + sine(220.0, 0.002, t)
        err, art = analysis.pitch(x, FS, want)
        self.assertAlmostEqual(err, 1.0, delta=0.2)
        self.assertAlmostEqual(art, -40 - 10 * np.log10(3), delta=0.2)
        # Sidebands 5 Hz either side of every note, 20 dB down, are artefacts however close.
        x = x + sum(sine(f + d, 0.02, t) for f in want for d in (-5, 5))
        _, art = analysis.pitch(x, FS, want)
        side, notes, left = 6 * 0.02 ** 2, 3 * 0.2 ** 2, 0.002 ** 2
        self.assertAlmostEqual(art, 10 * np.log10((side + left) / (side + notes + left)), delta=0.3)


class Modulation(unittest.TestCase):
    def fm(self, f0, dev, rate, seconds):
        t = np.arange(int(seconds * FS)) / FS
        return 0.5 * np.sin(2 * np.pi * f0 * t + dev / rate * np.sin(2 * np.pi * rate * t))

    def test_chorus_spread_grows_with_the_sweep_and_reads_added_noise(self):
        still, away = analysis.spread(self.fm(1000, 0.0, 0.8, 4), FS, 1000)
        self.assertLess(still, 4)
        self.assertLess(away, -100)
        swept, _ = analysis.spread(self.fm(1000, 6.0, 0.8, 4), FS, 1000)
        self.assertGreater(swept, 1200 * np.log2(1006 / 1000))
        self.assertLess(swept, 1200 * np.log2(1007.5 / 1000))
        noisy = self.fm(1000, 0.0, 0.8, 4) + 0.001 * np.random.default_rng(2).standard_normal(4 * FS)
        _, away = analysis.spread(noisy, FS, 1000)
        self.assertAlmostEqual(away, 10 * np.log10(1e-6 * 0.99 / 0.125), delta=0.3)

    def test_wow_reads_the_rms_of_a_known_deviation(self):
        self.assertLess(analysis.wow_flutter(self.fm(3150, 0.0, 1.0, 4), FS, 3150), 0.001)
        # 0.5 % peak deviation at 1 Hz: 0.354 % RMS.
        self.assertAlmostEqual(analysis.wow_flutter(self.fm(3150, 15.75, 1.0, 4), FS, 3150), 0.354, delta=0.01)


if __name__ == "__main__":
    unittest.main()
