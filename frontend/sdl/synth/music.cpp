/*
 * Composes two looping tracks from note tables. An Arranger owns a bus exactly one turn long,
 * converts beats to frames and adds each note with wrapping, so a tail that passes the end lands
 * on the start. Each track function walks its bars, placing chords, bass, melody and drums, then
 * runs the reverb in loop mode and normalises to PCM. The edges are not faded, because that would
 * leave a dip at every loop point.
 */
#include "frontend/sdl/synth/music.h"

#include <vector>

#include "frontend/sdl/synth/dsp.h"
#include "frontend/sdl/synth/voices.h"

namespace ct::synth {
namespace {

// The beat counts from the bar line, so callers add the bar's own start: beat 1.5 in bar 3 is
// played at 12 + 1.5 = 13.5.
struct Note {
    float beat;   // start, in beats from the start of its bar
    float beats;  // held for
    float midi;
};
using Bar = std::vector<Note>;
using Chord = std::vector<float>;  // MIDI notes, lowest first

// Places notes on a looping bus by beat. Every note wraps past the end onto the start.
class Arranger {
public:
    // Whole frames per beat make the loop length exact: 31,500 * 32 beats is 1,008,000 frames,
    // with no rounding at the seam.
    Arranger(int framesPerBeat, int beats) : fpb_(framesPerBeat), bus_(framesPerBeat * beats) {}

    Stereo& bus() { return bus_; }
    float seconds(float beats) const { return beats * float(fpb_) / float(kRate); }
    // Rounds each position from the loop's start instead of adding up steps, so errors cannot
    // accumulate over the bars.
    int frameAt(float beat) const { return int(std::lround(double(beat) * fpb_)); }

