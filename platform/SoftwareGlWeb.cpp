#include "platform/SoftwareGl.h"

// The browser picks its own renderer, and the show draws to a 2D canvas: nothing to ask for.
void preferSoftwareGlWithoutGpu() {}
