// Listening to sound numerically: the frequency and amplitude of a tone's fundamental found
// near an expected pitch, and a WAV file's samples.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ToneMeasure {
    double hz = 0;          // where the fundamental's peak lies
    double amplitude = 0;   // the fundamental's amplitude, in the signal's units
    double rms = 0;         // the whole signal's level about its mean
    double octave = 0;      // the amplitude at twice the frequency found
};

// The notes every back end is measured on: A1 to A6.
constexpr double A_NOTES_HZ[] = {55, 110, 220, 440, 880, 1760};

// The frequency of a SID frequency value on the PAL chip.
inline double sid_hz(uint16_t frequency) { return frequency * 985248.0 / 16777216.0; }
// The SID frequency value nearest to a pitch.
inline uint16_t sid_frequency_value(double hz) { return uint16_t(std::lround(hz * 16777216.0 / 985248.0)); }
inline double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// A held note as a program sets it: volume 15, the fastest attack, full sustain, pulse width
// $800, then frequency and control with the gate on. `write` stores one SID register of voice 1.
inline void sid_hold_note(void (*write)(int reg, uint8_t value), uint16_t frequency, uint8_t control) {
    write(0x18, 15);
    write(0x05, 0x00);
    write(0x06, 0xF0);
    write(0x03, 0x08);
    write(0x00, uint8_t(frequency));
    write(0x01, uint8_t(frequency >> 8));
    write(0x04, uint8_t(control | 0x01));
}

namespace sound_analysis {

// The amplitude of the component at hz in a Hann-windowed stretch of the signal.
inline double component(const std::vector<double>& x, double mean, double rate, double hz) {
    const double pi = std::acos(-1.0);
    const size_t n = x.size();
    const std::complex<double> turn = std::polar(1.0, -2 * pi * hz / rate);
    std::complex<double> rotor = 1, sum = 0;
    double weights = 0;
    for (size_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2 * pi * double(i) / double(n));
        sum += w * (x[i] - mean) * rotor;
        weights += w;
        rotor *= turn;
    }
    return 2 * std::abs(sum) / weights;
}

}  // namespace sound_analysis

// Looks for the fundamental within a semitone of `expected` over up to `periods` periods from
// `first` on: a scan in steps of a few cents, then a golden-section search on the peak. A tone
// an octave high, or no tone, shows as an amplitude far below the signal's level and far below
// the component an octave up.
template <typename Sample>
ToneMeasure measure_tone(const std::vector<Sample>& samples, double rate, double expected, size_t first = 0,
                         double periods = 128) {
    ToneMeasure m;
    if (first >= samples.size()) return m;
    size_t n = size_t(periods * rate / expected);
    if (n > samples.size() - first) n = samples.size() - first;
    std::vector<double> x(samples.begin() + long(first), samples.begin() + long(first + n));
    double mean = 0, power = 0;
    for (double v : x) mean += v;
    mean /= double(n);
    for (double v : x) power += (v - mean) * (v - mean);
    m.rms = std::sqrt(power / double(n));
    auto at = [&](double c) { return sound_analysis::component(x, mean, rate, expected * std::exp2(c / 1200)); };
    // The main lobe spans about 3500 / (periods seen) cents: steps of a sixth of that find it.
    const double seen = double(n) * expected / rate;
    const double step = 600 / seen;
    double best = -100, best_value = -1;
    for (double c = -100; c <= 100; c += step) {
        double value = at(c);
        if (value > best_value) best_value = value, best = c;
    }
    double low = best - step, high = best + step;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = high - golden * (high - low), b = low + golden * (high - low);
    double fa = at(a), fb = at(b);
    while (high - low > 0.01) {
        if (fa < fb) {
            low = a, a = b, fa = fb;
            b = low + golden * (high - low), fb = at(b);
        } else {
            high = b, b = a, fb = fa;
            a = high - golden * (high - low), fa = at(a);
        }
    }
    const double c = (low + high) / 2;
    m.hz = expected * std::exp2(c / 1200);
    m.amplitude = at(c);
    m.octave = at(c + 1200);
    return m;
}

// The 16-bit mono samples of a WAV file written by the program (44-byte header), or none.
inline std::vector<int16_t> read_wav_samples(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return samples;
    uint8_t header[44];
    if (fread(header, 1, sizeof header, f) == sizeof header) {
        uint8_t pair[2];
        while (fread(pair, 1, 2, f) == 2) samples.push_back(int16_t(pair[0] | pair[1] << 8));
    }
    fclose(f);
    return samples;
}
