// The render's terminal: whether its progress line goes to one, and the stops typed at it
// (Ctrl-C) or sent to the process (SIGTERM on Linux), which wait for the frame hook, so that
// the render stops between frames and cleans up: SDL would otherwise turn them into an
// ordinary end of the show.
#pragma once

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// From here on a stop request waits for stopPending() to see it; on Linux a vanished ffmpeg
// shows as a failed write, not as SIGPIPE. Before SDL starts.
void holdStops();
// True once a stop request has come since holdStops().
bool stopPending();
// Takes away a stop request that came and has been answered, and puts back what held before
// holdStops().
void releaseStops();
