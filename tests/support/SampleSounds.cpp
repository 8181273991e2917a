/*
 * Synthesises the sample set's sounds from sines and filtered noise, and answers which kind, file,
 * mixer group and loop setting belongs to a sound number. SampleSoundKindOf is the hub: the file
 * name, group and loop queries start from the kind it gives, so many sound numbers share one
 * recording. SampleSoundFiles renders the recordings as floating-point signals, which ToPcm scales
 * to 16 bits and PcmWav wraps as WAV bytes. The names it stores must equal those SampleSoundFile
 * returns, so a new kind needs an entry in both. Looping sounds are built to close on themselves,
 * from partials with whole cycles or from noise blended over the seam.
 */
#include "support/SampleSounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "support/SoundFileWriters.h"

namespace testsupport {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Effect loops last one second, which is exactly this many frames, so a partial at a whole number
// of hertz ends where it began.
constexpr std::uint32_t kEffectRate = 22050;
constexpr std::uint32_t kMusicRate = 22050;

// Deterministic noise in -1..1.
class Noise {
public:
    // The multiplication spreads neighbouring seeds far apart, and the added 1 gives seed 0 a
    // nonzero start. Unsigned arithmetic wraps, so overflow is well defined here and in next().
    explicit Noise(std::uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    double next()
    {
        // A linear congruential step modulo 2^32. Its low bits repeat after short periods, so the
        // result uses the upper 24: 0 to 16777215 divided by 8388608, less 1, gives -1 up to just
        // below 1.
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t m_state;
};

// One-pole low-pass; cutoff in Hz.
class LowPass {
public:
    // The share of the distance to the input covered in one sample. A cutoff of 1800 Hz at 22050
    // Hz gives 1 - exp(-0.513), about 0.40; a higher cutoff moves it towards 1, which lets the
    // input through unchanged.
    LowPass(double cutoff, double rate) : m_a(1.0 - std::exp(-2.0 * kPi * cutoff / rate)) {}
    // Stores the new output and returns it. The filter has memory, so samples must be fed in
    // order, and each signal needs its own instance.
    double step(double x) { return m_y += m_a * (x - m_y); }

private:
    double m_a;
    double m_y = 0.0;
};

using Signal = std::vector<double>;

// Scales a signal so that its largest magnitude is `peak` of full scale.
std::vector<std::int16_t> ToPcm(const Signal& signal, double peak)
{
    // Because of this normalisation, levels inside a signal matter only relative to one another;
    // the loudness in the file comes from `peak`. With peak 0.5 the largest sample lands at about
    // 16384, whatever the sines added up to.
    double largest = 0.0;
    for (double v : signal) largest = std::max(largest, std::fabs(v));
    // A silent signal has no largest value to divide by, so it gets scale 0 and stays silent. Peak
    // must not exceed 1, or the cast to 16 bits would overflow.
    const double scale = largest > 0.0 ? peak * 32767.0 / largest : 0.0;
    std::vector<std::int16_t> pcm(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(signal[i] * scale));
    return pcm;
}

// A loop whose end runs into its start: the first `fade` frames blend in
// what followed the last frame.
Signal SeamlessLoop(const Signal& longer, std::size_t frames, std::size_t fade)
{
    // `longer` must hold at least `frames` samples, and `fade` more for a complete blend; the
    // callers make it exactly that long.
    Signal loop(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(frames));
    for (std::size_t i = 0; i < fade && frames + i < longer.size(); ++i) {
        // At i = 0 the weight is 0, so the loop starts with longer[frames], the sample that
        // naturally follows the loop's last one. The weight then rises towards 1 and hands over to
        // the loop's own start.
        const double w = static_cast<double>(i) / static_cast<double>(fade);
        loop[i] = loop[i] * w + longer[frames + i] * (1.0 - w);
    }
    return loop;
}

// An engine at a fixed speed: the firing frequency and its harmonics, with
// half orders (uneven cylinders) and a little combustion noise shaped by the
// firing pulses. Every partial is a whole number of cycles over the loop, so
// it repeats without a click.
Signal EngineTone(double fundamental, double roughness, std::uint32_t seed)
{
    // The 1 Hz grid holds only if half the fundamental is a whole number too, which is why
    // SampleEngineFrequency returns even hertz.
    const std::size_t frames = kEffectRate;  // one second: a 1 Hz grid
    Signal out(frames, 0.0);
    Noise noise(seed);
    const double half = fundamental / 2.0;
    // h counts half orders, so even values are harmonics of the firing frequency and odd ones lie
    // between them. At 1000 rpm the fundamental is 50 Hz and the partials run in 25 Hz steps up to
    // 1200 Hz. The first condition keeps partials below half the sample rate, where they would
    // fold back as false tones.
    for (int h = 1; h * half < 0.45 * kEffectRate && h <= 48; ++h) {
        const bool whole = h % 2 == 0;
        // Roughness sets the level of the half orders alone: 0 gives an even engine, and larger
        // values make it lumpier. Higher orders get weaker by h to the power 0.7.
        const double amplitude = (whole ? 1.0 : roughness) / std::pow(static_cast<double>(h), 0.7);
        // A pseudo-random phase from 0 to 2 pi. If the sines shared one phase, their peaks would
        // line up into a spike, and ToPcm would scale the rest down to make room for it.
        const double phase = (noise.next() + 1.0) * kPi;
        const double w = 2.0 * kPi * h * half / kEffectRate;
        for (std::size_t i = 0; i < frames; ++i) out[i] += amplitude * std::sin(w * static_cast<double>(i) + phase);
    }
    // Combustion noise, loud at each firing and quiet between.
    LowPass filter(1800.0, kEffectRate);
    // The 512 extra samples are the tail that SeamlessLoop blends into the start, since filtered
    // noise does not repeat by itself.
    Signal hiss(frames + 512);
    for (double& v : hiss) v = filter.step(noise.next());
    hiss = SeamlessLoop(hiss, frames, 512);
    const double w = 2.0 * kPi * fundamental / kEffectRate;
    for (std::size_t i = 0; i < frames; ++i) {
        // Runs from 0 to 1 once per firing; squaring it below narrows the loud part. It has whole
        // cycles over the second, so shaping the noise does not reopen the seam.
        const double pulse = 0.5 + 0.5 * std::cos(w * static_cast<double>(i));
        out[i] += 1.2 * hiss[i] * pulse * pulse;
    }
    return out;
}

// Noise through a low-pass and, when `high` is above 0, a high-pass.
Signal FilteredNoise(std::size_t frames, double low, double high, std::uint32_t seed)
{
    Noise noise(seed);
    LowPass lp(low, kEffectRate);
    // When no high-pass is wanted this filter goes unused, and 1.0 is just a placeholder cutoff.
    LowPass hp(high > 0.0 ? high : 1.0, kEffectRate);
    Signal out(frames);
    for (double& v : out) {
        const double x = lp.step(noise.next());
        // Subtracting the slow part leaves the fast part, which makes a high-pass out of a
        // low-pass. `low` is therefore the upper edge of the band: 6000 and 900 keep roughly 900
        // to 6000 Hz.
        v = high > 0.0 ? x - hp.step(x) : x;
    }
    return out;
}

double Seconds(std::size_t i) { return static_cast<double>(i) / kEffectRate; }
// Truncates to whole frames, so 0.35 s becomes 7717. Like Seconds it assumes the effect rate; the
// music code works out its own frames from kMusicRate.
std::size_t Frames(double seconds) { return static_cast<std::size_t>(seconds * kEffectRate); }

// A crash: the impact's burst of noise over length seconds, then the wreck
// settling (scraps of metal and glass) until settle seconds, so that the crash
// is still heard while the slowed-down crash screen lasts.
Signal CrashSound(double length, double settle, std::uint32_t seed)
{
    // The noise is made for the full settling time, as the tail after the impact is cut from the
    // same signal.
    Signal out = FilteredNoise(Frames(settle), 6000.0, 0.0, seed);
    Signal debris = FilteredNoise(out.size(), 9000.0, 2500.0, seed + 7);
    Noise jitter(seed + 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // Scaled by length, so the impact has dropped to about 3 percent when t reaches length.
        const double body = std::exp(-t * 3.5 / length);
        // Decays much more slowly than the body, and the last factor brings it to zero over the
        // final 0.3 s so that the file does not end in a click.
        const double settling = 0.7 * std::exp(-t * 0.5) * std::min(1.0, (settle - t) / 0.3);
        // The impact's thump: a falling low sine.
        const double thump = std::sin(2.0 * kPi * (60.0 * t - 40.0 * t * t)) * std::exp(-t * 12.0);
        // Glass and metal rattling: bursts of bright noise.
        const double rattle = std::max(0.0, std::sin(2.0 * kPi * 13.0 * t + jitter.next() * 0.2));
        // Scraps still falling: sparser, slower bursts.
        const double scraps = std::max(0.0, std::sin(2.0 * kPi * 3.0 * t + jitter.next() * 0.4));
        // Taking the larger envelope hands over from impact to settling without a dip or a doubled
        // level; for a length of 1.4 that happens at about 0.5 s. The thump's pitch falls from 60
        // Hz to zero at 0.75 s and would rise again after that, but its own decay has silenced it
        // by then.
        out[i] = out[i] * std::max(body, 0.5 * settling) + 0.9 * thump + 0.5 * debris[i] * rattle * body +
                 debris[i] * scraps * settling;
        // A ramp of about 2 ms, so that the burst does not begin with a jump from silence.
        if (i < 40) out[i] *= static_cast<double>(i) / 40.0;
    }
    return out;
}

// A low sine whose pitch drops as it fades, with a short puff of dull noise. The instantaneous
// frequency is frequency * (1 - 0.6 * t / length), so 70 Hz ends at 28 Hz.
Signal ThumpSound(double frequency, double length)
{
    Signal out(Frames(length));
    Signal dust = FilteredNoise(out.size(), 1200.0, 0.0, 91);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        out[i] = std::sin(2.0 * kPi * frequency * t * (1.0 - 0.3 * t / length)) * std::exp(-t * 18.0) +
                 0.4 * dust[i] * std::exp(-t * 25.0);
    }
    return out;
}

// Two sines whose frequencies are not simple multiples, under a fast decay, sound like a struck
// object rather than a note. After 0.25 s the level is below a thousandth, so the end needs no
// fade.
Signal KnockSound()
{
    Signal out(Frames(0.25));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        out[i] = (std::sin(2.0 * kPi * 380.0 * t) + 0.6 * std::sin(2.0 * kPi * 910.0 * t)) * std::exp(-t * 30.0);
    }
    return out;
}

// A rough noise loop: tyres (a squeal over hiss), gravel, scraping metal.
Signal NoiseLoop(double low, double high, double squeal, std::uint32_t seed, double crackle)
{
    const std::size_t frames = Frames(1.0);
    Signal longer = FilteredNoise(frames + 1024, low, high, seed);
    Noise grains(seed + 11);
    for (std::size_t i = 0; i < longer.size(); ++i) {
        // The draw is uniform over -1 to 1, so a crackle of 0.01 hits about one sample in 200.
        // Grains go in before the seam is blended, so they take part in the crossfade.
        if (crackle > 0.0 && grains.next() > 1.0 - crackle) longer[i] += 1.5 * grains.next();
    }
    Signal loop = SeamlessLoop(longer, frames, 1024);
    if (squeal > 0.0) {
        // Whole cycles over the second, with a wobble of whole cycles too.
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = Seconds(i);
            // Added to the phase, this swings the pitch by 6 * 5 = 30 Hz either way, so a squeal
            // of 1150 Hz moves between 1120 and 1180. `squeal` must be a whole number of hertz for
            // the loop to close.
            const double wobble = 6.0 * std::sin(2.0 * kPi * 5.0 * t);
            loop[i] = 0.5 * loop[i] + 0.6 * std::sin(2.0 * kPi * squeal * t + wobble) +
                      0.2 * std::sin(2.0 * kPi * 2.0 * squeal * t + 2.0 * wobble);
        }
    }
    return loop;
}