    template <class Voice>
    void play(float beat, float holdBeats, float tailSeconds, float gain, float position, Voice&& voice) {
        // The note lasts its hold plus the voice's tail, so the release can finish. All samples
        // are rendered before this returns, which is why the drum methods may pass lambdas that
        // refer to their local voice objects.
        addVoice(bus_, frameAt(beat), framesOf(seconds(holdBeats) + tailSeconds), gain, position, true,
                 voice);
    }
    void piano(float beat, float beats, float midi, float gain, float position) {
        const float hz = midiHz(midi), hold = seconds(beats);
        play(beat, beats, voice::kPianoRelease, gain, position,
             [=](float t) { return voice::ePiano(t, hz, hold); });
    }
    void pad(float beat, float beats, float midi, float gain, float position) {
        const float hz = midiHz(midi), hold = seconds(beats);
        play(beat, beats, voice::kPadRelease, gain, position,
             [=](float t) { return voice::pad(t, hz, hold); });
    }
    void bass(float beat, float beats, float midi, float gain) {
        const float hz = midiHz(midi), hold = seconds(beats);
        play(beat, beats, voice::kBassRelease, gain, 0.f, [=](float t) { return voice::bass(t, hz, hold); });
    }
    void musicBox(float beat, float midi, float gain, float position) {
        const float hz = midiHz(midi);
        // A struck voice has no hold, so its whole length goes in as the tail. The marimba and
        // drums do the same, and their lengths (0.9, 0.35, 0.25 s) match the points where those
        // voices fade to zero; a shorter one would cut the sound off with a click.
        play(beat, 0.f, voice::kMusicBoxLength, gain, position,
             [=](float t) { return voice::musicBox(t, hz); });
    }
    void marimba(float beat, float midi, float gain, float position) {
        const float hz = midiHz(midi);
        play(beat, 0.f, 0.9f, gain, position, [=](float t) { return voice::marimba(t, hz); });
    }
    void kick(float beat, float gain) { play(beat, 0.f, 0.35f, gain, 0.f, voice::kick); }
    void snare(float beat, float gain, float position) {
        // Snare and hat share one counter, so inserting, removing or reordering a drum call
        // changes the noise of the hits after it.
        voice::Snare s(++hits_);
        play(beat, 0.f, 0.25f, gain, position, [&s](float t) { return s(t); });
    }
    void hat(float beat, float gain, float decay, float position) {
        voice::Hat h(++hits_, decay);
        // The factor 5 matches the one in the hat voice's closing fade: decay 0.02 plays for 0.1 s
        // and ends at zero.
        play(beat, 0.f, decay * 5.f, gain, position, [&h](float t) { return h(t); });
    }

private:
    int fpb_;
    Stereo bus_;
    std::uint32_t hits_ = 0;  // seeds each drum hit's noise differently, in a fixed order
};

// Mixes `src` into `dst` plus a soft echo `delayBeats` later with left and right swapped; the echo
// wraps round the loop like everything else.
void mixWithEcho(Stereo& dst, const Stereo& src, int delayFrames, float echoGain) {
    // Both buses must have the same length, and src must not be dst, or the echo would read
    // samples that already hold a mix.
    const int n = dst.frames();
    for (int i = 0; i < n; ++i) {
        // Adding n keeps the index from going negative, as % keeps the sign of its left side. With
        // a delay of 23,625 in 1,008,000 frames, frame 0 reads frame 984,375.
        const std::size_t from = std::size_t((i - delayFrames % n + n) % n), at = std::size_t(i);
        dst.l[at] += src.l[at] + echoGain * src.r[from];
        dst.r[at] += src.r[at] + echoGain * src.l[from];
    }
}

}  // namespace

// Chords, roots and melody are indexed by bar without a check, so each needs kBars entries.
Pcm menuLoop() {
    constexpr int kBars = 8;
    Arranger a(31500, kBars * 4);  // 84 bpm: exactly 31,500 frames per beat
    const std::vector<Chord> chords{
        {53, 57, 60, 64}, {50, 53, 57, 60}, {46, 50, 53, 57}, {48, 52, 55, 58},  // Fmaj7 Dm7 Bbmaj7 C7
        {53, 57, 60, 64}, {45, 48, 52, 55}, {46, 50, 53, 57}, {48, 53, 55, 60},  // Fmaj7 Am7 Bbmaj7 Csus4
    };
    const std::vector<float> roots{41, 38, 34, 36, 41, 33, 34, 36};
    const std::vector<Bar> melody{
        {{0, 1.5f, 69}, {1.5f, 0.5f, 72}, {2, 1, 77}, {3, 1, 76}},
        {{0, 1.5f, 74}, {1.5f, 0.5f, 72}, {2, 2, 69}},
        {{0, 1, 70}, {1, 1, 74}, {2, 1, 77}, {3, 1, 74}},
        {{0, 1.5f, 76}, {1.5f, 0.5f, 74}, {2, 2, 72}},
        {{0, 1.5f, 69}, {1.5f, 0.5f, 72}, {2, 1, 77}, {3, 0.5f, 79}, {3.5f, 0.5f, 77}},
        {{0, 1.5f, 76}, {1.5f, 0.5f, 72}, {2, 2, 69}},
        {{0, 1, 74}, {1, 1, 72}, {2, 1, 70}, {3, 1, 69}},
        {{0, 2, 67}, {2, 1, 70}, {3, 1, 67}},
    };
    // Indices into the bar's chord, so every chord in this track needs four notes.
    static constexpr int kArpeggio[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    // The melody gets its own bus so that only it is echoed; tempo and length must equal those of
    // the main one.
    Arranger lead(31500, kBars * 4);
    for (int bar = 0; bar < kBars; ++bar) {
        const float b0 = float(bar * 4);
        const Chord& ch = chords[std::size_t(bar)];
        // Holding for 3.8 of 4 beats starts the release just before the next chord enters.
        for (std::size_t k = 0; k < ch.size(); ++k) a.pad(b0, 3.8f, ch[k], 0.07f, -0.3f + 0.2f * float(k));
        for (int step = 0; step < 8; ++step)
            a.piano(b0 + 0.5f * float(step), 0.45f, ch[std::size_t(kArpeggio[step])] + 12.f, 0.07f,
                    step % 2 ? 0.3f : -0.3f);
        a.bass(b0, 2.4f, roots[std::size_t(bar)], 0.3f);
        // Even bars leap an octave, odd bars a fifth: bar 0 plays 41 then 53, bar 1 plays 38 then
        // 45.
        a.bass(b0 + 2.5f, 1.4f, roots[std::size_t(bar)] + (bar % 2 ? 7.f : 12.f), 0.22f);
        for (const Note& n : melody[std::size_t(bar)]) lead.musicBox(b0 + n.beat, n.midi, 0.22f, 0.35f);
        a.kick(b0, 0.3f);
        a.kick(b0 + 2.f, 0.22f);
        a.snare(b0 + 3.f, 0.05f, 0.15f);
        for (int step = 0; step < 8; ++step)
            a.hat(b0 + 0.5f * float(step) + 0.02f, step % 2 ? 0.045f : 0.025f, 0.02f, 0.35f);
    }
    // Done before the reverb, so the melody and its echo sit in the same room as the rest.
    mixWithEcho(a.bus(), lead.bus(), a.frameAt(0.75f), 0.35f);
    addReverb(a.bus(), 0.3f, true, 0.85f, 0.35f);
    return finish(a.bus(), 0.5f);
}

// Everything goes on one bus here, as no part needs a separate echo. The tables again need one
// entry per bar.
Pcm gameplayLoop() {
    constexpr int kBars = 8;
    Arranger a(25200, kBars * 4);  // 105 bpm: exactly 25,200 frames per beat
    const std::vector<Chord> chords{
        {60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69},  // C G/B Am F
        {60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69},
    };
    const std::vector<float> roots{36, 43, 45, 41, 36, 43, 45, 41};
    const std::vector<Bar> melody{
        {{0, 0.5f, 76},
         {0.5f, 0.5f, 79},
         {1, 0.5f, 76},
         {1.5f, 0.5f, 74},
         {2, 1, 72},
         {3, 0.5f, 74},
         {3.5f, 0.5f, 76}},
        {{0, 1, 74}, {1, 0.5f, 71}, {1.5f, 0.5f, 74}, {2, 1, 79}, {3, 1, 74}},
        {{0, 0.5f, 72},
         {0.5f, 0.5f, 76},
         {1, 0.5f, 81},
         {1.5f, 0.5f, 79},
         {2, 1, 76},
         {3, 0.5f, 74},
         {3.5f, 0.5f, 72}},
        {{0, 1, 69}, {1, 0.5f, 72}, {1.5f, 0.5f, 77}, {2, 1.5f, 76}, {3.5f, 0.5f, 74}},
        {{0, 0.5f, 76},
         {0.5f, 0.5f, 79},
         {1, 0.5f, 76},
         {1.5f, 0.5f, 74},
         {2, 1, 72},
         {3, 0.5f, 74},
         {3.5f, 0.5f, 76}},
        {{0, 0.5f, 74}, {0.5f, 0.5f, 79}, {1, 0.5f, 83}, {1.5f, 0.5f, 81}, {2, 1, 79}, {3, 1, 74}},
        {{0, 1, 76}, {1, 0.5f, 72}, {1.5f, 0.5f, 76}, {2, 0.5f, 81}, {2.5f, 0.5f, 79}, {3, 1, 76}},
        {{0, 1, 77}, {1, 1, 76}, {2, 1, 74}, {3, 0.5f, 72}, {3.5f, 0.5f, 74}},
    };
    for (int bar = 0; bar < kBars; ++bar) {
        const float b0 = float(bar * 4);
        const Chord& ch = chords[std::size_t(bar)];
        const float root = roots[std::size_t(bar)];
        for (std::size_t k = 0; k < ch.size(); ++k) {
            // The pad sits an octave below the piano chords, and the pan steps of 0.4 spread three
            // notes evenly: -0.4, 0, 0.4.
            a.pad(b0, 3.8f, ch[k] - 12.f, 0.035f, -0.4f + 0.4f * float(k));
            for (float off : {0.5f, 1.5f, 2.5f, 3.5f}) a.piano(b0 + off, 0.3f, ch[k], 0.055f, 0.25f);
        }
        // Bouncing bass: root on the beat, octave and fifth on the off-beats.
        a.bass(b0, 0.9f, root, 0.3f);
        // With root 36 the bar runs 36, 36, 48, 36, 43, 48; each hold ends before the next note
        // starts.
        a.bass(b0 + 1.f, 0.4f, root, 0.24f);
        a.bass(b0 + 1.5f, 0.4f, root + 12.f, 0.2f);
        a.bass(b0 + 2.f, 0.9f, root, 0.28f);
        a.bass(b0 + 3.f, 0.4f, root + 7.f, 0.22f);
        a.bass(b0 + 3.5f, 0.4f, root + 12.f, 0.2f);
        for (const Note& n : melody[std::size_t(bar)]) a.marimba(b0 + n.beat, n.midi, 0.3f, -0.1f);
        a.kick(b0, 0.34f);
        a.kick(b0 + 2.f, 0.3f);
        a.kick(b0 + 2.5f, 0.18f);
        a.snare(b0 + 1.f, 0.11f, 0.f);
        a.snare(b0 + 3.f, 0.11f, 0.f);
        for (int step = 0; step < 8; ++step)
            a.hat(b0 + 0.5f * float(step), step % 2 ? 0.06f : 0.035f, 0.015f, -0.3f);
    }
    addReverb(a.bus(), 0.2f, true, 0.7f, 0.4f);
    return finish(a.bus(), 0.55f);
}

}  // namespace ct::synth
