#include "platform/ShutdownGuard.h"

// In a browser page nothing of start-up can hang: SDL's start-up, the video mode and the sound
// device are calls into the page (a canvas, an AudioContext) that return at once, and there is
// no display or sound server to stop answering. Nor is there a process to end: the page
// outlives the show, and closing the tab ends both. So the bounds have nothing to watch, and
// the browser has no SIGALRM to watch with.
ShutdownGuard::ShutdownGuard(unsigned boundMs_, unsigned stepBoundMs_)
    : boundMs(boundMs_), stepBoundMs(stepBoundMs_) {}

ShutdownGuard::~ShutdownGuard() = default;

void ShutdownGuard::beginStep(const char*, int) const {}

void ShutdownGuard::endStep() const {}

void ShutdownGuard::started() const {}

void ShutdownGuard::arm(int) const {}

// The page outlives the show: the program returns from runDemo as after the show's end, and
// the page has already cut the sound and shown the title.
void ShutdownGuard::leaveNow(int) const {}