Signal WhooshSound(double length)
{
    Signal out(Frames(length));
    Noise noise(17);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double p = static_cast<double>(i) / static_cast<double>(out.size());
        // The squared sine rises from silence and falls back to it, so neither end clicks.
        out[i] = noise.next() * std::sin(kPi * p) * std::sin(kPi * p);
    }
    // A sweeping band: the cutoff rises and falls.
    double y = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double p = static_cast<double>(i) / static_cast<double>(out.size());
        // LowPass keeps one cutoff for its lifetime, so the filter is written out here with a new
        // coefficient per sample. The cutoff goes from 300 Hz to 3300 Hz in the middle and back.
        const double a = 1.0 - std::exp(-2.0 * kPi * (300.0 + 3000.0 * std::sin(kPi * p)) / kEffectRate);
        // Filters in place: the right-hand side reads the raw noise before the result overwrites
        // it.
        out[i] = y += a * (out[i] - y);
    }
    return out;
}

// A 140 Hz clunk and a band of gritty noise share one decay, so they are heard as a single
// mechanical knock.
Signal ShiftSound()
{
    Signal out(Frames(0.18));
    Signal grit = FilteredNoise(out.size(), 3000.0, 400.0, 29);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        out[i] = (std::sin(2.0 * kPi * 140.0 * t) * 0.8 + grit[i]) * std::exp(-t * 30.0);
    }
    return out;
}

