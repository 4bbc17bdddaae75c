/*
 * Turns a song into limited 16-bit stereo in one forward pass followed by a finishing pass. The
 * song is expanded to note events and sorted by start, then worked through in blocks: due events
 * become voices, each voice is mixed into the dry and send buses, and the effects add their output
 * to the same left and right. Voices, delay, reverb and DC blockers live across blocks, so blocks
 * must run in time order. Only when the last block is done can the tail be folded, the limiter run
 * and the samples be converted.
 */
#include "synth/Renderer.h"

#include "synth/Delay.h"
#include "synth/Dsp.h"
#include "synth/Filter.h"
#include "synth/FlushDenormals.h"
#include "synth/Instruments.h"
#include "synth/Limiter.h"
#include "synth/Reverb.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace synth {

namespace {

constexpr int BlockFrames = 256;    // frames rendered per pass over the active voices
constexpr float TailSeconds = 4.0f; // rendered past the end and folded onto the start
constexpr float MasterGain = 1.19f; // into the limiter: +1.5 dB, which it takes off the peaks
constexpr float DelayFeedback = 0.38f;
constexpr float DelayDamping = 0.35f;
constexpr int DelaySteps = 3; // a dotted eighth
constexpr float ReverbRoom = 0.78f;
constexpr float ReverbDamping = 0.45f;
constexpr float ReverbWet = 1.0f;

// Clamping first keeps the rounded result inside int16_t: 1.0 becomes 32767 and -1.0 becomes
// -32767, so -32768 is not produced. A sample at the limiter's ceiling of 0.84 becomes 27524.
int16_t toPcm(float value) {
    const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(std::lrint(scaled));
}

// One block of the buses.
struct Block {
    std::array<float, BlockFrames> left;
    std::array<float, BlockFrames> right;
    std::array<float, BlockFrames> delaySend;
    std::array<float, BlockFrames> reverbSend;
    // Gain for each frame of the block, filled before the voices are mixed because mixVoice reads
    // it.
    std::array<float, BlockFrames> duck;
    // Scratch for one voice at a time, written from index 0 whatever the voice's offset in the
    // block.
    std::array<float, BlockFrames> voiceLeft;
    std::array<float, BlockFrames> voiceRight;
};

// Renders `count` frames of the voice and adds them to the block from `offset` on.
void mixVoice(Voice& voice, Block& block, int offset, int count) {
    voice.render(block.voiceLeft.data(), block.voiceRight.data(), count);
    const Routing& routing = voice.routing;
    const float* inLeft = block.voiceLeft.data();
    // A mono voice has its left buffer read for both sides; its right buffer is ignored.
    const float* inRight = routing.stereo ? block.voiceRight.data() : inLeft;
    const size_t at = static_cast<size_t>(offset);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const float duck = routing.ducked ? block.duck[at + i] : 1.0f;
        const float l = inLeft[i] * duck;
        const float r = inRight[i] * duck;
        block.left[at + i] += l * routing.pan.left;
        block.right[at + i] += r * routing.pan.right;
        // Taken after ducking but before panning, so the sends duck with the voice while its pan
        // does not change their level.
        const float mono = 0.5f * (l + r);
        block.delaySend[at + i] += mono * routing.delay;
        block.reverbSend[at + i] += mono * routing.reverb;
    }
}

} // namespace

// The buffers are longer than the song by the tail, so notes and effects can ring out before the
// fold.
Rendering renderSong(const Song& song) {
    const FlushDenormals flush;
    const int length = song.lengthFrames();
    const int total = length + static_cast<int>(TailSeconds * static_cast<float>(SampleRate));

    std::vector<NoteEvent> events = expandSong(song);
    // The loop below stops at the first event that is not yet due, so it needs order across all
    // tracks, while expandSong orders only within each. A stable sort keeps notes with equal
    // starts in a fixed order, and with it the order in which their floats are summed.
    std::stable_sort(events.begin(), events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
    Ducking ducking(events);
    PingPongDelay delay(song.stepToFrame(DelaySteps), DelayFeedback, DelayDamping);
    Reverb reverb(ReverbRoom, ReverbDamping, ReverbWet);
    DcBlocker dcLeft;
    DcBlocker dcRight;

    std::vector<float> left(static_cast<size_t>(total));
    std::vector<float> right(static_cast<size_t>(total));
    std::vector<Voice> voices; // sounding now, in order of their start
    size_t nextEvent = 0;
    Block block{};
    for (int blockStart = 0; blockStart < total; blockStart += BlockFrames) {
        const int frames = std::min(BlockFrames, total - blockStart);
        // Takes events that start before the block's end: at blockStart 256 with 256 frames,
        // starts up to 511.
        while (nextEvent < events.size() && events[nextEvent].start < blockStart + frames) {
            voices.emplace_back(events[nextEvent++]);
        }
        block.left.fill(0.0f);
        block.right.fill(0.0f);
        block.delaySend.fill(0.0f);
        block.reverbSend.fill(0.0f);
        ducking.fill(block.duck.data(), blockStart, frames);
        for (Voice& voice : voices) {
            // A voice that began in an earlier block gives a negative difference and continues at
            // 0. One starting at frame 300 in the block at 256 gets offset 44, leaving room for at
            // most 212 frames.
            const int offset = std::max(0, voice.event.start - blockStart);
            mixVoice(voice, block, offset, std::min(frames - offset, voice.remaining()));
        }
        // Finished voices go only after they are mixed, so their last frames are heard.
        std::erase_if(voices, [](const Voice& voice) { return voice.remaining() <= 0; });

        const size_t count = static_cast<size_t>(frames);
        // Both effects run on every block, even with no voice sounding, so that echoes and reverb
        // keep ringing through the tail.
        delay.process(block.delaySend.data(), block.left.data(), block.right.data(), count);
        reverb.process(block.reverbSend.data(), block.left.data(), block.right.data(), count);
        const size_t at = static_cast<size_t>(blockStart);
        for (size_t i = 0; i < count; ++i) {
            left[at + i] = dcLeft.process(block.left[i] * MasterGain);
            right[at + i] = dcRight.process(block.right[i] * MasterGain);
        }
    }

    // Fold the tail onto the start: what rings after the last bar sounds again over the first,
    // just as it does when the song is played twice in a row.
    const size_t songFrames = static_cast<size_t>(length);
    for (size_t i = 0; songFrames + i < left.size(); ++i) {
        left[i] += left[songFrames + i];
        right[i] += right[songFrames + i];
    }
    // The tail may be cut off only now that the fold has read it.
    left.resize(songFrames);
    right.resize(songFrames);

    // Limiting comes after the fold because the tail and the opening add up, and their sum can be
    // louder than either.
    const Limiter limiter(MasterCeiling, 0.003f, 0.15f);
    Rendering rendering{{}, limiter.process(left, right)};
    rendering.samples.resize(2 * songFrames);
    for (size_t i = 0; i < songFrames; ++i) {
        rendering.samples[2 * i] = toPcm(left[i]);
        rendering.samples[2 * i + 1] = toPcm(right[i]);
    }
    return rendering;
}

} // namespace synth
