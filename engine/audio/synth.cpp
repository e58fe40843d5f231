#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace engine::synth {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

double hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}
long frameAt(double seconds) {
    return std::lround(seconds * kRate);
}

// Fixed-seed noise in [-1, 1]: the same clips on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / float(1u << 23) - 1.0f;
    }

private:
    std::uint32_t state_;
};

// Where sounds are laid down. A wrapping canvas carries what runs past its end round to the
// start, so a clip made on it loops without a seam.
class Canvas {
public:
    Canvas(double seconds, int channels, bool wrap)
        : channels_(channels),
          wrap_(wrap),
          frames_(frameAt(seconds)),
          samples_(std::size_t(frames_) * channels, 0.0f) {}

    // Equal-power gains for a place from 0 (left) to 1 (right); a mono canvas ignores them.
    struct Pan {
        float left, right;
    };
    static Pan pan(float place) { return {std::sqrt(1.0f - place), std::sqrt(place)}; }

    long frames() const { return frames_; }
    void add(long frame, float v, Pan p = pan(0.5f)) {
        if (wrap_)
            frame = ((frame % frames_) + frames_) % frames_;
        else if (frame < 0 || frame >= frames_)
            return;
        if (channels_ == 1) {
            samples_[frame] += v;
            return;
        }
        samples_[frame * 2] += v * p.left;
        samples_[frame * 2 + 1] += v * p.right;
    }
    float& at(long frame) { return samples_[frame * channels_]; }

    // Scales the loudest sample to `peak` and stores the canvas as 16-bit samples; the float
    // canvas is let go at once.
    AudioClip finish(const char* name, float peak) && {
        float loudest = 0.0f;
        for (float s : samples_)
            loudest = std::max(loudest, std::fabs(s));
        const float gain = loudest > 0.0f ? peak / loudest : 1.0f;
        AudioClip clip;
        clip.name = name;
        clip.sampleRate = kRate;
        clip.channels = channels_;
        clip.samples.resize(samples_.size());
        for (std::size_t i = 0; i < samples_.size(); ++i)
            clip.samples[i] = AudioClip::quantise(samples_[i] * gain);
        std::vector<float>().swap(samples_);
        return clip;
    }

private:
    int channels_;
    bool wrap_;
    long frames_;
    std::vector<float> samples_;
};

// A sum of harmonics of one phase, amplitudes from the list.
// A phase kept as its cosine and sine and turned by a complex multiplication, so the clips
// are made without a sine call per sample and start-up stays quick.
struct Rotor {
    double cos = 1.0, sin = 0.0;
    double stepCos = 1.0, stepSin = 0.0;
    explicit Rotor(double hz = 0.0) { setFrequency(hz); }
    void setFrequency(double hz) {
        stepCos = std::cos(kTwoPi * hz / kRate);
        stepSin = std::sin(kTwoPi * hz / kRate);
    }
    void turn() {
        double c = cos * stepCos - sin * stepSin;
        sin = sin * stepCos + cos * stepSin;
        cos = c;
    }
};

// An envelope that falls by e every `seconds`, one multiplication a sample.
struct Fall {
    double value = 1.0, factor;
    explicit Fall(double seconds) : factor(std::exp(-1.0 / (seconds * kRate))) {}
    double next() {
        double v = value;
        value *= factor;
        return v;
    }
};

// sin(kx) by the recurrence sin(kx) = 2cos(x)sin((k-1)x) - sin((k-2)x).
float harmonics(const Rotor& r, std::initializer_list<float> amps) {
    const double c2 = 2.0 * r.cos;
    double previous = 0.0;  // sin(0x)
    double current = r.sin;
    double v = 0.0;
    for (float a : amps) {
        v += a * current;
        double next = c2 * current - previous;
        previous = current;
        current = next;
    }
    return float(v);
}

// --- farm-tune: a folk tune in G, 120 beats a minute, twelve bars of four beats -------------

constexpr double kBeat = 0.5;
constexpr int kBars = 12;

