// The instruments of the stand-in tune, synthesised here: drums from noise, sine sweeps
// and clusters of square waves; bass, pads, lead and bell from sums of harmonics, which
// keeps them band-limited and lets the sustained ones loop seamlessly on whole cycles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/tune.h"

namespace tune {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr double drumRate = 22050.0;    // frames per second of the drum samples
constexpr double toneRate = 33452.0;    // of the pitched samples (8363 x 4)
constexpr double middleC = 261.6255653; // C-4, the note at which an XM sample with
                                        // relative note 0 plays at 8363 frames a second
constexpr double xmBaseRate = 8363.0;
constexpr double samplePeak = 0.95;     // of full scale, after normalising

// The tune's own noise source: a fixed-seed xorshift, the same on every run.
struct Noise {
    uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// A two-pole state-variable filter, run per frame with a cutoff that may move.
struct Svf {
    double low = 0.0, band = 0.0;
    struct Out { double low, band, high; };
    Out step(double in, double cutoff, double rate, double damping) {
        const double f = 2.0 * std::sin(pi * std::min(cutoff, rate * 0.2) / rate);
        const double high = in - low - damping * band;
        band += f * high;
        low += f * band;
        return {low, band, high};
    }
};

double decay(double t, double seconds) { return std::exp(-t / seconds); }

// Scales to `samplePeak` of full scale and fades the last few frames to silence so that
// a sample which ends never clicks.
std::vector<int16_t> toPcm(std::vector<double> frames, bool fadeTail) {
    double peak = 1e-9;
    for (double v : frames) peak = std::max(peak, std::fabs(v));
    const size_t tail = fadeTail ? std::min<size_t>(frames.size(), 64) : 0;
    std::vector<int16_t> pcm(frames.size(), 0);
    for (size_t i = 0; i < frames.size(); ++i) {
        double v = frames[i] / peak * samplePeak;
        if (i + tail >= frames.size() && tail > 0) v *= double(frames.size() - 1 - i) / double(tail);
        pcm[i] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return pcm;
}

// Sets the relative note and finetune so that a sample recorded at `rate` frames a
// second, sounding `pitch` Hz, sounds its true pitch for every note it is played at.
void tuneSample(XmSample& sample, double rate, double pitch) {
    const double semitones = 12.0 * std::log2(rate * middleC / (pitch * xmBaseRate));
    const int whole = int(std::lround(semitones));
    sample.relativeNote = int8_t(whole);
    sample.finetune = int8_t(std::clamp<long>(std::lround((semitones - whole) * 128.0), -128, 127));
}

XmSample oneShot(const std::string& name, std::vector<double> frames, double rate, double pitch) {
    XmSample sample;
    sample.name = name;
    sample.data = toPcm(std::move(frames), true);
    tuneSample(sample, rate, pitch);
    return sample;
}

XmInstrument single(const std::string& name, XmSample sample) {
    XmInstrument instrument;
    instrument.name = name;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

// Six square waves at unrelated frequencies: the metallic body of hats and cymbals.
double metalCluster(double t, double scale) {
    static constexpr double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double r : ratios) sum += std::sin(twoPi * r * scale * t) >= 0.0 ? 1.0 : -1.0;
    return sum / 6.0;
}

std::vector<double> frames(double seconds, double rate) { return std::vector<double>(size_t(seconds * rate), 0.0); }

XmInstrument kick() {
    std::vector<double> out = frames(0.42, drumRate);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / drumRate;
        const double freq = 46.0 + 120.0 * decay(t, 0.035) + 500.0 * decay(t, 0.003);
        phase += twoPi * freq / drumRate;
        const double body = std::sin(phase) * decay(t, 0.22) * std::min(1.0, t / 0.0015);
        out[i] = std::tanh(1.8 * body);
    }
    return single("kick", oneShot("kick", std::move(out), drumRate, middleC));
}

XmInstrument snare() {
    std::vector<double> out = frames(0.32, drumRate);
    Noise noise;
    Svf filter;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / drumRate;
        const double tone = 0.55 * std::sin(twoPi * 182.0 * t) * decay(t, 0.05)
                          + 0.25 * std::sin(twoPi * 329.0 * t) * decay(t, 0.03);
        const Svf::Out n = filter.step(noise.next(), 3200.0, drumRate, 0.9);
        out[i] = tone + (0.8 * n.band + 0.35 * n.high) * decay(t, 0.09);
    }
    return single("snare", oneShot("snare", std::move(out), drumRate, middleC));
}

std::vector<double> hat(double seconds, double length, uint32_t seed) {
    std::vector<double> out = frames(length, drumRate);
    Noise noise;
    noise.state ^= seed;
    Svf first, second;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / drumRate;
        const double source = 0.6 * noise.next() + 0.5 * metalCluster(t, 9.0);
        const double h = second.step(first.step(source, 7000.0, drumRate, 1.2).high, 6000.0, drumRate, 1.2).high;
        out[i] = h * decay(t, seconds);
    }
    return out;
}

