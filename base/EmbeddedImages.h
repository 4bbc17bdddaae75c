// The twelve PNG files of assets/, compiled into the program as constant bytes.
// The build generates the definitions from assets/<name>.png (tools/embed_images.cpp);
// the files lie in the program in the order in which they are decoded at start.
#pragma once

#include <cstddef>

struct EmbeddedImage {
    const char* name;           // the file's slot name in snake case: "spark", "yellow_font", ...
    const unsigned char* bytes; // the whole PNG file
    std::size_t size;           // length of the PNG file in bytes
};

constexpr std::size_t embeddedImageCount = 12;

// In decode order: spark, dot, purple_background, brown_background, yellow_font,
// blue_font, big_logo, small_logo, sky, hills, trees, grass.
extern const EmbeddedImage embeddedImages[embeddedImageCount];

// The image with the given slot name, or null when there is none.
const EmbeddedImage* findEmbeddedImage(const char* name);
