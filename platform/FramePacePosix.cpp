#include "platform/FramePace.h"

// SDL_Flip has shown the frame.
void frameFlipped() {}
