#include "base/SoundClock.h"

#include <algorithm>
#include <utility>

SoundClock::SoundClock(Uint64 rate_, Uint64 openedUs_)
    : rate(rate_), openedUs(openedUs_), mixes(0), frames(0), firstMixUs(0), firstFrames(0),
      lastMixUs(0), anchorFrame(0), anchorUs(0), shiftUs(0), stalledUs(0), windowFrom(0), windowMixes(0),
      windowFrames(0), windowLeadMaxUs(0), referenced(false), referenceLeadUs(0),
      steadyReferenced(false), steadyReferenceLeadUs(0), refilling(false), afterFreeze(false),
      paced(false), earlyLeadKnown(false), earlyLeadMaxUs(0), secondLeadUs(0), startLeadUs(-1) {}

void SoundClock::mixed(Uint64 nowUs, Uint64 mixFrames) {
    const Uint64 index = mixes++;
    const Uint64 from = frames;
    const Uint64 previousMixUs = lastMixUs;
    frames += mixFrames;
    lastMixUs = nowUs;
    const auto now = static_cast<Sint64>(nowUs);
    if (index == 0) {
        firstMixUs = nowUs;
        firstFrames = mixFrames;
        if (nowUs < openedUs) {
            openedUs = nowUs; // mixed before the opening was stamped: it opened no later
        }
        return;
    }
    if (index == 1) {
        const auto opened = static_cast<Sint64>(openedUs);
        const Sint64 first = lengthUs(static_cast<Sint64>(firstFrames));
        if (now <= opened + first + first * static_cast<Sint64>(freshStreamLatePercent) / 100) {
            anchorFrame = 0; // a fresh stream: frame 0 sounded as it was mixed
            anchorUs = static_cast<Sint64>(firstMixUs);
        } else if (now <= opened + 2 * first) {
            anchorFrame = 0; // behind the device's own silence, from the opening
            anchorUs = opened + first;
        } else {
            // A slow start: this mix is asked for as far ahead as a fresh stream asks. The
            // device before on the same server shows how far (a restarted PulseAudio: 0.24 s,
            // where a fixed share of a mix took 0.22 s and put the sound 20 ms behind).
            anchorFrame = from;
            anchorUs = now + (startLeadUs >= 0 ? startLeadUs : freshLeadUs(first));
        }
        if (startLeadUs >= 0 && soundsAtUs(from) - now < startLeadUs - lateStartUs) {
            // A device opened again whose second mix comes far less ahead than the one before
            // asked: its stream started late (PulseAudio and PipeWire after a stop: 0.2 s, the
            // second mix then 0-22 ms ahead of a fresh stream's timeline). It asks as a fresh
            // stream does, and no further ahead than the device before; a frame placed later
            // never sounds before it is mixed.
            anchorFrame = from;
            anchorUs = now + std::min(startLeadUs, freshLeadUs(first));
        }
        secondLeadUs = soundsAtUs(from) - now;
        // The reference is measured once the stream has settled: a new stream's first
        // requests come at other leads than its later ones.
        startWindow(from + windowUs * rate / 1000000, false);
    }
    Sint64 due = soundsAtUs(from);
    if (now > due) {
        // Ran dry: at least this long. The device then asks for all it lacks at once, so the
        // refill is measured from the mixes after that: once it holds its lead again.
        const Sint64 missed = now - due;
        stalledUs += static_cast<Uint64>(missed);
        moveTimeline(missed);
        const bool frozen = nowUs > previousMixUs + frozenGapUs;
        if (frozen || !(refilling && afterFreeze)) {
            const Sint64 lead =
                referenced ? referenceLeadUs : lengthUs(static_cast<Sint64>(mixFrames));
            const auto leadFrames =
                static_cast<Uint64>(std::max<Sint64>(lead, 0)) * rate / 1000000;
            startWindow(frames + leadFrames, true, frozen);
            return;
        }
        // In the refill after a freeze the timeline stands where the first late mix was made,
        // and a server that kept what it held (PipeWire's) plays each mix its old lead later:
        // the mixes after it come just as due, a few ms either side. One a little late is
        // placed where it was made, and the window goes on, to be held to the lead before.
        due = now;
    }
    if (!referenced && stalledUs == 0) {
        earlyLeadMaxUs = earlyLeadKnown ? std::max(earlyLeadMaxUs, due - now) : due - now;
        earlyLeadKnown = true;
    }
    if (afterFreeze && !paced) {
        // Mixes asked for at once as the server catches up; its pace is back once one comes
        // at least half its length after the one before.
        const auto halfUs = static_cast<Uint64>(lengthUs(static_cast<Sint64>(mixFrames))) / 2;
        if (nowUs < previousMixUs + halfUs) {
            windowFrom = std::max(windowFrom, frames);
            return;
        }
        paced = true;
        windowFrom = std::min(windowFrom, from);
    }
    if (from < windowFrom) {
        return;
    }
    windowLeadMaxUs = windowMixes == 0 ? due - now : std::max(windowLeadMaxUs, due - now);
    ++windowMixes;
    windowFrames += mixFrames;
    // After a freeze the timeline may be off by as much as the server caught up on, and the
    // picture with it: the shorter window of a freeze puts it back within 1.5 s of the return.
    const Uint64 wanted = afterFreeze ? freezeWindowUs
                          : referenced && !refilling ? steadyWindowUs
                                                     : windowUs;
    if (windowMixes < (afterFreeze ? freezeLeadMixes : leadMixes) ||
        lengthUs(static_cast<Sint64>(windowFrames)) < static_cast<Sint64>(wanted)) {
        return;
    }
    if (refilling && afterFreeze && (referenced || earlyLeadKnown)) {
        // Positive: the mixes come later than before the freeze; negative: earlier, as the
        // server played some of them at once while it caught up.
        const Sint64 lateUs = (referenced ? referenceLeadUs : earlyLeadMaxUs) - windowLeadMaxUs;
        if (lateUs > refillToleranceUs || lateUs < -refillToleranceUs) {
            const Sint64 stalled = static_cast<Sint64>(stalledUs) + lateUs;
            stalledUs = static_cast<Uint64>(std::max<Sint64>(stalled, 0));
            moveTimeline(lateUs);
            windowLeadMaxUs += lateUs; // as measured on the timeline moved
        }
        if (!referenced) {
            referenced = true;
            referenceLeadUs = windowLeadMaxUs;
        }
    } else if (!referenced) {
        referenced = true;
        referenceLeadUs = windowLeadMaxUs;
    } else if (refilling) {
        // Positive: the mixes come later than at first, so the sound does too.
        const Sint64 lateUs = referenceLeadUs - windowLeadMaxUs;
        if (lateUs > refillToleranceUs) {
            stalledUs += static_cast<Uint64>(lateUs); // silence the late mix did not show
            moveTimeline(lateUs);
        }
    } else if (!steadyReferenced) {
        steadyReferenced = true;
        steadyReferenceLeadUs = windowLeadMaxUs;
    } else {
        const Sint64 lateUs = steadyReferenceLeadUs - windowLeadMaxUs;
        if (lateUs > driftToleranceUs || lateUs < -driftToleranceUs) {
            // The device's rate is off its nominal one; by no more than a sound card's clock
            // can be.
            const Sint64 mostUs = lengthUs(static_cast<Sint64>(windowFrames)) *
                                  static_cast<Sint64>(driftMostPpm) / 1000000;
            moveTimeline(std::clamp(lateUs, -mostUs, mostUs));
        }
    }
    startWindow(frames, false);
}