// Notes: sines with a few harmonics under an attack and release.
void AddNote(Signal& out, std::uint32_t rate, double start, double length, double frequency, double level,
             double brightness)
{
    // Notes are added to what `out` already holds, so chords and overlapping parts are built by
    // repeated calls. A note that runs past the end is cut off there, without its release.
    const std::size_t first = static_cast<std::size_t>(start * rate);
    const std::size_t count = static_cast<std::size_t>(length * rate);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double attack = std::min(1.0, t / 0.01);
        // The final 30 ms fade to zero. Without it a note would stop in mid-cycle and click.
        const double release = std::min(1.0, (length - t) / 0.03);
        double v = 0.0;
        // Partial h has level brightness^(h-1) / h. With brightness 0.3 the second is at 0.15 and
        // the third at 0.03, close to a pure sine; 0.6 gives the bass more edge.
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * kPi * frequency * h * t) * std::pow(brightness, h - 1) / h;
        // The decay is relative to the note's length, so short and long notes alike sink to about
        // 14 percent before the release.
        out[first + i] += level * v * attack * std::max(0.0, release) * std::exp(-t * 2.0 / length);
    }
}

// Equal temperament: twelve semitones double the frequency, so Note(12) is 880 Hz, Note(-12) is
// 220 Hz and Note(3) is about 523 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

Signal BlipSound(std::initializer_list<double> frequencies, double noteLength, double decay)
{
    // Notes start noteLength apart but ring 0.05 s longer, so neighbours overlap a little, and the
    // last one needs that much extra room. Three notes of 0.09 s make 0.32 s.
    Signal out(Frames(noteLength * static_cast<double>(frequencies.size()) + 0.05), 0.0);
    double start = 0.0;
    for (double f : frequencies) {
        const std::size_t first = Frames(start);
        for (std::size_t i = 0; first + i < out.size() && i < Frames(noteLength + 0.05); ++i) {
            const double t = Seconds(i);
            // The sine an octave up adds some colour, and the 2 ms attack keeps a note's entry
            // from clicking over the previous one.
            out[first + i] += (std::sin(2.0 * kPi * f * t) + 0.3 * std::sin(4.0 * kPi * f * t)) *
                              std::exp(-t * decay) * std::min(1.0, t / 0.002);
        }
        start += noteLength;
    }
    return out;
}

// A very short tone plus bright noise, down to half a percent after 0.06 s. The menu sounds differ
// only in the frequency passed here, and in their peak.
Signal ClickSound(double frequency)
{
    Signal out(Frames(0.06));
    Signal tick = FilteredNoise(out.size(), 8000.0, 2000.0, 5);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        out[i] = (std::sin(2.0 * kPi * frequency * t) + 0.8 * tick[i]) * std::exp(-t * 90.0);
    }
    return out;
}