XmInstrument closedHat() { return single("closed hat", oneShot("closed hat", hat(0.018, 0.09, 11), drumRate, middleC)); }
XmInstrument openHat() { return single("open hat", oneShot("open hat", hat(0.16, 0.45, 23), drumRate, middleC)); }

XmInstrument clap() {
    std::vector<double> out = frames(0.3, drumRate);
    Noise noise;
    noise.state ^= 77;
    Svf filter;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / drumRate;
        // Three quick bursts, then the tail: hands that never clap quite together.
        double envelope = 0.0;
        for (double start : {0.0, 0.011, 0.022}) {
            if (t >= start && t < start + 0.011) envelope = std::max(envelope, decay(t - start, 0.004));
        }
        envelope = std::max(envelope, t >= 0.022 ? decay(t - 0.022, 0.07) : 0.0);
        out[i] = filter.step(noise.next(), 1150.0, drumRate, 0.5).band * envelope;
    }
    return single("clap", oneShot("clap", std::move(out), drumRate, middleC));
}

// Sounds about 130 Hz at C-4; fills play it at several notes.
XmInstrument tom() {
    std::vector<double> out = frames(0.45, drumRate);
    Noise noise;
    noise.state ^= 5;
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / drumRate;
        phase += twoPi * (120.0 + 90.0 * decay(t, 0.04)) / drumRate;
        out[i] = std::sin(phase) * decay(t, 0.2) + 0.1 * noise.next() * decay(t, 0.02);
    }
    return single("tom", oneShot("tom", std::move(out), drumRate, middleC));
}

XmInstrument crash() {
    std::vector<double> out = frames(1.5, drumRate);
    Noise noise;
    noise.state ^= 99;
    Svf first, second;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / drumRate;
        const double source = 0.7 * noise.next() + 0.45 * metalCluster(t, 6.1) + 0.3 * metalCluster(t, 13.3);
        const double h = second.step(first.step(source, 4500.0, drumRate, 1.0).high, 3800.0, drumRate, 1.3).high;
        out[i] = h * (0.35 * decay(t, 0.05) + 0.65 * decay(t, 0.5));
    }
    return single("crash", oneShot("crash", std::move(out), drumRate, middleC));
}

// A sum of sines, one per partial; the partials' amplitudes follow `gain`, evaluated
// at every frame (time in seconds, frequency in Hz). `cycles` partials of a period of
// `period` frames repeat exactly after it.
struct Partial { double cycles; double amplitude; };

template <typename Gain>
std::vector<double> additive(size_t length, double period, const std::vector<Partial>& partials, Gain gain, double rate) {
    std::vector<double> out(length, 0.0);
    for (const Partial& p : partials) {
        const double freq = p.cycles * rate / period;
        const double step = twoPi * p.cycles / period;
        for (size_t i = 0; i < length; ++i) {
            const double t = double(i) / rate;
            out[i] += p.amplitude * gain(t, freq) * std::sin(step * double(i));
        }
    }
    return out;
}

