// The orbiting circles scene: the background, and the circles that join at the centre.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "base/DemoContext.h"
#include "scenes/CirclesScene.h"
#include "tests/support/TestSupport.h"

namespace {

const Uint32 discGreen = 0x146414; // (20, 100, 20)

} // namespace

using CirclesSceneTest = HeadlessTest;

TEST_F(CirclesSceneTest, FirstFrameIsTheBackgroundWithOneDiscOfRadius25AtTheCentre) {
    CirclesScene scene(context, 20.4f);
    context->elapsedSeconds = 0.016f;
    EXPECT_FALSE(scene.update());
    SDL_Surface* background = context->images.brownBackground;
    for (int y = 0; y < 480; ++y) {
        const int d = std::abs(y - 240);
        const int halfWidth = d < 25 ? int(std::floor(std::sqrt(625.0 - d * d))) : -1;
        for (int x = 0; x < 640; ++x) {
            const bool inDisc = std::abs(x - 320) <= halfWidth;
            ASSERT_EQ(rgbAt(screen, x, y), inDisc ? discGreen : rgbAt(background, x, y))
                << x << "," << y;
        }
    }
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(scene.circles[i].radius, 0) << "circle " << i + 1 << " not yet updated";
    }
}

TEST_F(CirclesSceneTest, ACircleJoinsOnlyOnceRemainingIsStrictlyBelowItsThreshold) {
    const float duration = 20.4f;
    const float thresholds[] = {duration * 0.8333334f, duration * 0.6666667f, duration * 0.5f};
    EXPECT_NEAR(thresholds[0], 17.0f, 1e-5f);
    EXPECT_NEAR(thresholds[1], 13.6f, 1e-5f);
    EXPECT_NEAR(thresholds[2], 10.2f, 1e-5f);
    context->elapsedSeconds = 0.016f;
    for (int k = 0; k < 3; ++k) {
        for (const bool below : {false, true}) {
            SCOPED_TRACE(testing::Message() << "circle " << k + 2 << (below ? " below" : " at"));
            CirclesScene scene(context, duration);
            scene.remaining = below ? std::nextafter(thresholds[k], 0.0f) : thresholds[k];
            scene.update();
            // Updated circles have taken their middle radius; the others still stand at 0.
            for (int i = 1; i < 4; ++i) {
                const bool joined = i < k + 1 || (i == k + 1 && below);
                EXPECT_EQ(scene.circles[std::size_t(i)].radius != 0, joined) << "circle " << i + 1;
            }
        }
    }
}

// The second frame is also the scene's last, and it is drawn in full: the count-down comes after
// the circles.
TEST_F(CirclesSceneTest, ALongFrameLetsSeveralCirclesJoinTogetherAtTheCentre) {
    CirclesScene scene(context, 20.4f);
    context->elapsedSeconds = 15.0f;
    scene.update(); // before the count-down: circle 1 only
    EXPECT_EQ(scene.circles[3].radius, 0);
    context->elapsedSeconds = 6.0f;
    EXPECT_TRUE(scene.update());
    const int middle[] = {50, 30, 52};
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(scene.circles[i].x, 320) << i;
        EXPECT_EQ(scene.circles[i].y, 240) << i;
        EXPECT_EQ(scene.circles[i].radius, middle[i - 1]) << i;
    }
}
