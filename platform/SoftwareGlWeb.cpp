#include "platform/SoftwareGl.h"

#include <cstdlib>

// SDL would present each flip through WebGL, which a browser without a GPU (or with it
// blocked) emulates slowly and warns about. SDL's software renderer puts the 640x480 frame
// into the 2D canvas as it is, and the page scales the canvas to fit.
void preferSoftwareGlWithoutGpu() {
    setenv("SDL_RENDER_DRIVER", "software", 0);
}