Signal HornSound()
{
    // This length and the 0.6 in the release below must stay equal, or the fade would miss the
    // end.
    Signal out(Frames(0.6));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        double v = 0.0;
        // Two notes about a major third apart, each with six harmonics, give the chord of a
        // two-tone horn.
        for (double f : {392.0, 494.0})
            for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * kPi * f * h * t) / h;
        out[i] = v * std::min(1.0, t / 0.02) * std::min(1.0, (0.6 - t) / 0.05);
    }
    return out;
}

// A voice: a buzz at a wandering pitch through two moving formants, cut
// into syllables, with a pause at the end.
Signal VoiceSound(double length)
{
    Signal out(Frames(length), 0.0);
    Noise noise(41);
    double phase = 0.0;
    LowPass f1(700.0, kEffectRate);
    LowPass f2(2200.0, kEffectRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // The speaking time left: the last 0.4 s of the length is silence. A length of 1.6 speaks
        // for 1.2 s, fading over the last 0.1 s of that.
        const double speech = std::max(0.0, length - 0.4 - t);
        // Four syllables a second: the positive half of the sine sounds for 125 ms, and the
        // negative half is clipped to a gap of the same length.
        const double syllable = std::max(0.0, std::sin(2.0 * kPi * 4.0 * t));
        const double pitch = 130.0 + 25.0 * std::sin(2.0 * kPi * 0.7 * t) + 10.0 * std::sin(2.0 * kPi * 4.0 * t);
        // The pitch changes from sample to sample, so the phase has to be summed up; pitch * t
        // would bend the frequency further and further as t grows.
        phase += pitch / kEffectRate;
        // The fractional part of the phase makes a sawtooth from -1 to 1, rich in harmonics for
        // the filters to shape, with a little breath noise on top.
        const double buzz = 2.0 * (phase - std::floor(phase)) - 1.0 + 0.1 * noise.next();
        const double low = f1.step(buzz);
        const double vowel = low - 0.5 * f2.step(low) + 0.3 * (buzz - f2.step(buzz));
        out[i] = speech > 0.0 ? vowel * syllable * syllable * std::min(1.0, speech / 0.1) : 0.0;
    }
    return out;
}

// A tune of four bars in 4/4: a kick and hats, a bass line and chords over
// a progression, in stereo (chords a little to each side). The length is a
// whole number of beats and every note ends inside it, so it loops cleanly.
std::vector<std::int16_t> MusicLoop(double bpm, const std::array<int, 4>& roots, bool minor, double peak,
                                    int bars = 4)
{
    const double beat = 60.0 / bpm;
    // At 112 bpm the 16 beats take 8.571 s, or 189000 frames. Rounding once for the whole tune
    // avoids adding up an error per beat.
    const std::size_t frames = static_cast<std::size_t>(std::lround(bars * 4 * beat * kMusicRate));
    Signal left(frames, 0.0), right(frames, 0.0), both(frames, 0.0);
    Noise noise(77);
    for (int b = 0; b < bars * 4; ++b) {
        const double start = b * beat;
        // Kick on every beat, hats between.
        const std::size_t first = static_cast<std::size_t>(start * kMusicRate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.25 * kMusicRate) && first + i < frames; ++i) {
            const double t = static_cast<double>(i) / kMusicRate;
            // The phase is the integral of a falling pitch, 50 + 60 * exp(-30 t), so the kick
            // drops from 110 Hz towards 50 Hz with no jump.
            both[first + i] += 0.9 * std::sin(2.0 * kPi * (50.0 * t + 60.0 * (1.0 - std::exp(-t * 30.0)) / 30.0)) *
                               std::exp(-t * 14.0);
        }
        const std::size_t hat = static_cast<std::size_t>((start + beat / 2.0) * kMusicRate);
        double previous = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.05 * kMusicRate) && hat + i < frames; ++i) {
            const double t = static_cast<double>(i) / kMusicRate;
            const double n = noise.next();
            // The difference between successive noise samples removes the low end, which leaves
            // the thin hiss of a hat.
            both[hat + i] += 0.25 * (n - previous) * std::exp(-t * 80.0);
            previous = n;
        }
        // One root per bar, in semitones from A4; more than four bars repeat the progression. Beat
        // 5 is in bar 1 and takes roots[1].
        const int root = roots[static_cast<std::size_t>((b / 4) % 4)];
        // Bass: root and fifth in eighths.
        AddNote(both, kMusicRate, start, beat / 2.0 * 0.9, Note(root - 24), 0.5, 0.6);
        // The off-beat eighth is the fifth on odd beats and the octave on even ones, both above a
        // root moved two octaves down.
        AddNote(both, kMusicRate, start + beat / 2.0, beat / 2.0 * 0.9, Note(root - 24 + (b % 2 ? 7 : 12)), 0.4, 0.6);
        // Chord on the first beat of the bar, held for the bar.
        if (b % 4 == 0) {
            // Three semitones make a minor third, four a major one. The lead's third step uses the
            // same choice an octave higher, so the two must agree.
            const int third = minor ? 3 : 4;
            AddNote(left, kMusicRate, start, 4 * beat * 0.95, Note(root), 0.22, 0.3);
            AddNote(right, kMusicRate, start, 4 * beat * 0.95, Note(root + third), 0.22, 0.3);
            AddNote(left, kMusicRate, start, 4 * beat * 0.95, Note(root + 7), 0.15, 0.3);
            AddNote(right, kMusicRate, start, 4 * beat * 0.95, Note(root + 7), 0.15, 0.3);
        }
        // A lead: an arpeggio on every other beat.
        if (b % 2 == 1) {
            // Lead notes fall on odd beats, so b / 2 counts them and the four steps take two bars,
            // alternating between left and right while the root changes with the bar.
            const int steps[] = {12, 7, minor ? 15 : 16, 19};
            AddNote(b % 4 == 1 ? left : right, kMusicRate, start, beat * 0.8, Note(root + steps[(b / 2) % 4]), 0.16,
                    0.5);
        }
    }
    Signal stereo(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // A share of the opposite side goes into each channel, so the parts lean to one side
        // without being missing from the other.
        stereo[2 * i] = both[i] + left[i] + 0.4 * right[i];
        stereo[2 * i + 1] = both[i] + right[i] + 0.4 * left[i];
    }
    // Both channels are scaled together; scaling them apart would shift the stereo balance.
    return ToPcm(stereo, peak);
}

