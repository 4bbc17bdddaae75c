/*
 * Encodes a surface into a PNG through libpng one row at a time, so a single row buffer of three
 * bytes per pixel serves the whole picture. Each row is converted to RGB just before it is
 * written, and failures from libpng or the file all end in the same clean-up.
 */
#include "render/Screenshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// One row of the surface as R, G, B bytes, through the surface's own masks.
void rowToRgb(const SDL_Surface* surface, int y, std::vector<png_byte>& rgb) {
    const SDL_PixelFormat* format = surface->format;
    const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    const int bytesPerPixel = format->BytesPerPixel;
    for (int x = 0; x < surface->w; ++x) {
        const Uint8* p = row + x * bytesPerPixel;
        Uint32 pixel = 0;
        // On a little-endian machine the 24-bit bytes 11 22 33 (hex) become 0x332211; with a red
        // mask of 0xFF0000, red is then 0x33.
        for (int b = 0; b < bytesPerPixel; ++b) {
            // Pixels are stored in the machine's byte order.
            if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
                pixel |= static_cast<Uint32>(p[b]) << (8 * b);
            } else {
                pixel = (pixel << 8) | p[b];
            }
        }
        Uint8 r = 0;
        Uint8 g = 0;
        Uint8 bl = 0;
        SDL_GetRGB(pixel, const_cast<SDL_PixelFormat*>(format), &r, &g, &bl);
        rgb[static_cast<std::size_t>(3 * x)] = r;
        rgb[static_cast<std::size_t>(3 * x + 1)] = g;
        rgb[static_cast<std::size_t>(3 * x + 2)] = bl;
    }
}

} // namespace

bool saveSurfacePng(SDL_Surface* surface, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> rgb(static_cast<std::size_t>(3 * surface->w));
    bool ok = info != nullptr;
    // libpng reports an error by jumping back here with a non-zero value. The row buffer is built
    // before this point, so the jump skips no destructor.
    if (ok && setjmp(png_jmpbuf(png)) != 0) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(surface->w),
                     static_cast<png_uint_32>(surface->h), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
        for (int y = 0; y < surface->h; ++y) {
            rowToRgb(surface, y, rgb);
            png_write_row(png, rgb.data());
        }
        if (locked) {
            SDL_UnlockSurface(surface);
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that it runs even after a failure; it also flushes, so a full disk
    // may show only here.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        std::remove(path);
    }
    return ok;
}
