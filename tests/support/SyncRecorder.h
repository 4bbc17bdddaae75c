// The sync tests' own recorder: the screen and a sound server's monitor, each on a thread of
// the test, both stamped with the steady clock (CLOCK_MONOTONIC, the clock PulseAudio and
// PipeWire time their streams with). No stamp comes from another program: a recorder that
// stamps its packets itself (ffmpeg's pulse input) stamps them as its version does, and
// ffmpeg 7.1's wander by tens of ms.
//
// - ScreenRecorder grabs the whole screen (XGetImage of the root window) 60 times a second
//   and keeps each grab's mean colour and a checksum of its pixels (a mean cannot tell a
//   still picture from a moving one mid-scene), stamped at the middle of the request.
// - MonitorRecorder reads a source (a null sink's monitor) in 50 ms fragments. At every read
//   it asks the stream's latency, which for a monitor is mostly negative: the sink hands its
//   monitor what it is about to play. `now - latency` is when the first frame of the read
//   plays; each read so gives the moment recording frame 0 played. The fragment size also
//   sets the sink's own latency (the monitor's stream asks for it): 50 ms, as ffmpeg's pulse
//   input asks, which the earlier measurements were made with.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace sync_recorder {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point origin, Clock::time_point at) {
    return std::chrono::duration<double>(at - origin).count();
}

struct Grab {
    double seconds;          // s since the recorder's origin
    double red, green, blue; // mean of the screen, 0-255
    std::uint64_t checksum;  // of the pixels sampled: equal in two grabs of a still picture
};

// Grabs `display`'s screen from the constructor on until stop(); `problem` says why nothing
// was grabbed.
struct ScreenRecorder {
    std::vector<Grab> grabs;
    std::string problem;
    double longestRequestMs = 0.0; // the grab's own error is half of it

    ScreenRecorder(const std::string& display, Clock::time_point origin)
        : thread([this, display, origin] { run(display, origin); }) {}
    ~ScreenRecorder() { stop(); }
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    void stop() {
        running = false;
        if (thread.joinable()) {
            thread.join();
        }
    }

  private:
    std::atomic<bool> running{true};
    std::thread thread;

    void run(const std::string& name, Clock::time_point origin) {
        Display* display = XOpenDisplay(name.c_str());
        if (display == nullptr) {
            problem = "the screen recorder has no connection to " + name;
            return;
        }
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        const auto period = std::chrono::microseconds(16667);
        Clock::time_point next = Clock::now();
        while (running) {
            const Clock::time_point asked = Clock::now();
            XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
            const Clock::time_point answered = Clock::now();
            if (image == nullptr) {
                problem = "XGetImage of the screen failed";
                break;
            }
            grabs.push_back(meanOf(*image, secondsSince(origin, asked + (answered - asked) / 2)));
            XDestroyImage(image);
            longestRequestMs =
                std::max(longestRequestMs,
                         std::chrono::duration<double, std::milli>(answered - asked).count());
            next += period;
            if (next < Clock::now()) {
                next = Clock::now(); // a late grab: go on from now, not in a burst
            }
            std::this_thread::sleep_until(next);
        }
        XCloseDisplay(display);
    }

    // Every other pixel of every other row is plenty for a mean colour.
    static Grab meanOf(XImage& image, double seconds) {
        const auto shift = [](unsigned long mask) {
            int bits = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++bits;
            }
            return bits;
        };
        const int redShift = shift(image.red_mask);
        const int greenShift = shift(image.green_mask);
        const int blueShift = shift(image.blue_mask);
        double sum[3] = {0.0, 0.0, 0.0};
        long count = 0;
        std::uint64_t checksum = 14695981039346656037u; // FNV-1a
        for (int y = 0; y < image.height; y += 2) {
            for (int x = 0; x < image.width; x += 2) {
                const unsigned long pixel = XGetPixel(&image, x, y);
                checksum = (checksum ^ pixel) * 1099511628211u;
                sum[0] += static_cast<double>((pixel & image.red_mask) >> redShift);
                sum[1] += static_cast<double>((pixel & image.green_mask) >> greenShift);
                sum[2] += static_cast<double>((pixel & image.blue_mask) >> blueShift);
                ++count;
            }
        }
        const double n = count > 0 ? static_cast<double>(count) : 1.0;
        return Grab{seconds, sum[0] / n, sum[1] / n, sum[2] / n, checksum};
    }
};

// One read of the monitor: how many frames came before it, and when the first of them
// plays by the stream's latency at the read.
struct MonitorRead {
    long frame;          // recording frames before this read
    double playsSeconds; // s since the recorder's origin
};