// A jingle: a short rising (or falling) phrase, then the held chord, loops.
std::vector<std::int16_t> Jingle(bool win, double peak)
{
    // At 100 bpm the eight beats last 4.8 s. The phrase fills two beats, the chord holds for 5.5,
    // and the remaining half beat is silence before the loop starts over.
    const double beat = 60.0 / 100.0;
    const std::size_t frames = static_cast<std::size_t>(std::lround(8 * beat * kMusicRate));
    Signal mono(frames, 0.0);
    // Semitones from A4: the winning phrase climbs a C major chord to the octave, and the losing
    // one falls through C minor.
    const int win_notes[] = {-9, -5, -2, 3};
    const int lose_notes[] = {-2, -6, -9, -14};
    for (int n = 0; n < 4; ++n)
        AddNote(mono, kMusicRate, n * beat / 2.0, beat / 2.0 * 0.9, Note(win ? win_notes[n] : lose_notes[n]), 0.4,
                0.4);
    for (int k : win ? std::array<int, 3>{3, 7, 10} : std::array<int, 3>{-14, -11, -7})
        AddNote(mono, kMusicRate, 2 * beat, 5.5 * beat, Note(k), 0.25, 0.3);
    Signal stereo(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    return ToPcm(stereo, peak);
}

struct FileSpec {
    const char* name;
    std::uint16_t channels;
};

// Files by kind. The engine's on-throttle layers each have their own file.
const char* FileOfKind(SampleSoundKind kind)
{
    switch (kind) {
    case SampleSoundKind::EngineIdle: return "engine_idle.wav";
    // This kind and the next two have one recording per engine speed, so no single name fits;
    // SampleSoundFile builds theirs from the speed.
    case SampleSoundKind::EngineLayer: return "";
    case SampleSoundKind::EngineOverrun: return "";
    case SampleSoundKind::EngineDecel: return "";
    case SampleSoundKind::EngineStart: return "engine_start.wav";
    case SampleSoundKind::TurboWhine: return "turbo_whine.wav";
    case SampleSoundKind::TurboBlowOff: return "turbo_blowoff.wav";
    case SampleSoundKind::TrafficEngine: return "traffic_engine.wav";
    case SampleSoundKind::Crash: return "crash.wav";
    case SampleSoundKind::HeavyCrash: return "crash_heavy.wav";
    case SampleSoundKind::Knock: return "knock.wav";
    case SampleSoundKind::Thump: return "thump.wav";
    case SampleSoundKind::Scrape: return "scrape_loop.wav";
    case SampleSoundKind::ScrapeHit: return "scrape.wav";
    case SampleSoundKind::Skid: return "skid.wav";
    case SampleSoundKind::Surface: return "gravel.wav";
    case SampleSoundKind::Shift: return "shift.wav";
    case SampleSoundKind::Whoosh: return "whoosh.wav";
    case SampleSoundKind::Horn: return "horn.wav";
    case SampleSoundKind::Ambience: return "ambience.wav";
    case SampleSoundKind::Click: return "click.wav";
    case SampleSoundKind::Back: return "back.wav";
    case SampleSoundKind::Tick: return "tick.wav";
    case SampleSoundKind::Chime: return "chime.wav";
    case SampleSoundKind::Beep: return "beep.wav";
    case SampleSoundKind::Go: return "go.wav";
    case SampleSoundKind::Alarm: return "alarm.wav";
    case SampleSoundKind::RewindLoop: return "rewind.wav";
    case SampleSoundKind::Voice: return "line.wav";
    case SampleSoundKind::StoryVoice: return "voice.wav";
    case SampleSoundKind::MenuMusic: return "music.wav";
    case SampleSoundKind::RaceMusic: return "music_race.wav";
    case SampleSoundKind::WinMusic: return "music_win.wav";
    case SampleSoundKind::LoseMusic: return "music_lose.wav";
    case SampleSoundKind::OutroMusic: return "music_outro.wav";
    }
    return "knock.wav";
}

// The layers are numbered 300 to 304. SampleSoundKindOf repeats these numbers as literals, so a
// change here must be made there as well.
constexpr int kFirstEngineLayer = 300;
constexpr int kEngineLayers = 5;
constexpr int kEngineIdleUid = 305;

// Both ends are included.
bool In(int uid, int first, int last) { return uid >= first && uid <= last; }

} // namespace

