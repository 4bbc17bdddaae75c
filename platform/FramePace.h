// What the frame loop does between two frames, where the system needs it.
#pragma once

// After a frame has been flipped. On a desktop nothing: SDL_Flip has handed the frame to the
// display (and waited for its refresh where vsync was asked for). In a browser page the show
// runs on the page's own thread, which shows nothing and hears no key until the program gives
// it back: this waits for the page's next animation frame (its display's refresh), so the
// frame is painted and the page's events are delivered.
void frameFlipped();