struct Note {
    int midi;  // 0 is a rest
    double beats;
};

struct Chord {
    int root, fifth;
    int triad[3];
};

constexpr Chord kG{43, 50, {55, 59, 62}};
constexpr Chord kC{48, 43, {55, 60, 64}};
constexpr Chord kD{50, 45, {54, 57, 62}};
constexpr Chord kEm{40, 47, {55, 59, 64}};

const Chord* const kChords[kBars] = {&kG, &kG, &kC, &kD, &kG, &kEm, &kC, &kD, &kG, &kC, &kD, &kG};

// Each bar holds four beats; the last bar runs up into the first, so the loop carries on.
const std::vector<Note> kMelody[kBars] = {
    {{74, .5}, {71, .5}, {67, 1}, {71, .5}, {74, .5}, {79, 1}},
    {{78, .5}, {79, .5}, {76, .5}, {74, .5}, {71, 1}, {74, 1}},
    {{76, 1}, {72, .5}, {76, .5}, {79, 1}, {76, 1}},
    {{74, .5}, {76, .5}, {74, .5}, {72, .5}, {71, 1}, {69, 1}},
    {{71, .5}, {72, .5}, {74, 1}, {67, .5}, {69, .5}, {71, 1}},
    {{76, 1}, {74, .5}, {71, .5}, {67, 1}, {71, 1}},
    {{72, .5}, {74, .5}, {76, .5}, {72, .5}, {69, 1}, {72, 1}},
    {{74, 1.5}, {72, .5}, {71, 1}, {69, 1}},
    {{79, 1}, {74, .5}, {71, .5}, {79, 1}, {74, 1}},
    {{76, .5}, {78, .5}, {79, .5}, {76, .5}, {72, 1}, {76, 1}},
    {{74, .5}, {72, .5}, {71, .5}, {69, .5}, {66, 1}, {69, 1}},
    {{67, 2}, {69, .5}, {71, .5}, {72, 1}},
};

// The tune: a reed voice like a small accordion, two slightly apart reeds for warmth.
void reed(Canvas& c, double start, double seconds, int midi, float level = 0.22f) {
    const double f = hz(midi);
    const double gate = seconds * 0.9;
    const long n = frameAt(gate + 0.15);
    const long gateFrame = frameAt(gate);
    const long first = frameAt(start);
    const auto place = Canvas::pan(0.58f);
    const std::initializer_list<float> amps = {1.0f, .55f, .35f, .22f, .14f, .08f};
    Rotor low(f), high(f * 1.0035), vibrato(5.5);
    Fall body(2.0), release(0.03);
    for (long i = 0; i < n; ++i) {
        // The vibrato moves slowly, so the reeds are retuned every 64 samples.
        if (i % 64 == 0) {
            double t = double(i) / kRate;
            double bend = 1.0 + 0.003 * vibrato.sin * std::min(1.0, t / 0.2);
            low.setFrequency(f * bend);
            high.setFrequency(f * 1.0035 * bend);
        }
        float w = 0.5f * (harmonics(low, amps) + harmonics(high, amps));
        double env = std::min(1.0, double(i) / (0.012 * kRate)) * body.next();
        if (i > gateFrame) env *= release.next();
        c.add(first + i, float(level * env) * w, place);
        low.turn();
        high.turn();
        vibrato.turn();
    }
}

// A decaying tone of a few harmonics: bass, strum and the small effects are made of these.
void pluck(Canvas& c, double start, double seconds, double f, double attack, double decay,
           float level, std::initializer_list<float> amps, Canvas::Pan place = Canvas::pan(0.5f)) {
    const long n = frameAt(seconds);
    const long first = frameAt(start);
    Rotor r(f);
    Fall fall(decay);
    for (long i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double env = std::min(1.0, t / attack) * fall.next();
        double tail = std::min(1.0, (seconds - t) / 0.01);  // ends at zero, never on a step
        c.add(first + i, float(level * env * tail) * harmonics(r, amps), place);
        r.turn();
    }
}

