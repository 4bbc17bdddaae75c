// The sound systems SDL_AUDIODRIVER can pick on this system, for the lines that name them.
#pragma once

// "pipewire, pulseaudio, alsa" on Linux; "wasapi, directsound, winmm" on Windows.
const char* soundSystems();
