/*
 * Turns the embedded PNG bytes into display-format surfaces that the set owns until its
 * destructor. The constructor looks up each image by slot name and decodes it into a new surface.
 * A missing name or a failed decode ends the program, so a constructed set holds no null pointer.
 */
#include "base/ImageSet.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "base/ProgramName.h"

SDL_Surface* decodeImage(const EmbeddedImage& image) {
    // The stream is closed by the decoder (the 1), whatever happens.
    SDL_RWops* stream = SDL_RWFromConstMem(image.bytes, static_cast<int>(image.size));
    SDL_Surface* decoded = stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr;
    SDL_Surface* converted = decoded != nullptr ? SDL_DisplayFormatAlpha(decoded) : nullptr;
    // A null from any of the three steps carries through to here, so one test covers the stream,
    // the decoding and the conversion.
    if (converted == nullptr) {
        std::fprintf(stderr, "%s: cannot decode the embedded image '%s': %s\n", programName(),
                     image.name, SDL_GetError());
        std::exit(1);
    }
    // The conversion made a separate copy, so the decoded original is released here.
    SDL_FreeSurface(decoded);
    return converted;
}

static SDL_Surface* decodeNamed(const char* name) {
    const EmbeddedImage* image = findEmbeddedImage(name);
    if (image == nullptr) {
        std::fprintf(stderr, "%s: the image '%s' is not in the program\n", programName(), name);
        std::exit(1);
    }
    return decodeImage(*image);
}

// Member initialisers run in record order; the bodies below keep the decode order instead.
ImageSet::ImageSet() {
    spark = decodeNamed("spark");
    dot = decodeNamed("dot");
    purpleBackground = decodeNamed("purple_background");
    brownBackground = decodeNamed("brown_background");
    yellowFont = decodeNamed("yellow_font");
    blueFont = decodeNamed("blue_font");
    bigLogo = decodeNamed("big_logo");
    smallLogo = decodeNamed("small_logo");
    sky = decodeNamed("sky");
    hills = decodeNamed("hills");
    trees = decodeNamed("trees");
    grass = decodeNamed("grass");
}

ImageSet::~ImageSet() {
    // Each pointer came from its own decode, so no surface is freed twice.
    for (SDL_Surface* surface : {spark, dot, yellowFont, blueFont, bigLogo, smallLogo,
                                 purpleBackground, brownBackground, sky, hills, trees, grass}) {
        SDL_FreeSurface(surface);
    }
}