// Plucked bass, the "oom" on beats one and three.
void bass(Canvas& c, double start, int midi) {
    pluck(c, start, 0.7, hz(midi), 0.004, 0.25, 0.35f, {1.0f, .25f, .1f});
}

// A light strum of the chord, the "pah" on beats two and four.
void strum(Canvas& c, double start, const int (&triad)[3]) {
    for (int k = 0; k < 3; ++k)
        pluck(c, start + 0.008 * k, 0.35, hz(triad[k]), 0.003, 0.09, 0.07f, {1.0f, .4f, .2f, .1f},
              Canvas::pan(0.35f));
}

void kick(Canvas& c, double start) {
    const long n = frameAt(0.2);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        phase += kTwoPi * (45.0 + 70.0 * std::exp(-t / 0.03)) / kRate;
        double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.07);
        c.add(frameAt(start) + i, float(0.3 * env * std::sin(phase)));
    }
}

void shaker(Canvas& c, double start, float level, Noise& noise) {
    const long n = frameAt(0.07);
    float previous = 0.0f;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        float x = noise.next();
        float high = x - previous;  // a first difference keeps only the hiss
        previous = x;
        double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.018);
        c.add(frameAt(start) + i, level * float(env) * high, Canvas::pan(0.62f));
    }
}

// --- the other scenes' tunes: one player, three songs -----------------------------------------

// How a song's bar is laid out under its melody.
enum class Style {
    Waltz,    // bass on one, the chord on two and three; a music-box lead
    Shuffle,  // walking bass on every beat, chord on the off-beats, kick and shaker; banjo lead
    Ballad,   // a long bass, a harp running up and down the chord; a soft reed lead
};

struct Song {
    const char* name;
    double beat;  // seconds
    int beatsPerBar;
    Style style;
    std::vector<const Chord*> chords;  // one a bar
    std::vector<std::vector<Note>> melody;
};

// A small music box: a bright partial over a pure tone, ringing on.
void bell(Canvas& c, double start, double seconds, int midi) {
    pluck(c, start, std::max(seconds, 0.9), hz(midi), 0.003, 0.45, 0.32f,
          {1.0f, 0.0f, .28f, 0.0f, .08f}, Canvas::pan(0.6f));
}

// A banjo-ish pluck: quick to speak and quick to fade.
void banjo(Canvas& c, double start, double seconds, int midi) {
    pluck(c, start, std::min(seconds + 0.15, 0.6), hz(midi), 0.002, 0.16, 0.34f,
          {1.0f, .7f, .45f, .3f, .18f, .1f}, Canvas::pan(0.6f));
}

void accompany(Canvas& c, const Song& song, const Chord& chord, double barStart, Noise& noise) {
    const double b = song.beat;
    switch (song.style) {
        case Style::Waltz:
            bass(c, barStart, chord.root);
            strum(c, barStart + b, chord.triad);
            strum(c, barStart + 2 * b, chord.triad);
            break;
        case Style::Shuffle: {
            const int walk[4] = {chord.root, chord.root + 7, chord.root + 12, chord.root + 7};
            for (int k = 0; k < 4; ++k) {
                pluck(c, barStart + k * b, 0.4, hz(walk[k]), 0.004, 0.18, 0.3f, {1.0f, .3f, .1f});
                strum(c, barStart + (k + 0.5) * b, chord.triad);
            }
            kick(c, barStart);
            kick(c, barStart + 2 * b);
            for (int eighth = 0; eighth < 8; ++eighth)
                shaker(c, barStart + eighth * b / 2, eighth % 2 ? 0.07f : 0.04f, noise);
            break;
        }
        case Style::Ballad: {
            pluck(c, barStart, 4 * b, hz(chord.root), 0.01, 1.2, 0.3f, {1.0f, .2f});
            pluck(c, barStart + 2 * b, 2 * b, hz(chord.fifth), 0.01, 0.8, 0.2f, {1.0f, .2f});
            const int run[8] = {0, 1, 2, 1, 0, 1, 2, 1};
            for (int eighth = 0; eighth < 8; ++eighth)
                pluck(c, barStart + eighth * b / 2, 0.8,
                      hz(chord.triad[run[eighth]] + (eighth >= 4) * 12), 0.003, 0.35, 0.08f,
                      {1.0f, .3f, .1f}, Canvas::pan(0.3f));
            break;
        }
    }
}

