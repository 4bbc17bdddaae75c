#include "synth/Instruments.h"

#include "synth/Maths.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

constexpr float Fs = static_cast<float>(SampleRate);
constexpr int ControlBlock = 32; // samples between updates of moving cutoffs and pitches
constexpr int ChunkFrames = 256; // samples an instrument renders in one go

constexpr float DuckAttack = 0.004f; // seconds for the duck to reach its depth
constexpr float DuckRecover = 0.24f; // seconds back to full gain
constexpr float DuckDepth = 0.5f;    // gain taken away by a full-velocity kick

float cents(float amount) {
    return maths::exp2(amount / 1200.0f);
}

// Falls from 1 to 0 over `time` seconds along (1 - x)^power; 0 afterwards.
float fall(float t, float time, int power) {
    if (t >= time) {
        return 0.0f;
    }
    const float x = 1.0f - t / time;
    float value = x;
    for (int i = 1; i < power; ++i) {
        value *= x;
    }
    return value;
}

uint32_t seedFor(const NoteEvent& event, uint32_t salt) {
    return static_cast<uint32_t>(event.start) * 2654435761u +
           static_cast<uint32_t>(event.instrument) * 40503u + salt * 97u + 1u;
}

float seconds(int frames) {
    return static_cast<float>(frames) / Fs;
}

// The amplitude envelope of each instrument; drums ignore the gate and play their decay.
Envelope envelopeFor(const NoteEvent& event) {
    const float gate = seconds(event.length);
    switch (event.instrument) {
    case Instrument::Lead:
        return Envelope({0.006f, 0.3f, 0.75f, 0.16f}, gate);
    case Instrument::Pad:
        return Envelope({0.35f, 0.8f, 0.75f, 0.7f}, gate);
    case Instrument::Bass:
        return Envelope({0.004f, 0.25f, 0.7f, 0.05f}, gate);
    case Instrument::Arp:
        return Envelope({0.002f, 0.18f, 0.0f, 0.03f}, gate);
    case Instrument::Bell:
        return Envelope({0.003f, 1.8f, 0.0f, 0.5f}, std::min(gate, 1.8f));
    case Instrument::Riser:
        return Envelope({0.01f, 0.0f, 1.0f, 0.04f}, gate);
    case Instrument::Kick:
        return Envelope({0.0008f, 0.34f, 0.0f, 0.01f}, 0.34f);
    case Instrument::Snare:
        return Envelope({0.0008f, 0.22f, 0.0f, 0.01f}, 0.22f);
    case Instrument::HiHat:
        return Envelope({0.0005f, 0.05f, 0.0f, 0.005f}, 0.05f);
    case Instrument::OpenHat:
        return Envelope({0.0005f, 0.28f, 0.0f, 0.005f}, 0.28f);
    case Instrument::Crash:
        return Envelope({0.001f, 2.2f, 0.0f, 0.02f}, 2.2f);
    case Instrument::Tom:
    case Instrument::Count:
        break;
    }
    return Envelope({0.001f, 0.38f, 0.0f, 0.01f}, 0.38f);
}

// Pan position, delay send, reverb send, ducked, stereo.
Routing routingFor(const NoteEvent& event) {
    const float pan = event.pan;
    switch (event.instrument) {
    case Instrument::Lead:
        return {panGains(pan), 0.28f, 0.22f, false, false};
    case Instrument::Pad:
        return {panGains(pan), 0.08f, 0.5f, true, true};
    case Instrument::Bass:
        return {panGains(0.0f), 0.0f, 0.03f, true, false};
    case Instrument::Arp:
        return {panGains(pan), 0.32f, 0.2f, true, false};
    case Instrument::Bell:
        return {panGains(pan), 0.3f, 0.45f, false, false};
    case Instrument::Riser:
        return {panGains(0.0f), 0.2f, 0.35f, false, true};
    case Instrument::Kick:
        return {panGains(0.0f), 0.0f, 0.02f, false, false};
    case Instrument::Snare:
        return {panGains(0.05f), 0.04f, 0.22f, false, false};
    case Instrument::HiHat:
        return {panGains(0.3f), 0.0f, 0.08f, false, false};
    case Instrument::OpenHat:
        return {panGains(-0.25f), 0.0f, 0.08f, false, false};
    case Instrument::Crash:
        return {panGains(0.0f), 0.0f, 0.25f, false, true};
    case Instrument::Tom:
    case Instrument::Count:
        break;
    }
    const float tomPan = event.note < 1.5f ? 0.35f : (event.note < 2.5f ? 0.0f : -0.35f);
    return {panGains(tomPan), 0.0f, 0.2f, false, false};
}

