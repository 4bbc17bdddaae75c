// What the web page calls in the show's program besides main (packaging/web/page/):
//
//   bwz_escape()  the viewer ended the show outside the canvas (left full screen, or the page's
//                 own Escape): the frame loop sees an Escape key, as from the keyboard
//   bwz_look()    the test hook: the whole show on the offline render's fixed clock at 30 frames
//                 a second (frame k reads k * 1000 / 30 ms, rounded down), never shown, with each
//                 frame's hash handed to the page's Module.onLookFrame(frame, ms, hashHex): the
//                 64-bit FNV-1a of the 64-bit FNV-1a hashes of its rows of R, G, B bytes (each 8
//                 bytes little-endian, rows top to bottom), as in tests/look/. Returns the frames.
#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/Environment.h"
#include "render/OfflineRender.h"
#include "show/Demo.h"

namespace {

constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count, std::uint64_t hash) {
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * fnvPrime;
    }
    return hash;
}

// The screen's R, G, B bytes of each pixel, row by row: the surface is 24 or 32 bits with whole
// byte channels (sdl12-compat's 640x480x24 software screen is), in the wasm's little-endian order.
std::uint64_t screenHash(SDL_Surface* screen) {
    const SDL_PixelFormat* format = screen->format;
    const int step = format->BytesPerPixel;
    const int r = format->Rshift / 8;
    const int g = format->Gshift / 8;
    const int b = format->Bshift / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(3 * screen->w));
    std::uint64_t frame = fnvOffset;
    SDL_LockSurface(screen);
    for (int y = 0; y < screen->h; ++y) {
        const Uint8* pixels = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
        for (int x = 0; x < screen->w; ++x) {
            row[static_cast<std::size_t>(3 * x)] = pixels[x * step + r];
            row[static_cast<std::size_t>(3 * x + 1)] = pixels[x * step + g];
            row[static_cast<std::size_t>(3 * x + 2)] = pixels[x * step + b];
        }
        const std::uint64_t rowHash = fnv1a64(row.data(), row.size(), fnvOffset);
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<std::uint8_t>(rowHash >> (8 * i));
        }
        frame = fnv1a64(bytes, sizeof bytes, frame);
    }
    SDL_UnlockSurface(screen);
    return frame;
}

EM_JS(void, reportLookFrame, (unsigned frame, unsigned ms, unsigned high, unsigned low), {
    const hex = function(word) { return (word >>> 0).toString(16).padStart(8, "0"); };
    Module.onLookFrame(frame, ms, hex(high) + hex(low));
});

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void bwz_escape() {
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.type = SDL_KEYDOWN;
    escape.key.state = SDL_PRESSED;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&escape);
}

EMSCRIPTEN_KEEPALIVE unsigned bwz_look() {
    // No canvas: the screen's pixels only, as the offline render makes them. The sound device
    // is the page's (SDL's dummy one needs a thread), with no music.wav in the instance: silent.
    setEnvironment("SDL_VIDEODRIVER", "dummy", true);
    unsigned readings = 0; // the first reading is the start ticks, then one a frame
    unsigned frames = 0;
    DemoOptions options;
    options.videoFlags = SDL_SWSURFACE;
    options.flip = false;
    options.readTicks = [&readings] {
        const unsigned reading = readings++;
        return reading == 0 ? 0 : renderFrameTime(reading - 1, 30);
    };
    options.onFrame = [&frames](const FrameInfo& frame) {
        const std::uint64_t hash = screenHash(SDL_GetVideoSurface());
        reportLookFrame(frame.frame, frame.time, static_cast<unsigned>(hash >> 32),
                        static_cast<unsigned>(hash));
        ++frames;
    };
    runDemo(options);
    return frames;
}

} // extern "C"