// Harmonics of a sawtooth (all, 1/n) or a square (odd, 1/n) up to `ceiling` Hz.
std::vector<Partial> harmonics(double fundamentalCycles, double fundamentalHz, double ceiling, bool oddOnly, double level) {
    std::vector<Partial> out;
    for (int n = 1; n * fundamentalHz < ceiling; ++n) {
        if (oddOnly && n % 2 == 0) continue;
        out.push_back({fundamentalCycles * n, level / n});
    }
    return out;
}

double lowpassGain(double freq, double cutoff, double resonance) {
    const double x = freq / cutoff;
    const double bump = 1.0 + resonance * std::exp(-8.0 * (x - 1.0) * (x - 1.0));
    return bump / std::sqrt(1.0 + x * x * x * x * x * x);
}

// A loop of one period at the end of a sample that settles into that period.
void loopLastPeriods(XmSample& sample, uint32_t period, uint32_t periods) {
    const uint32_t length = period * periods;
    sample.loopLength = length;
    sample.loopStart = uint32_t(sample.data.size()) - length;
}

XmInstrument bass() {
    constexpr double period = 512.0;    // at toneRate: 65.3 Hz, C-2
    const double f0 = toneRate / period;
    constexpr int attackPeriods = 30;   // about 0.46 s of settling filter
    const double settle = attackPeriods * period / toneRate;
    std::vector<Partial> partials = harmonics(1.0, f0, 9000.0, false, 1.0);
    for (Partial& p : partials) {
        if (int(p.cycles) % 2 == 1) p.amplitude *= 1.35;   // a touch of square: hollow, woody
    }
    partials.push_back({1.0, 0.8});                          // sub weight under the saw
    auto gain = [settle](double t, double freq) {
        const double tt = std::min(t, settle);
        const double cutoff = 380.0 + 2600.0 * decay(tt, 0.07);
        return lowpassGain(freq, cutoff, 0.8);
    };
    const size_t length = size_t(period) * (attackPeriods + 1);
    XmSample sample;
    sample.name = "bass";
    sample.data = toPcm(additive(length, period, partials, gain, toneRate), false);
    loopLastPeriods(sample, uint32_t(period), 1);
    tuneSample(sample, toneRate, f0);

    XmInstrument instrument = single("bass", std::move(sample));
    instrument.volumeEnvelope = {{0, 64}, {8, 50}, {30, 40}, {31, 40}};
    instrument.sustainPoint = 3;
    instrument.fadeout = 3000;
    return instrument;
}

// Three detuned sawtooths a loop apart by one cycle each: a slow, seamless chorus.
XmInstrument pad() {
    constexpr double period = 128.0;    // C-4
    constexpr double loopCycles = 128.0;
    const double f0 = toneRate / period;
    const double length = period * loopCycles;
    std::vector<Partial> partials;
    for (double cycles : {loopCycles - 1.0, loopCycles, loopCycles + 1.0}) {
        const std::vector<Partial> voice = harmonics(cycles, f0, 5000.0, false, 1.0);
        partials.insert(partials.end(), voice.begin(), voice.end());
    }
    partials.push_back({loopCycles / 2.0, 0.9});   // an octave below, sine
    auto gain = [](double, double freq) { return lowpassGain(freq, 1400.0, 0.3); };
    XmSample sample;
    sample.name = "pad";
    sample.data = toPcm(additive(size_t(length), length, partials, gain, toneRate), false);
    sample.loopStart = 0;
    sample.loopLength = uint32_t(length);
    tuneSample(sample, toneRate, f0);

    XmInstrument instrument = single("pad", std::move(sample));
    instrument.volumeEnvelope = {{0, 0}, {14, 64}, {60, 46}};
    instrument.sustainPoint = 2;
    instrument.fadeout = 700;
    return instrument;
}