// The speed in rpm at which an engine sound was recorded, or 0 for a sound that is no engine
// recording. It sets both the pitch and the file name, so two recordings of one kind must not
// share a speed.
int SampleEngineRecordingRpm(int uid)
{
    if (uid == kEngineIdleUid) return 1000;
    if (uid == 306) return 3000;
    // The overrun recordings of the engine kinds, each at its kind's own speed.
    switch (uid) {
    case 143: return 4400;
    case 154: return 7000;
    case 101: return 3700;
    case 114: return 4300;
    case 161: return 4000;
    case 126: return 3600;
    default: break;
    }
    if (uid == 307) return 6000;
    // The last layer's speed is each set's rev speed, 6000 to 7500: the middle.
    if (uid == kFirstEngineLayer + kEngineLayers - 1) return 6700;
    // Sounds 300 to 303 give 2000 to 5000. The last layer is answered before this line, since the
    // formula would make it 6000.
    if (In(uid, kFirstEngineLayer, kFirstEngineLayer + kEngineLayers - 1)) return 2000 + 1000 * (uid - kFirstEngineLayer);
    return 0;
}

// rpm / 20 means three firings per revolution. Halving, rounding and doubling gives the nearest
// even number: 3700 rpm is 185 Hz, which becomes 186, so its half orders sit on whole multiples of
// 93 Hz.
double SampleEngineFrequency(int rpm)
{
    // Whole even hertz: the half orders stay whole cycles over the loop.
    return 2.0 * std::round(rpm / 20.0 / 2.0);
}

SampleSoundKind SampleSoundKindOf(int uid)
{
    using K = SampleSoundKind;
    // Single numbers are settled before the ranges below, because some lie inside them: 20 is an
    // engine start although 2 to 95 are whooshes, and 335 is a tick although 330 to 349 are
    // clicks.
    switch (uid) {
    case 1: case 4: case 7: case 9: case 12: case 13: case 15: case 16: return K::Ambience;
    case 20: case 21: case 22: return K::EngineStart;
    case 36: case 358: case 359: case 339: case 343: case 414: case 415: case 416: return K::Chime;
    case 38: case 355: return K::Go;
    case 101: case 114: case 126: case 143: case 154: case 161: return K::EngineDecel;
    case 199: case 200: return K::TurboWhine;
    case 284: return K::Scrape;
    case 305: return K::EngineIdle;
    case 306: case 307: return K::EngineOverrun;
    case 330: return K::Back;
    case 335: case 336: case 338: case 348: return K::Tick;
    case 344: return K::RewindLoop;
    case 350: case 351: case 356: case 357: return K::Chime;
    case 352: case 353: case 354: return K::Beep;
    case 360: return K::Alarm;
    case 382: case 383: case 384: case 385: return K::Skid;
    case 398: case 399: return K::TrafficEngine;
    case 400: case 401: case 402: case 412: case 413: return K::Whoosh;
    case 575: case 576: return K::MenuMusic;
    case 577: return K::WinMusic;
    case 578: return K::LoseMusic;
    case 587: return K::OutroMusic;
    default: break;
    }
    if (In(uid, 2, 95)) return K::Whoosh;  // the tracks' own sounds: pass-bys, props in motion
    if (In(uid, 193, 198)) return K::TurboBlowOff;
    if (In(uid, 201, 229)) return K::Crash;
    if (In(uid, 230, 239)) return K::HeavyCrash;
    if (In(uid, 240, 247)) return K::Shift;
    if (In(uid, 248, 255)) return K::Thump;
    if (In(uid, 257, 261)) return K::Horn;
    if (In(uid, 264, 265)) return K::ScrapeHit;
    if (In(uid, 267, 271)) return K::Whoosh;
    if (In(uid, 300, 304)) return K::EngineLayer;
    if (In(uid, 330, 349) || In(uid, 403, 408)) return K::Click;
    if (In(uid, 389, 394)) return K::Surface;
    if (In(uid, 417, 553)) return K::StoryVoice;
    if (In(uid, 554, 574)) return K::Voice;
    if (In(uid, 579, 586)) return K::RaceMusic;
    // Numbers with no entry above get the knock, so an unknown sound still resolves to a file that
    // exists.
    return K::Knock;
}

std::string SampleSoundFile(int uid)
{
    const SampleSoundKind kind = SampleSoundKindOf(uid);
    // For example, 301 gives engine_3000.wav, 143 gives engine_decel_4400.wav and 306 gives
    // engine_overrun_3000.wav. The prefixes keep kinds recorded at the same speed apart.
    if (kind == SampleSoundKind::EngineLayer) return "engine_" + std::to_string(SampleEngineRecordingRpm(uid)) + ".wav";
    if (kind == SampleSoundKind::EngineDecel) return "engine_decel_" + std::to_string(SampleEngineRecordingRpm(uid)) + ".wav";
    if (kind == SampleSoundKind::EngineOverrun)
        return "engine_overrun_" + std::to_string(SampleEngineRecordingRpm(uid)) + ".wav";
    return FileOfKind(kind);
}

