// Full screen on an X server that no window manager runs on (started with xinit, as party and
// kiosk machines are). SDL 2 asks the window manager for full screen (_NET_WM_STATE_FULLSCREEN)
// and draws for the whole screen at once; with nobody there to answer, the window stays
// 640x480 in the middle of the screen and shows only the top-left corner of that picture. There
// the program sizes the window to the screen itself, which the X server grants at once.
#pragma once

// After a full-screen SDL_SetVideoMode: where SDL runs on its X11 driver and no window manager
// names itself on the root window (_NET_SUPPORTING_WM_CHECK, which every window manager that
// takes full-screen requests sets), moves the window to the screen's top-left corner, sizes
// it `width` x `height` pixels (the display's size as SDL found it before the mode was set)
// and raises it. Returns true when it did; anywhere else it does nothing and returns false.
bool fillScreenWithoutWindowManager(int width, int height);
