/*
 * Renders note events into a shared set of mix buses, one voice at a time. renderNote makes the
 * scratch channels long enough and picks the instrument's renderer, which overwrites scratch from
 * index 0 and hands it to mixVoice to be added into the dry pair and the two effect sends at the
 * note's start. Ducked voices read the duck curve while they are mixed, so duckUnderKicks has to
 * run before those notes are rendered. Noise and random phases are seeded from the event itself,
 * so the same event gives the same samples whatever order the notes come in.
 */
#include "tools/synth/Instruments.h"

#include "tools/synth/Dsp.h"
#include "tools/synth/Envelope.h"
#include "tools/synth/Filter.h"
#include "tools/synth/Oscillators.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

constexpr float Fs = static_cast<float>(SampleRate);
constexpr int ControlBlock = 32; // samples between updates of moving filter cutoffs and pitches

// How a rendered voice enters the mix.
struct Routing {
    float pan;    // -1 .. 1
    float delay;  // send level to the delay
    float reverb; // send level to the reverb
    bool ducked;  // follows the kick's ducking curve
    bool stereo;  // the voice wrote both scratch channels (else only the left one, mono)
};

int framesOf(float seconds) { return static_cast<int>(seconds * Fs); }

// Frequency ratio for a pitch offset, with 1200 to the octave: cents(-8) is about 0.9954 and
// cents(7) about 1.0041.
float cents(float amount) { return std::exp2(amount / 1200.0f); }

// Falls from 1 to 0 over `time` seconds along (1 - x)^power; 0 afterwards.
float fall(float t, float time, int power) {
    if (t >= time) {
        return 0.0f;
    }
    // Example: t = 0.175 with time = 0.35 gives x = 0.5, so power 2 returns 0.25 and power 3
    // returns 0.125.
    const float x = 1.0f - t / time;
    float value = x;
    for (int i = 1; i < power; ++i) {
        value *= x;
    }
    return value;
}

// Depends on start and instrument alone, so notes of one instrument that start together share a
// seed. The products wrap in 32 bits, and the final 1 keeps start 0 with instrument value 0 from
// giving seed 0, a state a plain xorshift never leaves.
uint32_t seedFor(const NoteEvent& event) {
    return static_cast<uint32_t>(event.start) * 2654435761u +
           static_cast<uint32_t>(event.instrument) * 40503u + 1u;
}

// Adds the first `frames` scratch samples to the buses from the note's start. A voice that starts
// past the end is dropped and one that runs over it is cut; the early return also keeps the
// subtraction for `count` from wrapping below zero.
void mixVoice(Buses& buses, const NoteEvent& event, int frames, const Routing& routing) {
    const size_t start = static_cast<size_t>(event.start);
    if (start >= buses.frames()) {
        return;
    }
    const size_t count = std::min(static_cast<size_t>(frames), buses.frames() - start);
    const PanGains gains = panGains(routing.pan);
    const float* inLeft = buses.scratchLeft.data();
    // A mono voice reads the left channel twice, since the right one may still hold samples of an
    // earlier voice.
    const float* inRight = routing.stereo ? buses.scratchRight.data() : inLeft;
    float* left = buses.left.data() + start;
    float* right = buses.right.data() + start;
    float* delay = buses.delaySend.data() + start;
    float* reverb = buses.reverbSend.data() + start;
    const float* duck = buses.duck.data() + start;
    for (size_t i = 0; i < count; ++i) {
        const float g = routing.ducked ? duck[i] : 1.0f;
        // Ducking comes before the sends, so what a voice feeds to the delay and reverb dips with
        // it. Pan shapes the dry signal alone; the sends get the unpanned average of both sides.
        const float l = inLeft[i] * g;
        const float r = inRight[i] * g;
        left[i] += l * gains.left;
        right[i] += r * gains.right;
        const float mono = 0.5f * (l + r);
        delay[i] += mono * routing.delay;
        reverb[i] += mono * routing.reverb;
    }
}

