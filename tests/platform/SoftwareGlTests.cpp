// Software GL where there is no GPU: only a render node counts as one, and a value the user
// set for LIBGL_ALWAYS_SOFTWARE stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SoftwareGl.h"

TEST(SoftwareGl, OnlyARenderNodeIsAGpu) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "software-gl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dri = pattern;
    EXPECT_FALSE(hasGpuRenderNode((dri / "missing").string())) << "no /dev/dri at all";
    EXPECT_FALSE(hasGpuRenderNode(dri.string())) << "an empty /dev/dri";
    // A display-only device (simpledrm, a bare framebuffer) has a card node and no render node.
    std::ofstream(dri / "card0").put('\0');
    std::filesystem::create_directory(dri / "by-path");
    EXPECT_FALSE(hasGpuRenderNode(dri.string())) << "a card node alone";
    std::ofstream(dri / "renderD128").put('\0');
    EXPECT_TRUE(hasGpuRenderNode(dri.string()));
    std::filesystem::remove_all(dri);
}

// On this machine: set to 1 where it has no render node, never where it has one, and a value
// of the user's is kept either way.
TEST(SoftwareGl, SetOnlyWithoutAGpuAndNeverOverTheUsers) {
    const char* saved = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const std::string previous = saved != nullptr ? saved : "";
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    preferSoftwareGlWithoutGpu();
    const char* set = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (hasGpuRenderNode()) {
        EXPECT_EQ(set, nullptr);
    } else {
        ASSERT_NE(set, nullptr);
        EXPECT_STREQ(set, "1");
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
    preferSoftwareGlWithoutGpu();
    EXPECT_STREQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "0");
    if (saved != nullptr) {
        setenv("LIBGL_ALWAYS_SOFTWARE", previous.c_str(), 1);
    } else {
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
}