float tomPitch(const NoteEvent& event) {
    return event.note < 1.5f ? 210.0f : (event.note < 2.5f ? 150.0f : 105.0f);
}

// ---- One chunk of each instrument: `envelope` is its amplitude envelope for the chunk and
// `v.index + i` the time of sample i in the note. ----------------------------------------------

// Two saws 15 cents apart and a square an octave down, through a low-pass that opens at the
// attack; vibrato fades in after a quarter second.
void renderLead(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.32f;
    for (int i = 0; i < frames; ++i) {
        const int n = v.index + i;
        if (n % ControlBlock == 0) {
            const float t = seconds(n);
            const float depth = std::clamp((t - 0.25f) * 2.0f, 0.0f, 1.0f) * 0.0087f; // 0.15 st
            const float vibrato = 1.0f + depth * fastSine(std::fmod(t * 5.5f, 1.0f));
            v.osc[0].setFrequency(v.hz * cents(-8.0f) * vibrato);
            v.osc[1].setFrequency(v.hz * cents(7.0f) * vibrato);
            v.filter[0].set(v.tone * (1.0f + 1.6f * fall(t, 0.35f, 2)), 0.25f);
        }
        const float raw =
            0.5f * v.osc[0].saw() + 0.5f * v.osc[1].saw() + 0.3f * v.osc[2].pulse(0.5f);
        out[i] = v.filter[0].lowpass(raw) * envelope[i] * gain;
        v.osc[0].advance();
        v.osc[1].advance();
        v.osc[2].advance();
    }
}

// Two detuned saws, each side hearing both with one stronger: wide, but whole in mono.
void renderPad(Voice& v, const float* envelope, float* left, float* right, int frames) {
    const float gain = v.event.velocity * 0.16f;
    for (int i = 0; i < frames; ++i) {
        const float level = envelope[i] * gain;
        const float a = v.osc[0].saw();
        const float b = v.osc[1].saw();
        left[i] = v.filter[0].lowpass(0.75f * a + 0.25f * b) * level;
        right[i] = v.filter[1].lowpass(0.25f * a + 0.75f * b) * level;
        v.osc[0].advance();
        v.osc[1].advance();
    }
}

// Saw and sine, with a low-pass that plucks open at each note.
void renderBass(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.42f;
    for (int i = 0; i < frames; ++i) {
        const int n = v.index + i;
        if (n % ControlBlock == 0) {
            v.filter[0].set(110.0f + v.tone * fall(seconds(n), 0.22f, 2), 0.3f);
        }
        const float raw = 0.5f * v.osc[0].saw() + 0.75f * v.osc[0].sine();
        out[i] = v.filter[0].lowpass(raw) * envelope[i] * gain;
        v.osc[0].advance();
    }
}

// A 30 % pulse through a resonant low-pass that snaps shut.
void renderArp(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.17f;
    for (int i = 0; i < frames; ++i) {
        const int n = v.index + i;
        if (n % ControlBlock == 0) {
            v.filter[0].set(v.tone * (0.35f + 0.65f * fall(seconds(n), 0.15f, 2)), 0.45f);
        }
        out[i] = v.filter[0].lowpass(v.osc[0].pulse(0.3f)) * envelope[i] * gain;
        v.osc[0].advance();
    }
}

// Two-operator FM (modulator at 3.5 x, its depth falling) over a triangle an octave down.
void renderBell(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.2f;
    for (int i = 0; i < frames; ++i) {
        const int n = v.index + i;
        if (n % ControlBlock == 0) {
            v.tone = 0.35f * fall(seconds(n), 1.2f, 2); // modulation depth, in cycles
        }
        float phase = v.osc[0].phase + v.tone * v.osc[1].sine(); // within -0.35 .. 1.35
        if (phase < 0.0f) {
            phase += 1.0f;
        } else if (phase >= 1.0f) {
            phase -= 1.0f;
        }
        const float tone = fastSine(phase) + 0.25f * v.osc[2].triangle();
        out[i] = tone * envelope[i] * gain;
        v.osc[0].advance();
        v.osc[1].advance();
        v.osc[2].advance();
    }
}