void renderLead(const NoteEvent& event, Buses& buses) {
    Envelope amp({0.006f, 0.3f, 0.75f, 0.16f}, static_cast<float>(event.length) / Fs);
    const float hz = noteToHz(event.note);
    // Two saws 15 cents apart beat slowly against each other, and the second starts at another
    // phase so their edges don't coincide at the onset. The pulse an octave below takes no
    // vibrato.
    Osc a(hz * cents(-8.0f), 0.0f);
    Osc b(hz * cents(7.0f), 0.37f);
    Osc sub(hz * 0.5f, 0.0f);
    Svf filter;
    const float baseCutoff = 700.0f + 3200.0f * event.brightness;
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        // True at i = 0 as well, so the cutoff is set before the first sample goes through the
        // filter.
        if (i % ControlBlock == 0) {
            const float t = static_cast<float>(i) / Fs;
            // Vibrato fades in after a quarter second, 5.5 Hz, +-0.15 semitone.
            const float depth = std::clamp((t - 0.25f) * 2.0f, 0.0f, 1.0f) * 0.0087f;
            const float vibrato = 1.0f + depth * tableSine(std::fmod(t * 5.5f, 1.0f));
            a.setFrequency(hz * cents(-8.0f) * vibrato);
            b.setFrequency(hz * cents(7.0f) * vibrato);
            // The cutoff opens at 2.6 times its base and settles within 0.35 s: brightness 0.5
            // gives a base of 2300 Hz and a start at 5980 Hz.
            filter.set(baseCutoff * (1.0f + 1.6f * fall(t, 0.35f, 2)), 0.25f);
        }
        const float raw = 0.5f * a.saw() + 0.5f * b.saw() + 0.3f * sub.pulse(0.5f);
        out[i] = filter.lowpass(raw) * amp.next() * event.velocity * 0.32f;
        a.advance();
        b.advance();
        sub.advance();
    }
    mixVoice(buses, event, frames, {event.pan, 0.28f, 0.22f, false, false});
}

void renderPad(const NoteEvent& event, Buses& buses) {
    Envelope amp({0.35f, 0.8f, 0.75f, 0.7f}, static_cast<float>(event.length) / Fs);
    const float hz = noteToHz(event.note);
    // Adding the note number gives chord notes that start together different saw phases; with
    // seedFor alone they would all get the same pair.
    Xorshift32 random(seedFor(event) + static_cast<uint32_t>(event.note));
    Osc a(hz * cents(-11.0f), 0.5f + 0.5f * random.bipolar());
    Osc b(hz * cents(10.0f), 0.5f + 0.5f * random.bipolar());
    const float cutoff = 600.0f + 2600.0f * event.brightness;
    Svf filterLeft(cutoff, 0.15f);
    Svf filterRight(cutoff, 0.15f);
    float* left = buses.scratchLeft.data();
    float* right = buses.scratchRight.data();
    const int frames = amp.totalSamples;
    const float gain = event.velocity * 0.16f;
    for (int i = 0; i < frames; ++i) {
        const float level = amp.next() * gain;
        const float sa = a.saw();
        const float sb = b.saw();
        // Each side hears both saws, one stronger: wide, but still whole in mono.
        left[i] = filterLeft.lowpass(0.75f * sa + 0.25f * sb) * level;
        right[i] = filterRight.lowpass(0.25f * sa + 0.75f * sb) * level;
        a.advance();
        b.advance();
    }
    mixVoice(buses, event, frames, {event.pan, 0.08f, 0.5f, true, true});
}

void renderBass(const NoteEvent& event, Buses& buses) {
    Envelope amp({0.004f, 0.25f, 0.7f, 0.05f}, static_cast<float>(event.length) / Fs);
    const float hz = noteToHz(event.note);
    Osc saw(hz, 0.0f);
    Osc sub(hz, 0.0f);
    Svf filter;
    const float sweep = 300.0f + 2200.0f * event.brightness;
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        if (i % ControlBlock == 0) {
            const float t = static_cast<float>(i) / Fs;
            // The cutoff drops to 110 Hz in 0.22 s. With brightness 0.5 the sweep is 1400, so it
            // starts at 1510 Hz. The sine passes through the same filter as the saw.
            filter.set(110.0f + sweep * fall(t, 0.22f, 2), 0.3f);
        }
        const float raw = 0.5f * saw.saw() + 0.75f * sub.sine();
        out[i] = filter.lowpass(raw) * amp.next() * event.velocity * 0.42f;
        saw.advance();
        sub.advance();
    }
    mixVoice(buses, event, frames, {0.0f, 0.0f, 0.03f, true, false});
}