int SampleSoundGroup(int uid)
{
    using K = SampleSoundKind;
    switch (SampleSoundKindOf(uid)) {
    case K::MenuMusic: case K::RaceMusic: case K::WinMusic: case K::LoseMusic: case K::OutroMusic: return 1;
    case K::Voice: case K::StoryVoice: return 3;
    case K::Click: case K::Back: case K::Tick: return 2;
    case K::Chime: case K::Beep: case K::Go: case K::Alarm: case K::RewindLoop: return 18;
    case K::EngineIdle: case K::EngineLayer: case K::EngineOverrun: case K::EngineDecel: case K::EngineStart:
    case K::TurboWhine:
    case K::TurboBlowOff: return 4;
    case K::TrafficEngine: case K::Horn: return 11;
    // The crash screens dim groups 3 to 13 and 17 and play the crashed car's
    // crash: those crashes (events 2 to 9 and 47) are heard outside them,
    // positioned about the listener.
    case K::Crash: return uid <= 216 ? 14 : 6;
    // The limits here and for the lighter crashes follow the numbers SampleEventSounds hands out:
    // events 2 to 9 use 201 to 216, and event 47 uses 232 and 233. Event 21, with 230 and 231,
    // stays in group 6. Renumbering there means moving these limits.
    case K::HeavyCrash: return uid >= 232 ? 14 : 6;
    case K::Skid: return 7;
    case K::Surface: case K::Scrape: case K::ScrapeHit: return 8;
    case K::Knock: case K::Thump: return 9;
    case K::Shift: case K::Whoosh: return 10;
    case K::Ambience: return 13;
    }
    return 9;
}

// Looping belongs to the sound number, not to the file: 382 to 385 share skid.wav, yet one of them
// plays once. A kind listed as looping needs a signal whose end meets its start.
bool SampleSoundLoops(int uid)
{
    using K = SampleSoundKind;
    switch (SampleSoundKindOf(uid)) {
    case K::EngineIdle: case K::EngineLayer: case K::EngineOverrun: case K::EngineDecel: case K::TurboWhine:
    case K::TrafficEngine:
    case K::Scrape: case K::Surface: case K::Ambience: case K::RewindLoop: case K::MenuMusic: case K::RaceMusic:
    case K::WinMusic: case K::LoseMusic: case K::OutroMusic:
        return true;
    case K::Skid:
        return uid != 385;  // the launch's wheelspin is heard once
    default:
        return false;
    }
}

