// Whether the sound device has been lost beneath SDL 1.2. sdl12-compat plays on SDL 2 (or on
// sdl2-compat over SDL 3). When the device goes (its sound server killed or restarting, a USB
// card pulled), SDL 2 marks it stopped and goes on calling the mixer at the nominal pace, into
// nowhere; sdl12-compat shows none of it: its own status stays "playing", and SDL 2's
// device-removed event has no SDL 1.2 form, so it is dropped. The layer beneath is asked
// directly: SDL 2's status of its device 1, the one SDL_OpenAudio opens.
#pragma once

// True when SDL 2 is loaded beneath and says its device 1 is stopped: lost, or not open. False
// where there is no SDL 2 to ask (a plain SDL 1.2): then only the silence tells. May take
// SDL's audio locks on some layers: not for the frame loop.
bool soundDeviceStopped();

// Whether a lost device is opened again here, by a keeper thread of the music's own: true on
// the desktops, false in a browser page (one thread, and a device that is never lost).
bool soundDeviceReopens();