// Records `source` of the server at `server` (as PULSE_SERVER takes it) as 16-bit stereo
// at `rate` (the demo's 44 100 Hz, or the sink's own where the server resamples the demo's
// sound) from the constructor on until stop().
struct MonitorRecorder {
    int rate;
    std::vector<std::int16_t> samples; // interleaved, left then right
    std::vector<MonitorRead> reads;
    std::string problem;
    bool ready = false; // recording; when not, `problem` says why

    // `fragmentMs`: how much the server sends at a time. PipeWire also runs its whole graph in
    // steps of about that length, so the sound of the step before a stream goes still reaches
    // the sink after it has gone.
    MonitorRecorder(const std::string& server, const std::string& source, Clock::time_point origin_,
                    int rate_ = 44100, int fragmentMs = 50)
        : rate(rate_), origin(origin_) {
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr) {
            problem = "no PulseAudio main loop";
            return;
        }
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "sync test recorder");
        pa_context_set_state_callback(context, &MonitorRecorder::wake, this);
        pa_threaded_mainloop_lock(loop);
        pa_threaded_mainloop_start(loop);
        if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            !waitFor([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                     [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); })) {
            problem = std::string("the recorder did not reach the sound server: ") +
                      pa_strerror(pa_context_errno(context));
            pa_threaded_mainloop_unlock(loop);
            return;
        }
        const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 2};
        stream = pa_stream_new(context, "monitor", &format, nullptr);
        pa_stream_set_state_callback(stream, &MonitorRecorder::wake, this);
        pa_stream_set_read_callback(stream, &MonitorRecorder::readable, this);
        // The server keeps up to 4 MB (24 s) that the test has not read yet.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(rate * fragmentMs / 1000 * 4);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(stream, source.c_str(), &attributes, flags) < 0 ||
            !waitFor([this] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                     [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); })) {
            problem = "the recorder could not record " + source + ": " +
                      pa_strerror(pa_context_errno(context));
            pa_threaded_mainloop_unlock(loop);
            return;
        }
        ready = true;
        pa_threaded_mainloop_unlock(loop);
    }
    ~MonitorRecorder() {
        stop();
        if (loop != nullptr) {
            pa_threaded_mainloop_free(loop);
        }
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Ends the recording; `samples` and `reads` are complete after it.
    void stop() {
        if (loop == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(loop);
        if (stream != nullptr) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
    }

    // Does data arrive? Waits up to `seconds` for the first read.
    bool recording(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            pa_threaded_mainloop_lock(loop);
            const bool any = !reads.empty();
            pa_threaded_mainloop_unlock(loop);
            if (any) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Is something playing? Waits up to `seconds` for a sample louder than -40 dBFS (the
    // program's music, not the silence of a stream that has just begun).
    bool hears(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        std::size_t from = 0;
        while (Clock::now() < deadline) {
            pa_threaded_mainloop_lock(loop);
            const bool loud =
                std::any_of(samples.begin() + static_cast<long>(from), samples.end(),
                            [](std::int16_t sample) { return std::abs(sample) > 328; });
            from = samples.size();
            pa_threaded_mainloop_unlock(loop);
            if (loud) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    Clock::time_point origin;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    static void wake(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop, 0);
    }
    static void wake(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop, 0);
    }

    // With the loop locked: waits for `done` until `failed` or 10 s.
    template <typename Done, typename Failed> bool waitFor(Done done, Failed failed) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (failed() || Clock::now() > deadline) {
                return false;
            }
            pa_threaded_mainloop_unlock(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pa_threaded_mainloop_lock(loop);
        }
        return true;
    }

    // On the loop's thread, whenever data is there.
    static void readable(pa_stream* stream, std::size_t, void* self) {
        auto& recorder = *static_cast<MonitorRecorder*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
               bytes > 0) {
            // The latency of the next frame to read: from when it plays (negative: it is
            // still to play) to now.
            pa_usec_t latency = 0;
            int negative = 0;
            const Clock::time_point now = Clock::now();
            const long frame = static_cast<long>(recorder.samples.size() / 2);
            if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
                const double latencySeconds =
                    static_cast<double>(latency) / 1e6 * (negative != 0 ? -1.0 : 1.0);
                recorder.reads.push_back(
                    MonitorRead{frame, secondsSince(recorder.origin, now) - latencySeconds});
            }
            const std::size_t count = bytes / sizeof(std::int16_t);
            if (data == nullptr) {
                recorder.samples.insert(recorder.samples.end(), count, 0); // a hole
            } else {
                const auto* first = static_cast<const std::int16_t*>(data);
                recorder.samples.insert(recorder.samples.end(), first, first + count);
            }
            pa_stream_drop(stream);
        }
    }
};

} // namespace sync_recorder