void renderArp(const NoteEvent& event, Buses& buses) {
    // Sustain is 0, so the 0.18 s decay ends the sound even when the note is held longer.
    Envelope amp({0.002f, 0.18f, 0.0f, 0.03f}, static_cast<float>(event.length) / Fs);
    const float hz = noteToHz(event.note);
    Osc osc(hz, 0.0f);
    Svf filter;
    // Squaring keeps low brightness values dark: 0.5 gives 2000 Hz, 1.0 gives 6500 Hz. The loop
    // then lets the cutoff fall to 35 percent of this in 0.15 s.
    const float cutoff = 500.0f + 6000.0f * event.brightness * event.brightness;
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        if (i % ControlBlock == 0) {
            const float t = static_cast<float>(i) / Fs;
            filter.set(cutoff * (0.35f + 0.65f * fall(t, 0.15f, 2)), 0.45f);
        }
        out[i] = filter.lowpass(osc.pulse(0.3f)) * amp.next() * event.velocity * 0.17f;
        osc.advance();
    }
    mixVoice(buses, event, frames, {event.pan, 0.32f, 0.2f, true, false});
}

void renderBell(const NoteEvent& event, Buses& buses) {
    // With no sustain the bell has died away after about 1.8 s, so a longer gate would only render
    // silence. A shorter note rings out through the 0.5 s release.
    const float gate = std::min(static_cast<float>(event.length) / Fs, 1.8f);
    Envelope amp({0.003f, 1.8f, 0.0f, 0.5f}, gate);
    const float hz = noteToHz(event.note);
    Osc carrier(hz, 0.0f);
    Osc modulator(hz * 3.5f, 0.0f);
    Osc body(hz * 0.5f, 0.0f);
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / Fs;
        const float index = 0.35f * fall(t, 1.2f, 2); // FM depth in cycles: bright strike
        float phase = carrier.phase + index * modulator.sine();
        // The modulator can push the phase out of 0..1 on either side, and floor wraps both: 0.1 -
        // 0.35 = -0.25 becomes 0.75. The carrier's own phase is left as it was, so the offsets
        // don't build up.
        phase -= std::floor(phase);
        const float tone = tableSine(phase) + 0.25f * body.triangle();
        out[i] = tone * amp.next() * event.velocity * 0.2f;
        carrier.advance();
        modulator.advance();
        body.advance();
    }
    mixVoice(buses, event, frames, {event.pan, 0.3f, 0.45f, false, false});
}

void renderRiser(const NoteEvent& event, Buses& buses) {
    const float seconds = static_cast<float>(event.length) / Fs;
    Envelope amp({0.01f, 0.0f, 1.0f, 0.04f}, seconds);
    Xorshift32 noiseLeft(seedFor(event));
    // A second seed gives the right side its own noise; equal seeds would make the two sides
    // nearly the same and lose the width.
    Xorshift32 noiseRight(seedFor(event) ^ 0x5bd1e995u);
    Svf filterLeft;
    Svf filterRight;
    const float top = noteToHz(event.note);
    const float bottom = 250.0f;
    float* left = buses.scratchLeft.data();
    float* right = buses.scratchRight.data();
    const int frames = amp.totalSamples;
    float swell = 0.0f;
    for (int i = 0; i < frames; ++i) {
        if (i % ControlBlock == 0) {
            // Progress through the note, held at 1 during the release, when i has passed the
            // note's length.
            const float x = std::min(static_cast<float>(i) / static_cast<float>(event.length), 1.0f);
            // Rises by equal ratios, so the sweep climbs steadily in pitch: with top at 4000 Hz,
            // the midpoint is 1000 Hz.
            const float cutoff = bottom * std::pow(top / bottom, x);
            filterLeft.set(cutoff, 0.6f);
            filterRight.set(cutoff * 1.06f, 0.6f);
            swell = x * x * event.velocity * 0.22f;
        }
        const float level = amp.next() * swell;
        left[i] = filterLeft.bandpass(noiseLeft.bipolar()) * level;
        right[i] = filterRight.bandpass(noiseRight.bipolar()) * level;
    }
    mixVoice(buses, event, frames, {0.0f, 0.2f, 0.35f, false, true});
}