// Noise through a band-pass that sweeps up from 250 Hz to the note's pitch, swelling.
void renderRiser(Voice& v, const float* envelope, float* left, float* right, int frames) {
    const float bottom = 250.0f;
    const float held = static_cast<float>(v.event.length);
    for (int i = 0; i < frames; ++i) {
        const int n = v.index + i;
        if (n % ControlBlock == 0) {
            const float x = std::min(static_cast<float>(n) / held, 1.0f);
            const float cutoff = bottom * maths::pow(v.hz / bottom, x);
            v.filter[0].set(cutoff, 0.6f);
            v.filter[1].set(cutoff * 1.06f, 0.6f);
            v.tone = x * x * v.event.velocity * 0.22f; // the swell
        }
        const float level = envelope[i] * v.tone;
        left[i] = v.filter[0].bandpass(v.noise[0].bipolar()) * level;
        right[i] = v.filter[1].bandpass(v.noise[1].bipolar()) * level;
    }
}

// A sine falling from 177 Hz to 47 Hz, with a 4 ms click of noise on top.
void renderKick(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.55f;
    for (int i = 0; i < frames; ++i) {
        const float t = seconds(v.index + i);
        v.osc[0].setFrequency(47.0f + 130.0f * fall(t, 0.09f, 3));
        const float click = v.noise[0].bipolar() * 0.25f * fall(t, 0.004f, 1);
        out[i] = (v.osc[0].sine() + click) * envelope[i] * gain;
        v.osc[0].advance();
    }
}

// A short falling triangle for the body and high-passed noise for the rattle.
void renderSnare(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.5f;
    for (int i = 0; i < frames; ++i) {
        const float t = seconds(v.index + i);
        v.osc[0].setFrequency(175.0f + 90.0f * fall(t, 0.04f, 2));
        const float body = v.osc[0].triangle() * 0.55f * fall(t, 0.09f, 2);
        const float rattle = v.filter[0].highpass(v.noise[0].bipolar()) * 0.6f;
        out[i] = (body + rattle) * envelope[i] * gain;
        v.osc[0].advance();
    }
}

// High-passed noise; the envelope makes it a closed or an open hat.
void renderHat(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * (v.event.instrument == Instrument::HiHat ? 0.3f : 0.22f);
    for (int i = 0; i < frames; ++i) {
        out[i] = v.filter[0].highpass(v.noise[0].bipolar()) * envelope[i] * gain;
    }
}

// Two independent noises, high-passed, one per side.
void renderCrash(Voice& v, const float* envelope, float* left, float* right, int frames) {
    const float gain = v.event.velocity * 0.2f;
    for (int i = 0; i < frames; ++i) {
        const float level = envelope[i] * gain;
        left[i] = v.filter[0].highpass(v.noise[0].bipolar()) * level;
        right[i] = v.filter[1].highpass(v.noise[1].bipolar()) * level;
    }
}

// A sine whose pitch drops by a third of its start within 70 ms.
void renderTom(Voice& v, const float* envelope, float* out, int frames) {
    const float gain = v.event.velocity * 0.5f;
    for (int i = 0; i < frames; ++i) {
        const float t = seconds(v.index + i);
        v.osc[0].setFrequency(v.hz * (1.0f + 0.6f * fall(t, 0.07f, 3)));
        out[i] = v.osc[0].sine() * envelope[i] * gain;
        v.osc[0].advance();
    }
}

void renderChunk(Voice& v, float* left, float* right, int frames) {
    float envelope[ChunkFrames]; // the amplitude envelope
    v.amp.fill(envelope, frames);
    switch (v.event.instrument) {
    case Instrument::Lead:
        renderLead(v, envelope, left, frames);
        break;
    case Instrument::Pad:
        renderPad(v, envelope, left, right, frames);
        break;
    case Instrument::Bass:
        renderBass(v, envelope, left, frames);
        break;
    case Instrument::Arp:
        renderArp(v, envelope, left, frames);
        break;
    case Instrument::Bell:
        renderBell(v, envelope, left, frames);
        break;
    case Instrument::Riser:
        renderRiser(v, envelope, left, right, frames);
        break;
    case Instrument::Kick:
        renderKick(v, envelope, left, frames);
        break;
    case Instrument::Snare:
        renderSnare(v, envelope, left, frames);
        break;
    case Instrument::HiHat:
    case Instrument::OpenHat:
        renderHat(v, envelope, left, frames);
        break;
    case Instrument::Crash:
        renderCrash(v, envelope, left, right, frames);
        break;
    case Instrument::Tom:
        renderTom(v, envelope, left, frames);
        break;
    case Instrument::Count:
        break;
    }
}

} // namespace