AudioClip play(const Song& song, float peak) {
    const double bar = song.beatsPerBar * song.beat;
    Canvas c(double(song.chords.size()) * bar, 2, true);
    Noise noise(4242u);
    for (std::size_t i = 0; i < song.chords.size(); ++i) {
        const double barStart = double(i) * bar;
        double t = barStart;
        for (const Note& n : song.melody[i]) {
            const double seconds = n.beats * song.beat;
            if (n.midi && song.style == Style::Waltz) bell(c, t, seconds, n.midi);
            if (n.midi && song.style == Style::Shuffle) banjo(c, t, seconds, n.midi);
            if (n.midi && song.style == Style::Ballad) reed(c, t, seconds, n.midi, 0.16f);
            t += seconds;
        }
        accompany(c, song, *song.chords[i], barStart, noise);
    }
    return std::move(c).finish(song.name, peak);
}

constexpr Chord kD3{50, 45, {62, 66, 69}};
constexpr Chord kA3{45, 52, {61, 64, 69}};
constexpr Chord kBm{47, 42, {62, 66, 71}};
constexpr Chord kF3{41, 48, {65, 69, 72}};
constexpr Chord kDm{38, 45, {62, 65, 69}};
constexpr Chord kBb{46, 41, {62, 65, 70}};
constexpr Chord kGm{43, 50, {62, 67, 70}};
constexpr Chord kC3{48, 43, {64, 67, 72}};
constexpr Chord kAm{45, 40, {60, 64, 69}};
constexpr Chord kF2{41, 48, {60, 65, 69}};
constexpr Chord kG2{43, 50, {59, 62, 67}};

// --- small effects ----------------------------------------------------------------------------

}  // namespace

AudioClip farmTune() {
    Canvas c(kBars * 4 * kBeat, 2, true);
    Noise noise(20261222u);
    for (int bar = 0; bar < kBars; ++bar) {
        const double barStart = bar * 4 * kBeat;
        double t = barStart;
        for (const Note& n : kMelody[bar]) {
            if (n.midi) reed(c, t, n.beats * kBeat, n.midi);
            t += n.beats * kBeat;
        }
        const Chord& chord = *kChords[bar];
        bass(c, barStart, chord.root);
        bass(c, barStart + 2 * kBeat, chord.fifth);
        strum(c, barStart + kBeat, chord.triad);
        strum(c, barStart + 3 * kBeat, chord.triad);
        kick(c, barStart);
        kick(c, barStart + 2 * kBeat);
        for (int eighth = 0; eighth < 8; ++eighth)
            shaker(c, barStart + eighth * kBeat / 2, eighth % 2 ? 0.08f : 0.045f, noise);
    }
    return std::move(c).finish("farm-tune", 0.7f);
}

AudioClip click() {
    Canvas c(0.04, 1, false);
    Noise noise(7u);
    for (long i = 0; i < c.frames(); ++i) {
        double t = double(i) / kRate;
        double tail = std::min(1.0, (0.04 - t) / 0.008);
        double v = 0.6 * std::exp(-t / 0.004) * std::sin(kTwoPi * 1800 * t) +
                   0.3 * std::exp(-t / 0.008) * std::sin(kTwoPi * 600 * t) +
                   0.1 * std::exp(-t / 0.0015) * noise.next();
        c.add(i, float(v * std::min(1.0, t / 0.0005) * tail));
    }
    return std::move(c).finish("click", 0.5f);
}

