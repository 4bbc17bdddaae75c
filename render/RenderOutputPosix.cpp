/*
 * Creates a directory under a free name, owner-only from mkdtemp, and widens its mode on request.
 */
#include "render/RenderOutput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::filesystem::path makeUniqueDirectory(const std::string& pattern, std::string& error) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = std::strerror(errno);
        return {};
    }
    return name.data();
}

void giveUsualPermissions(const std::filesystem::path& directory) {
    // Reading the mask means setting it, hence the second call; 022 gives mode 0755.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(directory.c_str(), 0777 & ~mask);
}
