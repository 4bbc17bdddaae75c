#!/usr/bin/env python3
"""Times whole-show renders and prints the render table of docs/benchmarks.md.

    bench/render_times.py BUILD_DIR [REPETITIONS] [CASE ...]

Runs BUILD_DIR/demo --render from BUILD_DIR (where music.wav is) for every case, each
REPETITIONS times (default 3), into a scratch directory that is removed afterwards, and prints
one Markdown table: per case the median wall-clock time, that time against the show's length,
the CPU time of the demo and its ffmpeg together, the size of the output and the load average
over the last minute before the first and after the last run. Cases (default: all): png, mp4,
webm, lossless, scale3. The machine's other work slows a render down: run it when the load
average is low, and repeat.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHOW_SECONDS = 101.0

CASES = {
    "png": ("PNG frames", ["--render", "frames"]),
    "mp4": (".mp4 (H.264, AAC)", ["--render", "show.mp4"]),
    "webm": (".webm (VP9, Opus)", ["--render", "show.webm"]),
    "lossless": ("--lossless .mkv (FFV1, PCM)", ["--render", "show.mkv", "--lossless"]),
    "scale3": ("--scale 3 .mp4 (1920x1440)", ["--render", "show.mp4", "--scale", "3"]),
}


def size_of(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, name)) for name in os.listdir(path))
    return os.path.getsize(path)


def run_once(build, arguments, scratch):
    """One render into `scratch`: wall seconds, CPU seconds (the demo and ffmpeg), bytes."""
    output = os.path.join(scratch, arguments[1])
    arguments = [arguments[0], output] + arguments[2:]
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    result = subprocess.run([os.path.join(build, "demo")] + arguments + ["--force"], cwd=build,
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit("render failed: " + " ".join(arguments) + "\n" + result.stderr)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    size = size_of(output)
    if os.path.isdir(output):
        shutil.rmtree(output)
    else:
        os.remove(output)
    return wall, cpu, size


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    chosen = sys.argv[3:] or list(CASES)
    for name in chosen:
        if name not in CASES:
            sys.exit("unknown case " + name + "; the cases are " + ", ".join(CASES))

    print("| Render, whole show at 60 fps | wall (median) | of the show | CPU | size "
          "| load before, after |")
    print("|---|---:|---:|---:|---:|---|")
    scratch = tempfile.mkdtemp(prefix="render-times-")
    try:
        for name in chosen:
            label, arguments = CASES[name]
            load_before = os.getloadavg()[0]
            runs = []
            for repetition in range(repetitions):
                runs.append(run_once(build, arguments, scratch))
                print("  %s, run %d: %.1f s" % (name, repetition + 1, runs[-1][0]),
                      file=sys.stderr)
            load_after = os.getloadavg()[0]
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            print("| %s | %.1f s | %.2f | %.1f s | %.1f MB | %.1f, %.1f |" %
                  (label, wall, wall / SHOW_SECONDS, cpu, runs[0][2] / 1e6, load_before,
                   load_after), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