AudioClip engineHum() {
    // Two seconds of a four-cylinder diesel at idle: 25 firing pulses a second. Every
    // frequency is a whole multiple of 0.5 Hz and the canvas wraps, so the loop is seamless.
    constexpr double kLength = 2.0;
    constexpr int kPulses = 50;
    Canvas c(kLength, 1, true);
    Noise noise(1234u);
    const long period = c.frames() / kPulses;
    // Strokes sit between the loop's ends, so the seam falls in a quiet stretch.
    for (int p = 0; p < kPulses; ++p) {
        float gain = 0.85f + 0.15f * (0.5f + 0.5f * noise.next());  // no two strokes alike
        float breath = 0.0f;
        for (long i = 0; i < 2 * period; ++i) {
            double t = double(i) / kRate;
            breath += 0.15f * (noise.next() - breath);
            double v = std::exp(-t / 0.018) *
                           (std::sin(kTwoPi * 70 * t) + 0.5 * std::sin(kTwoPi * 140 * t + 0.7)) +
                       0.6 * std::exp(-t / 0.006) * breath;
            c.add(p * period + period / 2 + i, gain * float(v));
        }
    }
    for (long i = 0; i < c.frames(); ++i) {
        double t = double(i) / kRate;
        c.add(i, float(0.35 * std::sin(kTwoPi * 25 * t) + 0.2 * std::sin(kTwoPi * 50 * t + 1.0)));
    }
    // A gentle low-pass, run round the loop twice so its start matches its end.
    float state = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        for (long i = 0; i < c.frames(); ++i) {
            state += 0.3f * (c.at(i) - state);
            if (pass == 1) c.at(i) = state;
        }
    }
    return std::move(c).finish("engine-hum", 0.6f);
}

AudioClip coin() {
    Canvas c(0.35, 1, false);
    pluck(c, 0.0, 0.08, 988, 0.004, 0.5, 0.6f, {1.0f, 0.0f, .2f});
    pluck(c, 0.07, 0.28, 1319, 0.004, 0.09, 0.6f, {1.0f, 0.0f, .2f});
    return std::move(c).finish("coin", 0.5f);
}

AudioClip ring() {
    // A small bell: partials a bell's odd ratios apart, the higher ones dying sooner.
    Canvas c(1.5, 1, false);
    struct Partial {
        double ratio, level, decay;
    };
    for (auto [ratio, level, decay] :
         {Partial{1.0, 1.0, 0.6}, {2.0, .5, .4}, {2.76, .35, .25}, {5.4, .15, .12}})
        pluck(c, 0.0, 1.5, 880 * ratio, 0.004, decay, float(level), {1.0f});
    return std::move(c).finish("ring", 0.5f);
}

AudioClip fail() {
    // Three steps down and a long sigh at the bottom.
    Canvas c(1.4, 1, false);
    const int notes[] = {67, 66, 65, 64};
    for (int i = 0; i < 4; ++i) {
        double length = i < 3 ? 0.26 : 0.62;
        pluck(c, i * 0.25, length, hz(notes[i]), 0.004, i < 3 ? 0.3 : 0.5, 0.5f,
              {1.0f, 0.0f, .33f, 0.0f, .2f});
    }
    return std::move(c).finish("fail", 0.5f);
}

AudioClip clear() {
    // Up the C major chord and a bright held top with the chord under it.
    Canvas c(1.3, 1, false);
    const int run[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i)
        pluck(c, i * 0.12, 0.16, hz(run[i]), 0.004, 0.3, 0.5f, {1.0f, .3f, .15f});
    for (int note : {84, 72, 76, 79})
        pluck(c, 0.36, 0.9, hz(note), 0.004, 0.45, note == 84 ? 0.5f : 0.2f, {1.0f, .3f, .15f});
    return std::move(c).finish("clear", 0.55f);
}