void SoundClock::startWindow(Uint64 fromFrame, bool afterRefill, bool freeze) {
    windowFrom = fromFrame;
    windowMixes = 0;
    windowFrames = 0;
    windowLeadMaxUs = 0;
    refilling = afterRefill;
    afterFreeze = freeze;
    paced = false;
}

void SoundClock::moveTimeline(Sint64 byUs) {
    anchorUs += byUs;
    shiftUs += byUs;
}

Sint64 SoundClock::soundsAtUs(Uint64 frame) const {
    // Counted from the anchor every time, so that a long run gathers no rounding.
    return anchorUs + (frame >= anchorFrame ? lengthUs(static_cast<Sint64>(frame - anchorFrame))
                                            : -lengthUs(static_cast<Sint64>(anchorFrame - frame)));
}

Sint64 SoundClockSnapshot::showUsOfFrame(Uint64 frame) const {
    const auto length = [this](Uint64 count) {
        return static_cast<Sint64>(count * 1000000 / rate);
    };
    const Sint64 at = frame >= anchorFrame ? anchorUs + length(frame - anchorFrame)
                                           : anchorUs - length(anchorFrame - frame);
    return at - shiftUs;
}

Uint64 SoundClockSnapshot::frameAtShowUs(Sint64 showUs) const {
    const Sint64 fromAnchorUs = showUs - (anchorUs - shiftUs);
    Uint64 frame = 0;
    if (fromAnchorUs >= 0) {
        frame = anchorFrame + static_cast<Uint64>(fromAnchorUs) * rate / 1000000;
    } else {
        const Uint64 back = static_cast<Uint64>(-fromAnchorUs) * rate / 1000000;
        frame = back < anchorFrame ? anchorFrame - back : 0;
    }
    // The estimate is a frame off where showUsOfFrame's rounding down meets this one's.
    while (showUsOfFrame(frame + 1) <= showUs) {
        ++frame;
    }
    while (frame > 0 && showUsOfFrame(frame) > showUs) {
        --frame;
    }
    return frame;
}

