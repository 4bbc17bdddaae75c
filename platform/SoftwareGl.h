// On a machine without a GPU, Mesa's EGL and Vulkan loaders look for one before they settle on
// their software renderer, and say so on standard error: five lines under SDL 3's Wayland
// driver, where SDL's renderer presents the picture through EGL. Where no render node exists
// the program asks Mesa for its software renderer straight away, which is where it would end
// up; a machine with a GPU is left as it is.
#pragma once

#include <string>

// True when `devDri` (normally /dev/dri) holds a render node ("renderD128", ...). Linux only.
bool hasGpuRenderNode(const std::string& devDri = "/dev/dri");

// Sets LIBGL_ALWAYS_SOFTWARE=1 for this process when there is no render node and the user has
// not set it. Before SDL_Init, which loads the GL libraries. On Windows it does nothing.
void preferSoftwareGlWithoutGpu();