AudioClip menuTune() {
    // A welcoming waltz in D for the main menu, sixteen bars of three.
    static const Song song{"menu-tune",
                           0.42,
                           3,
                           Style::Waltz,
                           {&kD3, &kD3, &kG, &kA3, &kD3, &kBm, &kG, &kA3, &kG, &kD3, &kEm, &kA3,
                            &kD3, &kG, &kA3, &kD3},
                           {{{66, 1}, {69, 1}, {74, 1}},
                            {{73, .5}, {74, .5}, {76, 1}, {74, 1}},
                            {{71, 1.5}, {69, .5}, {67, 1}},
                            {{69, 2}, {64, 1}},
                            {{66, 1}, {69, 1}, {78, 1}},
                            {{76, .5}, {74, .5}, {71, 1}, {74, 1}},
                            {{71, 1}, {74, 1}, {79, 1}},
                            {{76, 2}, {73, 1}},
                            {{74, 1}, {71, 1}, {67, 1}},
                            {{69, 1.5}, {66, .5}, {62, 1}},
                            {{64, 1}, {67, 1}, {71, 1}},
                            {{69, 2}, {73, 1}},
                            {{74, 1}, {78, 1}, {81, 1}},
                            {{79, .5}, {78, .5}, {76, 1}, {74, 1}},
                            {{73, 1}, {76, 1}, {73, 1}},
                            {{74, 2}, {69, 1}}}};
    return play(song, 0.65f);
}

AudioClip garageTune() {
    // A bouncy shuffle in C for the garage: banjo over a walking bass, twelve bars.
    static const Song song{"garage-tune",
                           0.38,
                           4,
                           Style::Shuffle,
                           {&kC, &kC, &kF2, &kC, &kG2, &kF2, &kC, &kG2, &kC, &kAm, &kF2, &kG2},
                           {{{72, .5}, {76, .5}, {79, .5}, {76, .5}, {72, 1}, {67, 1}},
                            {{69, .5}, {71, .5}, {72, .5}, {74, .5}, {76, 2}},
                            {{77, .5}, {76, .5}, {74, .5}, {72, .5}, {69, 1}, {72, 1}},
                            {{76, 1.5}, {74, .5}, {72, 2}},
                            {{74, .5}, {71, .5}, {67, .5}, {71, .5}, {74, 1}, {79, 1}},
                            {{77, .5}, {76, .5}, {77, .5}, {81, .5}, {77, 2}},
                            {{76, .5}, {74, .5}, {72, .5}, {74, .5}, {76, 1}, {72, 1}},
                            {{71, 1}, {74, 1}, {79, 2}},
                            {{79, .5}, {76, .5}, {72, .5}, {76, .5}, {79, 1}, {84, 1}},
                            {{81, .5}, {79, .5}, {76, .5}, {72, .5}, {69, 2}},
                            {{72, .5}, {74, .5}, {77, .5}, {81, .5}, {79, 1}, {77, 1}},
                            {{74, 1}, {71, 1}, {67, 1}, {0, 1}}}};
    return play(song, 0.65f);
}

AudioClip mapTune() {
    // A calm ballad in F for choosing a level: a soft reed over a harp, eight bars.
    static const Song song{"map-tune",
                           0.6,
                           4,
                           Style::Ballad,
                           {&kF3, &kDm, &kBb, &kC3, &kF3, &kDm, &kGm, &kC3},
                           {{{72, 2}, {69, 1}, {72, 1}},
                            {{74, 1.5}, {72, .5}, {69, 2}},
                            {{70, 1}, {74, 1}, {77, 1.5}, {74, .5}},
                            {{72, 3}, {0, 1}},
                            {{69, 1}, {72, 1}, {77, 2}},
                            {{76, 1}, {74, 1}, {72, 1}, {69, 1}},
                            {{70, 1.5}, {69, .5}, {67, 1}, {70, 1}},
                            {{67, 2}, {64, 1}, {67, 1}}}};
    return play(song, 0.6f);
}

const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> all = {
        {"farm-tune", farmTune}, {"click", click},        {"engine-hum", engineHum},
        {"coin", coin},          {"ring", ring},          {"fail", fail},
        {"clear", clear},        {"menu-tune", menuTune}, {"garage-tune", garageTune},
        {"map-tune", mapTune},
    };
    return all;
}

}  // namespace engine::synth
