/*
 * Lists a device folder for render nodes and, when it finds none, sets an environment variable
 * that Mesa reads as it loads.
 */
#include "platform/SoftwareGl.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>

bool hasGpuRenderNode(const std::string& devDri) {
    DIR* directory = opendir(devDri.c_str());
    // A folder that cannot be opened counts as holding no render node.
    if (directory == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(directory)) {
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}

void preferSoftwareGlWithoutGpu() {
    if (!hasGpuRenderNode()) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0); // 0: a value the user set stays
    }
}