Voice::Voice(const NoteEvent& note)
    : event(note), routing(routingFor(note)), amp(envelopeFor(note)),
      length(amp.totalSamples), noise{Xorshift32(seedFor(note, 1)), Xorshift32(seedFor(note, 2))},
      hz(noteToHz(note.note)), tone(0.0f) {
    switch (note.instrument) {
    case Instrument::Lead:
        osc[1].phase = 0.37f;
        osc[2].setFrequency(hz * 0.5f);
        tone = 700.0f + 3200.0f * note.brightness;
        break;
    case Instrument::Pad: {
        // Free-running phases: every chord note starts somewhere else in its cycle.
        Xorshift32 random(seedFor(note, static_cast<uint32_t>(note.note)));
        osc[0] = Osc(hz * cents(-11.0f), 0.5f + 0.5f * random.bipolar());
        osc[1] = Osc(hz * cents(10.0f), 0.5f + 0.5f * random.bipolar());
        const float cutoff = 600.0f + 2600.0f * note.brightness;
        filter[0].set(cutoff, 0.15f);
        filter[1].set(cutoff, 0.15f);
        break;
    }
    case Instrument::Bass:
        osc[0].setFrequency(hz);
        tone = 300.0f + 2200.0f * note.brightness;
        break;
    case Instrument::Arp:
        osc[0].setFrequency(hz);
        tone = 500.0f + 6000.0f * note.brightness * note.brightness;
        break;
    case Instrument::Bell:
        osc[0].setFrequency(hz);
        osc[1].setFrequency(hz * 3.5f);
        osc[2].setFrequency(hz * 0.5f);
        break;
    case Instrument::Snare:
        filter[0].set(1400.0f, 0.1f);
        break;
    case Instrument::HiHat:
    case Instrument::OpenHat:
        filter[0].set(7500.0f, 0.2f);
        break;
    case Instrument::Crash:
        filter[0].set(4200.0f, 0.15f);
        filter[1].set(4600.0f, 0.15f);
        break;
    case Instrument::Tom:
        hz = tomPitch(note);
        break;
    case Instrument::Riser:
    case Instrument::Kick:
    case Instrument::Count:
        break;
    }
}

void Voice::render(float* left, float* right, int frames) {
    // The instruments write to buffers on this stack frame: the compiler can then see that no
    // output sample aliases the voice's state and keep that state in registers.
    float chunkLeft[ChunkFrames];
    float chunkRight[ChunkFrames];
    for (int done = 0; done < frames; done += ChunkFrames) {
        const int count = std::min(ChunkFrames, frames - done);
        renderChunk(*this, chunkLeft, chunkRight, count);
        std::copy(chunkLeft, chunkLeft + count, left + done);
        if (routing.stereo) {
            std::copy(chunkRight, chunkRight + count, right + done);
        }
        index += count;
    }
}

Ducking::Ducking(const std::vector<NoteEvent>& events) {
    for (const NoteEvent& event : events) {
        if (event.instrument == Instrument::Kick) {
            kicks.push_back(event);
        }
    }
    std::stable_sort(kicks.begin(), kicks.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
}

void Ducking::fill(float* gain, int blockStart, int frames) {
    const int attack = static_cast<int>(DuckAttack * Fs);
    const int recover = static_cast<int>(DuckRecover * Fs);
    std::fill(gain, gain + frames, 1.0f);
    while (first < kicks.size() && kicks[first].start + attack + recover <= blockStart) {
        ++first;
    }
    for (size_t k = first; k < kicks.size() && kicks[k].start < blockStart + frames; ++k) {
        const float depth = DuckDepth * kicks[k].velocity;
        for (int i = 0; i < frames; ++i) {
            const int t = blockStart + i - kicks[k].start;
            if (t < 0 || t >= attack + recover) {
                continue;
            }
            float shape = 0.0f;
            if (t < attack) {
                shape = static_cast<float>(t) / static_cast<float>(attack);
            } else {
                const float x = 1.0f - static_cast<float>(t - attack) / static_cast<float>(recover);
                shape = x * x;
            }
            gain[i] = std::min(gain[i], 1.0f - depth * shape);
        }
    }
}

} // namespace synth
