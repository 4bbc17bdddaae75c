// A small SDL 1.2 program for Windows that needs what the show needs of the zip: sdl12-compat
// and SDL 2, SDL_image with PNG (and so libpng and zlib), SDL_mixer playing a WAV, and the C++
// runtime with threads. A zip of it, made by the same machinery as the show's
// (BWZ_WINDOWS_PROGRAM=tests/windows/probe scripts/release.sh windows-x86_64 DIR), passes the
// tests of tests/windows/ as the show's does. Like the show it takes --windowed and --mute,
// opens a 640x480 screen titled "Demo time! :3", plays music.wav from its own folder, ends with
// status 0 on Escape or a close request and with 248 (-8) and one line on standard error when
// no sound device opens.
//
// The picture: the screen in four quadrants, each the colour of one 2x2 block of a 4x4 PNG
// decoded by SDL_image (red, green / blue, white), so a screenshot shows that PNG decoding works.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

const unsigned char quadrantsPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09,
    0x29, 0x00, 0x00, 0x00, 0x18, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
    0x44, 0x0c, 0xff, 0x91, 0x10, 0x8c, 0x02, 0xd3, 0x10, 0x80, 0xc2, 0x01, 0x00, 0xee, 0x53, 0x17,
    0xe9, 0x04, 0x29, 0x5f, 0xc9, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
    0x82};

// The folder of the running program, with a trailing backslash.
std::string programFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

Uint32 pixelAt(SDL_Surface* image, int x, int y) {
    const Uint8* row = static_cast<const Uint8*>(image->pixels) + y * image->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, row + x * image->format->BytesPerPixel, image->format->BytesPerPixel);
    return pixel;
}

} // namespace

int main(int argc, char** argv) {
    bool windowed = false;
    bool mute = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--windowed") {
            windowed = true;
        } else if (option == "--mute") {
            mute = true;
        } else {
            std::fprintf(stderr, "probe: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // A second thread, as the show's clock has: the zip must carry what threads need.
    std::atomic<bool> threadRan{false};
    std::thread([&threadRan] { threadRan = true; }).join();

    if (SDL_Init(SDL_INIT_VIDEO | (mute ? 0 : SDL_INIT_AUDIO)) != 0) {
        std::fprintf(stderr, "probe: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen =
        SDL_SetVideoMode(640, 480, 24, SDL_SWSURFACE | (windowed ? 0 : SDL_FULLSCREEN));
    if (screen == nullptr) {
        std::fprintf(stderr, "probe: SDL_SetVideoMode: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("Demo time! :3", nullptr);
    SDL_Surface* png = IMG_Load_RW(SDL_RWFromConstMem(quadrantsPng, sizeof quadrantsPng), 1);
    if (png == nullptr) {
        std::fprintf(stderr, "probe: IMG_Load: %s\n", IMG_GetError());
        return 1;
    }
    Uint32 colours[4];
    for (int q = 0; q < 4; ++q) {
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(pixelAt(png, (q % 2) * 2, (q / 2) * 2), png->format, &r, &g, &b);
        colours[q] = SDL_MapRGB(screen->format, r, g, b);
    }
    SDL_FreeSurface(png);

    Mix_Music* music = nullptr;
    if (!mute) {
        if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 16384) == -1) {
            std::fprintf(stderr, "probe: no sound device (%s)\n", Mix_GetError());
            std::exit(-8);
        }
        const std::string path = programFolder() + "music.wav";
        music = Mix_LoadMUS(path.c_str());
        if (music == nullptr || Mix_PlayMusic(music, 0) == -1) {
            std::fprintf(stderr, "probe: %s: %s\n", path.c_str(), Mix_GetError());
            return 1;
        }
    }
    std::printf("probe: playing%s\n", threadRan ? "" : " (its thread did not run)");
    std::fflush(stdout);

    // Drawn every 10 ms, as a show draws its frames, until Escape or a close request; a minute
    // at most.
    int status = -1;
    for (Uint32 start = SDL_GetTicks(); status < 0 && SDL_GetTicks() - start < 60000;) {
        for (int q = 0; q < 4; ++q) {
            SDL_Rect quadrant{static_cast<Sint16>((q % 2) * 320),
                              static_cast<Sint16>((q / 2) * 240), 320, 240};
            SDL_FillRect(screen, &quadrant, colours[q]);
        }
        SDL_Flip(screen);
        SDL_Event event;
        while (status < 0 && SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                status = 0;
            }
        }
        SDL_Delay(10);
    }
    if (music != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        Mix_CloseAudio();
    }
    SDL_Quit();
    return status < 0 ? 3 : 0;
}