void renderKick(const NoteEvent& event, Buses& buses) {
    // The gate is fixed, so the event's length has no effect on the sound. The 0.8 ms attack is
    // raised to the envelope's 1 ms minimum.
    Envelope amp({0.0008f, 0.42f, 0.0f, 0.01f}, 0.42f);
    Osc body(50.0f, 0.0f);
    Xorshift32 noise(seedFor(event));
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / Fs;
        // Drops from 177 Hz to 47 Hz in 90 ms, most of it early: at 45 ms it is already near 63
        // Hz. This overrides the 50 Hz given to the oscillator before the first sample is read.
        body.setFrequency(47.0f + 130.0f * fall(t, 0.09f, 3));
        const float click = noise.bipolar() * 0.25f * fall(t, 0.004f, 1);
        out[i] = (body.sine() + click) * amp.next() * event.velocity * 0.62f;
        body.advance();
    }
    // Not ducked, because the curve dips at the kicks themselves and would halve a full-velocity
    // kick just after its attack.
    mixVoice(buses, event, frames, {0.0f, 0.0f, 0.02f, false, false});
}

void renderSnare(const NoteEvent& event, Buses& buses) {
    Envelope amp({0.0008f, 0.22f, 0.0f, 0.01f}, 0.22f);
    Osc body(180.0f, 0.0f);
    Xorshift32 noise(seedFor(event));
    Svf highpass(1400.0f, 0.1f);
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / Fs;
        body.setFrequency(175.0f + 90.0f * fall(t, 0.04f, 2));
        // The tone is gone after 90 ms, which leaves the filtered noise alone for the rest of the
        // 0.22 s.
        const float tone = body.triangle() * 0.55f * fall(t, 0.09f, 2);
        const float hiss = highpass.highpass(noise.bipolar()) * 0.6f;
        out[i] = (tone + hiss) * amp.next() * event.velocity * 0.42f;
        body.advance();
    }
    mixVoice(buses, event, frames, {0.05f, 0.04f, 0.22f, false, false});
}

// `decay` serves as both decay time and gate, so the level is close to zero when the release
// begins. Each hat is mixed on its own: a closed hat does not cut off an open one that is still
// sounding.
void renderHat(const NoteEvent& event, Buses& buses, float decay, float pan) {
    Envelope amp({0.0005f, decay, 0.0f, 0.005f}, decay);
    Xorshift32 noise(seedFor(event));
    Svf highpass(7500.0f, 0.2f);
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        out[i] = highpass.highpass(noise.bipolar()) * amp.next() * event.velocity * 0.16f;
    }
    mixVoice(buses, event, frames, {pan, 0.0f, 0.08f, false, false});
}

void renderCrash(const NoteEvent& event, Buses& buses) {
    Envelope amp({0.001f, 2.2f, 0.0f, 0.02f}, 2.2f);
    Xorshift32 noiseLeft(seedFor(event));
    Xorshift32 noiseRight(seedFor(event) ^ 0x68e31da4u);
    // Separate noise and slightly different cutoffs keep the two sides from matching.
    Svf highLeft(4200.0f, 0.15f);
    Svf highRight(4600.0f, 0.15f);
    float* left = buses.scratchLeft.data();
    float* right = buses.scratchRight.data();
    const int frames = amp.totalSamples;
    const float gain = event.velocity * 0.2f;
    for (int i = 0; i < frames; ++i) {
        const float level = amp.next() * gain;
        left[i] = highLeft.highpass(noiseLeft.bipolar()) * level;
        right[i] = highRight.highpass(noiseRight.bipolar()) * level;
    }
    mixVoice(buses, event, frames, {0.0f, 0.0f, 0.25f, false, true});
}