Sint64 SoundClockSnapshot::showUsAt(Uint64 nowUs) const {
    const auto now = static_cast<Sint64>(nowUs);
    return placed ? std::min(now - shiftUs, endShowUs()) : now;
}

SoundClockSnapshot snapshotOf(const SoundClock& clock) {
    SoundClockSnapshot s;
    s.placed = clock.placed();
    s.frames = clock.frames;
    s.lastMixUs = clock.lastMixUs;
    s.anchorFrame = clock.anchorFrame;
    s.anchorUs = clock.anchorUs;
    s.shiftUs = clock.shiftUs;
    s.rate = clock.rate;
    return s;
}

void SoundClockBoard::publish(const SoundClockSnapshot& s) {
    const Uint64 at = sequence.load(std::memory_order_relaxed);
    sequence.store(at + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    generation.store(s.generation, std::memory_order_relaxed);
    placed.store(s.placed, std::memory_order_relaxed);
    frames.store(s.frames, std::memory_order_relaxed);
    lastMixUs.store(s.lastMixUs, std::memory_order_relaxed);
    anchorFrame.store(s.anchorFrame, std::memory_order_relaxed);
    anchorUs.store(s.anchorUs, std::memory_order_relaxed);
    shiftUs.store(s.shiftUs, std::memory_order_relaxed);
    rate.store(s.rate, std::memory_order_relaxed);
    sequence.store(at + 2, std::memory_order_release);
}

bool SoundClockBoard::read(SoundClockSnapshot& out) const {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const Uint64 before = sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            continue; // a write in progress
        }
        SoundClockSnapshot s;
        s.generation = generation.load(std::memory_order_relaxed);
        s.placed = placed.load(std::memory_order_relaxed);
        s.frames = frames.load(std::memory_order_relaxed);
        s.lastMixUs = lastMixUs.load(std::memory_order_relaxed);
        s.anchorFrame = anchorFrame.load(std::memory_order_relaxed);
        s.anchorUs = anchorUs.load(std::memory_order_relaxed);
        s.shiftUs = shiftUs.load(std::memory_order_relaxed);
        s.rate = rate.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) {
            out = s;
            return true;
        }
    }
    return false;
}

namespace {
constexpr Uint64 unread = ~Uint64{0};
}

WideTicks::WideTicks(std::function<Uint32()> source_) : source(std::move(source_)), lastMs(unread) {}

Uint64 WideTicks::nowUs() {
    const Uint32 reading = source();
    Uint64 last = lastMs.load(std::memory_order_relaxed);
    for (;;) {
        Uint64 next = reading;
        if (last != unread) {
            // The step since the latest reading of any thread; one a little behind it (another
            // thread read later and got in first) is no step.
            const auto step = static_cast<Sint32>(reading - static_cast<Uint32>(last));
            if (step <= 0) {
                return last * 1000;
            }
            next = last + static_cast<Uint32>(step);
        }
        if (lastMs.compare_exchange_weak(last, next, std::memory_order_relaxed)) {
            return next * 1000;
        }
    }
}