std::vector<int> SampleEventSounds(int event)
{
    // Every event has sounds of its own.
    static const int kCrashEvents[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 19, 20, 22, 33};
    for (int i = 0; i < 13; ++i)
        if (kCrashEvents[i] == event) return {201 + 2 * i, 202 + 2 * i};
    // Again the position counts: event 10 is at index 2 and gets sound 287.
    static const int kOtherEvents[] = {0, 1, 10, 15, 16, 17, 18, 35, 36, 37};
    for (int i = 0; i < 10; ++i)
        if (kOtherEvents[i] == event) return {285 + i};
    switch (event) {
    case 21: return {230, 231};
    case 47: return {232, 233};
    case 12: return {248, 249};
    case 42: return {250, 251};
    case 43: return {252, 253};
    case 13: case 14: return {257 + event - 13};
    case 23: return {256, 262};
    case 32: return {264, 265};
    case 34: return {267, 268};
    case 38: case 39: case 40: return {269 + event - 38};
    case 41: return {400, 401};
    // Steps of three: 555 and 556, then 558 and 559, then 561 and 562.
    case 44: case 45: case 46: return {555 + 3 * (event - 44), 556 + 3 * (event - 44)};
    // Valid only for events 24 to 31, giving 240 to 247. The cases above cover the rest of 0 to
    // 47, and callers must stay in that range: 48 would yield 264, which belongs to event 32.
    default: return {240 + event - 24};  // the gear changes, 24..31
    }
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleSoundFiles()
{
    using K = SampleSoundKind;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    // For kinds with a single file. The engine layers, overrun and decel recordings must not go
    // through here, as FileOfKind has an empty name for them.
    const auto mono = [&files](K kind, const Signal& signal, double peak) {
        files.emplace_back(FileOfKind(kind), PcmWav(1, kEffectRate, ToPcm(signal, peak)));
    };
    // The sound number doubles as the noise seed, so the layers differ in phase and hiss as well
    // as in pitch.
    for (int uid = kFirstEngineLayer; uid < kFirstEngineLayer + kEngineLayers; ++uid)
        files.emplace_back(SampleSoundFile(uid),
                           PcmWav(1, kEffectRate,
                                  ToPcm(EngineTone(SampleEngineFrequency(SampleEngineRecordingRpm(uid)), 0.15,
                                                   static_cast<std::uint32_t>(uid)),
                                        0.5)));
    mono(K::EngineIdle, EngineTone(SampleEngineFrequency(1000), 0.2, 305), 0.5);
    for (int uid : {306, 307})
        files.emplace_back(SampleSoundFile(uid),
                           PcmWav(1, kEffectRate,
                                  ToPcm(EngineTone(SampleEngineFrequency(SampleEngineRecordingRpm(uid)), 0.35,
                                                   static_cast<std::uint32_t>(uid)),
                                        0.35)));
    // These must be the same numbers that SampleSoundKindOf calls EngineDecel and
    // SampleEngineRecordingRpm gives a speed; one missing here would leave a sound naming a file
    // that is not in the list.
    for (int uid : {143, 154, 101, 114, 161, 126})
        files.emplace_back(SampleSoundFile(uid),
                           PcmWav(1, kEffectRate,
                                  ToPcm(EngineTone(SampleEngineFrequency(SampleEngineRecordingRpm(uid)), 0.3,
                                                   static_cast<std::uint32_t>(uid)),
                                        0.35)));
    mono(K::TrafficEngine, EngineTone(SampleEngineFrequency(2400), 0.5, 398), 0.25);
    {
        // The starter turning, then the engine catching with a blip.
        Signal start(Frames(1.4), 0.0);
        double phase = 0.0;
        for (std::size_t i = 0; i < start.size(); ++i) {
            const double t = Seconds(i);
            // Cranking at 300 rpm until 0.5 s, then a bell curve that peaks at 4000 rpm at 0.8 s
            // and settles near 1000, the speed of the idle recording.
            const double rpm = t < 0.5 ? 300.0 : 1000.0 + 3000.0 * std::exp(-(t - 0.8) * (t - 0.8) * 20.0);
            // The speed varies, so the firing phase is summed per frame, with the same three
            // firings per revolution as SampleEngineFrequency. It stays continuous even where the
            // speed jumps at 0.5 s.
            phase += rpm / 20.0 / kEffectRate;
            double v = 0.0;
            for (int h = 1; h <= 10; ++h) v += std::sin(2.0 * kPi * h * phase) / h;
            const double starter = t < 0.5 ? 0.5 + 0.5 * std::sin(2.0 * kPi * 12.0 * t) : 1.0;
            start[i] = v * starter * std::min(1.0, (1.4 - t) / 0.2);
        }
        mono(K::EngineStart, start, 0.3);
    }
    {
        // One second of whole-hertz sines, so the whine loops without blending.
        Signal whine(Frames(1.0));
        for (std::size_t i = 0; i < whine.size(); ++i)
            whine[i] = std::sin(2.0 * kPi * 2400.0 * Seconds(i)) + 0.3 * std::sin(2.0 * kPi * 4800.0 * Seconds(i));
        mono(K::TurboWhine, whine, 0.12);
    }
    {
        Signal hiss = FilteredNoise(Frames(0.5), 7000.0, 1500.0, 193);
        for (std::size_t i = 0; i < hiss.size(); ++i) hiss[i] *= std::exp(-Seconds(i) * 8.0);
        mono(K::TurboBlowOff, hiss, 0.2);
    }
    // The second argument is the file's length: four seconds of sound, though the impact itself
    // has faded after 1.4.
    mono(K::Crash, CrashSound(1.4, 4.0, 201), 0.6);
    mono(K::HeavyCrash, CrashSound(2.2, 4.2, 230), 0.65);
    mono(K::Knock, KnockSound(), 0.3);
    mono(K::Thump, ThumpSound(70.0, 0.35), 0.35);
    mono(K::Scrape, NoiseLoop(5000.0, 800.0, 1650.0, 284, 0.0), 0.2);
    mono(K::ScrapeHit, [] {
        Signal s = FilteredNoise(Frames(0.3), 6000.0, 900.0, 264);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] *= std::exp(-Seconds(i) * 10.0);
        return s;
    }(), 0.25);
    mono(K::Skid, NoiseLoop(4000.0, 600.0, 1150.0, 382, 0.0), 0.22);
    // No squeal, but some crackle: stray grains over a low rumble, as of loose stones.
    mono(K::Surface, NoiseLoop(2500.0, 150.0, 0.0, 389, 0.01), 0.18);
    mono(K::Shift, ShiftSound(), 0.25);
    mono(K::Whoosh, WhooshSound(0.8), 0.25);
    mono(K::Horn, HornSound(), 0.25);
    mono(K::Ambience, NoiseLoop(600.0, 60.0, 0.0, 1, 0.0), 0.08);
    mono(K::Click, ClickSound(1800.0), 0.25);
    mono(K::Back, ClickSound(900.0), 0.25);
    mono(K::Tick, ClickSound(2600.0), 0.15);
    mono(K::Chime, BlipSound({Note(3), Note(10), Note(15)}, 0.09, 9.0), 0.25);
    // The go signal on the next line is the same tone an octave higher and twice as long, so the
    // two are easy to tell apart.
    mono(K::Beep, BlipSound({Note(0)}, 0.3, 6.0), 0.3);
    mono(K::Go, BlipSound({Note(12)}, 0.6, 3.0), 0.3);
    mono(K::Alarm, BlipSound({Note(14), Note(7), Note(14), Note(7)}, 0.12, 4.0), 0.25);
    mono(K::RewindLoop, [] {
        Signal s = NoiseLoop(3000.0, 400.0, 0.0, 344, 0.0);
        // The gain swings between 0.2 and 1.0 eight times over the one-second loop, a whole
        // number, so the seam stays closed.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] *= 0.6 + 0.4 * std::sin(2.0 * kPi * 8.0 * Seconds(i));
        return s;
    }(), 0.15);
    mono(K::Voice, VoiceSound(1.6), 0.22);
    // A storyboard's caption stays up as long as its voice: three seconds.
    mono(K::StoryVoice, VoiceSound(3.0), 0.18);
    // The music functions return finished, interleaved stereo samples, so these entries skip the
    // mono helper, and the channel count passed must be 2.
    files.emplace_back(FileOfKind(K::MenuMusic), PcmWav(2, kMusicRate, MusicLoop(112.0, {-7, -4, 0, -2}, false, 0.45)));
    files.emplace_back(FileOfKind(K::RaceMusic), PcmWav(2, kMusicRate, MusicLoop(140.0, {-12, -9, -5, -7}, true, 0.35)));
    files.emplace_back(FileOfKind(K::WinMusic), PcmWav(2, kMusicRate, Jingle(true, 0.4)));
    files.emplace_back(FileOfKind(K::LoseMusic), PcmWav(2, kMusicRate, Jingle(false, 0.4)));
    files.emplace_back(FileOfKind(K::OutroMusic), PcmWav(2, kMusicRate, MusicLoop(96.0, {0, -5, -3, -7}, false, 0.45)));
    return files;
}

} // namespace testsupport