// Two saws and a square, slightly apart, bright but filtered.
XmInstrument lead() {
    constexpr double period = 64.0;     // C-5
    constexpr double loopCycles = 128.0;
    const double f0 = toneRate / period;
    const double length = period * loopCycles;
    std::vector<Partial> partials = harmonics(loopCycles, f0, 8500.0, false, 1.0);
    const std::vector<Partial> detuned = harmonics(loopCycles + 1.0, f0, 8500.0, false, 0.7);
    const std::vector<Partial> square = harmonics(loopCycles - 1.0, f0, 8500.0, true, 0.6);
    partials.insert(partials.end(), detuned.begin(), detuned.end());
    partials.insert(partials.end(), square.begin(), square.end());
    auto gain = [](double, double freq) { return lowpassGain(freq, 3000.0, 0.6); };
    XmSample sample;
    sample.name = "lead";
    sample.data = toPcm(additive(size_t(length), length, partials, gain, toneRate), false);
    sample.loopStart = 0;
    sample.loopLength = uint32_t(length);
    tuneSample(sample, toneRate, f0);

    XmInstrument instrument = single("lead", std::move(sample));
    instrument.volumeEnvelope = {{0, 20}, {2, 64}, {16, 48}, {60, 40}};
    instrument.sustainPoint = 3;
    instrument.fadeout = 1800;
    return instrument;
}

// A struck bell: a few harmonic and two inharmonic partials, the higher ones dying first.
XmInstrument bell() {
    constexpr double rate = drumRate;
    const double f0 = 523.2511;         // C-5
    std::vector<double> out = frames(1.1, rate);
    struct BellPartial { double ratio, level, seconds; };
    static constexpr BellPartial partials[] = {
        {1.0, 1.0, 0.45}, {2.0, 0.5, 0.25}, {3.0, 0.2, 0.12}, {4.2, 0.18, 0.07}, {5.4, 0.1, 0.04}, {0.5, 0.25, 0.5}};
    for (const BellPartial& p : partials) {
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / rate;
            out[i] += p.level * std::sin(twoPi * f0 * p.ratio * t) * decay(t, p.seconds) * std::min(1.0, t / 0.002);
        }
    }
    return single("bell", oneShot("bell", std::move(out), rate, f0));
}

// Band-passed noise, looped; the score slides its pitch up and its volume in for builds.
XmInstrument riser() {
    std::vector<double> out = frames(0.3, drumRate);
    Noise noise;
    noise.state ^= 1234;
    Svf filter;
    for (int pass = 0; pass < 2; ++pass) {   // first pass only settles the filter
        for (double& v : out) v = filter.step(noise.next(), 1800.0, drumRate, 0.35).band;
    }
    XmSample sample;
    sample.name = "riser";
    sample.data = toPcm(std::move(out), false);
    // Cross-fade the loop seam: the first frames lean toward the last ones.
    constexpr size_t seam = 256;
    for (size_t i = 0; i < seam; ++i) {
        const double w = double(i) / double(seam);
        const size_t end = sample.data.size() - seam + i;
        sample.data[i] = int16_t(std::lround(w * sample.data[i] + (1.0 - w) * sample.data[end]));
    }
    sample.loopStart = 0;
    sample.loopLength = uint32_t(sample.data.size() - seam);
    sample.data.resize(sample.loopLength);
    tuneSample(sample, drumRate, middleC);
    XmInstrument instrument = single("riser", std::move(sample));
    instrument.volumeEnvelope = {{0, 64}, {1, 64}};
    instrument.sustainPoint = 1;
    instrument.fadeout = 2500;
    return instrument;
}

}  // namespace

std::vector<XmInstrument> makeInstruments() {
    std::vector<XmInstrument> instruments = {kick(), snare(), closedHat(), openHat(), clap(), tom(), crash(),
                                             bass(), pad(), lead(), bell(), riser()};
    // A little width: cymbals and hats to one side, the bell to the other; kick, snare,
    // bass, pad and lead stay in the middle.
    struct Pan { Instrument instrument; uint8_t panning; };
    static constexpr Pan pans[] = {{insClosedHat, 156}, {insOpenHat, 156}, {insClap, 140}, {insTom, 116},
                                   {insCrash, 108}, {insBell, 96}, {insRiser, 150}};
    for (const Pan& pan : pans) instruments[size_t(pan.instrument - 1)].samples.front().panning = pan.panning;
    return instruments;
}

}  // namespace tune
