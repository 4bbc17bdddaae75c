#include "base/SoundClock.h"

SoundClock::SoundClock(Uint64 bufferFrames_, Uint64 rate_, Uint64 openedUs_)
    : bufferFrames(bufferFrames_), rate(rate_), openedUs(openedUs_), mixed(0), firstMixUs(0),
      anchorIndex(0), anchorUs(0), referenceLeadUs(0), measuringLead(false), refilling(false),
      leadFrom(0), leadSumUs(0), stalledUs(0) {}

void SoundClock::bufferMixed(Uint64 nowUs) {
    const unsigned index = mixed++;
    if (index == 0) {
        firstMixUs = nowUs;
        return;
    }
    if (index == 1) {
        // A fresh stream asks for its second buffer within a buffer length of the opening; one
        // that began with the device's own silent buffer asks later.
        const bool silenceFirst = nowUs > openedUs + lengthUs(1);
        anchorIndex = 0;
        anchorUs = silenceFirst ? openedUs + lengthUs(1) : firstMixUs;
        measuringLead = true;
        leadFrom = 1;
        leadSumUs = 0;
    }
    const Uint64 due = soundsAtUs(index);
    if (nowUs > due) {
        // Ran dry: at least this long. The mix after this one comes at once (the device asks
        // for all it lacks), so the refill is measured from the one after that.
        stalledUs += nowUs - due;
        anchorIndex = index;
        anchorUs = nowUs;
        measuringLead = true;
        refilling = true;
        leadFrom = index + 2;
        leadSumUs = 0;
        return;
    }
    if (!measuringLead || index < leadFrom) {
        return;
    }
    leadSumUs += due - nowUs;
    if (index + 1 - leadFrom < leadMixes) {
        return;
    }
    const Uint64 meanLeadUs = leadSumUs / leadMixes;
    if (referenceLeadUs == 0) {
        referenceLeadUs = meanLeadUs;
    } else if (refilling && meanLeadUs + leadToleranceUs < referenceLeadUs) {
        const Uint64 missedUs = referenceLeadUs - meanLeadUs;
        stalledUs += missedUs;
        anchorIndex = index;
        anchorUs = due + missedUs;
    }
    measuringLead = false;
    refilling = false;
}

Uint64 SoundClock::soundsAtUs(unsigned index) const {
    // Counted from the anchor every time, so that a long loop gathers no rounding.
    return index >= anchorIndex ? anchorUs + lengthUs(index - anchorIndex)
                                : anchorUs - lengthUs(anchorIndex - index);
}
