#include "platform/FramePace.h"

#include <emscripten.h>

// The program runs with ASYNCIFY: this call unwinds to the browser and resumes where it left
// off at the next requestAnimationFrame, which is the frame the browser paints the flip in.
// A tab in the background gets no animation frames: the loop waits there until it is shown.
// The page may count the frames shown (Module.onFrameShown: the first picture's time, the
// show's frames a second).
EM_JS(void, waitForAnimationFrame, (), {
    if (Module.onFrameShown) {
        Module.onFrameShown();
    }
    Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); });
});

void frameFlipped() {
    waitForAnimationFrame();
}