void renderTom(const NoteEvent& event, Buses& buses) {
    // For toms the note field is a size, not a pitch: 1 is the highest drum and 3 the lowest, and
    // other values are clamped into that range. Size also sets the pan.
    const int size = std::clamp(static_cast<int>(event.note), 1, 3);
    const float pitch = size == 1 ? 210.0f : (size == 2 ? 150.0f : 105.0f);
    const float pan = size == 1 ? 0.35f : (size == 2 ? 0.0f : -0.35f);
    Envelope amp({0.001f, 0.38f, 0.0f, 0.01f}, 0.38f);
    Osc body(pitch, 0.0f);
    float* out = buses.scratchLeft.data();
    const int frames = amp.totalSamples;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / Fs;
        // Each hit starts at 1.6 times its pitch, so size 2 falls from 240 Hz to 150 Hz in 70 ms.
        body.setFrequency(pitch * (1.0f + 0.6f * fall(t, 0.07f, 3)));
        out[i] = body.sine() * amp.next() * event.velocity * 0.5f;
        body.advance();
    }
    mixVoice(buses, event, frames, {pan, 0.0f, 0.2f, false, false});
}

} // namespace

// The duck curve starts at 1, which leaves voices at full level where no kick plays. The scratch
// channels are not sized here; renderNote grows them on demand.
Buses::Buses(size_t frames)
    : left(frames, 0.0f), right(frames, 0.0f), delaySend(frames, 0.0f), reverbSend(frames, 0.0f),
      duck(frames, 1.0f) {}

// Writes a gain dip into the duck curve for each kick: down over 4 ms, then back up over 240 ms.
// At velocity 0.8 the depth is 0.4, so the gain reaches 0.6 and is back at 0.9 halfway through the
// recovery, where shape is 0.25.
void duckUnderKicks(const std::vector<NoteEvent>& events, Buses& buses) {
    const int attack = framesOf(0.004f);
    const int recover = framesOf(0.24f);
    for (const NoteEvent& event : events) {
        if (event.instrument != Instrument::Kick) {
            continue;
        }
        const float depth = 0.5f * event.velocity;
        for (int i = 0; i < attack + recover; ++i) {
            const size_t frame = static_cast<size_t>(event.start + i);
            if (frame >= buses.frames()) {
                break;
            }
            float shape = 0.0f;
            if (i < attack) {
                shape = static_cast<float>(i) / static_cast<float>(attack);
            } else {
                const float x = 1.0f - static_cast<float>(i - attack) / static_cast<float>(recover);
                shape = x * x;
            }
            // Taking the minimum lets the deeper dip win where kicks overlap, so close kicks don't
            // multiply into a deeper one.
            buses.duck[frame] = std::min(buses.duck[frame], 1.0f - depth * shape);
        }
    }
}

void renderNote(const NoteEvent& event, Buses& buses) {
    // The longest voice: a note's gate plus a few seconds of release.
    const size_t needed = static_cast<size_t>(event.length) + static_cast<size_t>(framesOf(3.0f));
    // Renderers write totalSamples samples without a bounds check, so gate plus release must stay
    // within this size. The fixed-gate crash needs 2.22 s and the pad's release 0.7 s, both inside
    // the 3 s margin; a longer envelope needs a larger one. Scratch only grows and isn't cleared
    // between notes, which works because a renderer overwrites each sample it then mixes.
    if (buses.scratchLeft.size() < needed) {
        buses.scratchLeft.resize(needed);
        buses.scratchRight.resize(needed);
    }
    switch (event.instrument) {
    case Instrument::Lead:
        renderLead(event, buses);
        break;
    case Instrument::Pad:
        renderPad(event, buses);
        break;
    case Instrument::Bass:
        renderBass(event, buses);
        break;
    case Instrument::Arp:
        renderArp(event, buses);
        break;
    case Instrument::Bell:
        renderBell(event, buses);
        break;
    case Instrument::Riser:
        renderRiser(event, buses);
        break;
    case Instrument::Kick:
        renderKick(event, buses);
        break;
    case Instrument::Snare:
        renderSnare(event, buses);
        break;
    case Instrument::HiHat:
        renderHat(event, buses, 0.05f, 0.3f);
        break;
    case Instrument::OpenHat:
        renderHat(event, buses, 0.28f, -0.25f);
        break;
    case Instrument::Crash:
        renderCrash(event, buses);
        break;
    case Instrument::Tom:
        renderTom(event, buses);
        break;
    case Instrument::Count:
        break;
    }
}

} // namespace synth
