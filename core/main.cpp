// demo: a self-running audiovisual show in six scenes, about 101 seconds long.
// Plays "music.wav" from the working directory if it is there; Escape ends it early.
#include "core/Demo.h"

int main(int, char**) {
    return runDemo(DemoOptions{});
}
