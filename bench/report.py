#!/usr/bin/env python3
"""Runs demo_bench and prints the table of docs/benchmarks.md.

    bench/report.py BUILD_DIR [REPETITIONS]

Runs BUILD_DIR/bench/demo_bench from BUILD_DIR (where music.wav is), headless unless
SDL_VIDEODRIVER says otherwise, each case REPETITIONS times (default 5), and prints one
Markdown table: per scene the median frames per second of the scene and of its floor (the
same frames' SDL calls alone), their ratio, the longest frame seen in any repetition and the
frame rate with SDL_Flip; then start-up and the soundtrack render.
"""
import json
import os
import statistics
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    repetitions = sys.argv[2] if len(sys.argv) > 2 else "5"
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "dummy")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    out = subprocess.run(
        [os.path.join(build, "bench", "demo_bench"), "--benchmark_format=json",
         "--benchmark_repetitions=" + repetitions],
        cwd=build, env=env, check=True, capture_output=True, text=True).stdout
    runs = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        case = "/".join(entry["run_name"].split("/")[:2])
        runs.setdefault(case, []).append(entry)

    def median(case, key):
        return statistics.median(e[key] for e in runs[case])

    print("| Scene | fps | floor fps | ratio | longest frame (ms) | fps with flip |")
    print("|---|---:|---:|---:|---:|---:|")
    for scene in ["burst", "credits", "dissolve", "circles", "starfield", "landscape"]:
        fps = median("Scene/" + scene, "fps")
        floor = median("Floor/" + scene, "fps")
        longest = max(e["max_ms"] for e in runs["Scene/" + scene])
        shown = median("Shown/" + scene, "fps")
        print(f"| {scene} | {fps:.0f} | {floor:.0f} | {floor / fps:.3f} | {longest:.2f} |"
              f" {shown:.0f} |")
    print()
    print("| Start-up and sound | wall clock, median | CPU, median |")
    print("|---|---:|---:|")
    for case, what in [("Startup/Context", "building the context (12 images, audio, music)"),
                       ("Startup/FirstFrame", "SDL_Init to the first frame drawn")]:
        print(f"| {what} | {median(case, 'real_time'):.1f} ms | {median(case, 'cpu_ms'):.1f} ms |")
    if "Soundtrack/Render" in runs:
        speed = median("Soundtrack/Render", "x_real_time")
        print(f"| soundtrack render (101 s of music) | | {median('Soundtrack/Render', 'real_time'):.0f}"
              f" ms ({speed:.0f}x real time) |")


if __name__ == "__main__":
    main()
