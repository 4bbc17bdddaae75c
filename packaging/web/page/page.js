// The page of Bright Wobble Zoo: the title screen, then the show full screen (or filling the
// page where the browser refuses full screen) until its end, Escape, or leaving full screen.
//
// The options are in the address: ?loop (start over after the end, until Escape), ?mute (no
// sound), ?sharp (hard pixel edges when scaled), as the desktop program's --loop, --mute and
// --sharp. Muted, the show still plays its music, into a silenced output: SDL's way of
// playing to no device (its dummy driver) needs a thread, which the page's SDL has not. The music is made here, by the synthesizer (make_music.wasm) in a worker started
// with the page: the same bytes as the desktop's music.wav.
//
// A tab put in the background pauses the show, picture and sound together: the sound stops
// (the audio context is suspended), and the show's clock, which follows the sound, waits with
// it (muted too).
"use strict";

(function () {
    const params = new URLSearchParams(location.search);
    const options = { loop: params.has("loop"), mute: params.has("mute"), sharp: params.has("sharp") };
    const title = document.getElementById("title");
    const stage = document.getElementById("stage");
    const canvas = document.getElementById("canvas");
    const play = document.getElementById("play");
    const status = document.getElementById("status");
    stage.classList.toggle("sharp", options.sharp);

    // What tests and the curious can look at: window.bwz.
    const bwz = {
        options: options,
        state: "title",        // "title", "starting", "playing", "ending"
        fullScreen: false,     // the stage is full screen now
        shows: 0,              // shows started
        clickAt: 0,            // performance.now() of the last Play
        firstPictureAt: 0,     // performance.now() of the show's first frame shown
        framesShown: 0,
        fullScreenAsked: false,
        onAudio: null,         // test hook: (left, right) Float32Arrays of each block played
        music: null,           // music.wav's bytes once made
        musicReadyAt: 0,       // performance.now() when they were
        exitStatus: null,
        look: look,            // test hook: the whole show's frame hashes (see below)
        audioState: function () { return audio ? audio.state : "none"; },
        audioRate: function () { return audio ? audio.sampleRate : 0; },
        silenced: function () { return !audio || audio.bwzGain.gain.value === 0; },
    };
    window.bwz = bwz;

    // The music, made once per page.
    const music = new Promise(function (resolve, reject) {
        const worker = new Worker("music-worker.js");
        worker.onmessage = function (event) {
            if (event.data.error) {
                reject(new Error(event.data.error));
            } else {
                bwz.music = new Uint8Array(event.data.wav);
                bwz.musicMs = event.data.ms;
                bwz.musicReadyAt = performance.now();
                resolve(bwz.music);
            }
            worker.terminate();
        };
        worker.onerror = function (event) { reject(new Error(event.message)); };
    });
    music.then(function () { status.textContent = ""; },
               function (error) { status.textContent = "The music could not be made: " + error.message; });

    // The show's code, compiled once; every play gets a fresh instance of it.
    // A server that does not send .wasm as application/wasm gets it compiled from its bytes.
    const wasm = WebAssembly.compileStreaming(fetch("demo.wasm")).catch(function () {
        return fetch("demo.wasm").then(function (response) { return response.arrayBuffer(); })
            .then(function (bytes) { return WebAssembly.compile(bytes); });
    });
    function instance(config) {
        config.locateFile = function (file) { return file; };
        config.instantiateWasm = function (imports, done) {
            wasm.then(function (module) { return WebAssembly.instantiate(module, imports); })
                .then(function (made) { done(made); });
            return {};
        };
        config.print = function (line) { console.log(line); };
        config.printErr = function (line) { console.warn(line); };
        return BrightWobbleZoo(config);
    }

    let show = null;     // the running show's instance
    let audio = null;    // its audio context
    let ending = false;  // the show has been told to end

    // The click: the browser lets the page start sound and go full screen only inside it.
    play.addEventListener("click", function () {
        if (bwz.state !== "title") {
            return;
        }
        bwz.state = "starting";
        bwz.shows += 1;
        bwz.clickAt = performance.now();
        bwz.firstPictureAt = 0;
        bwz.framesShown = 0;
        bwz.exitStatus = null;
        ending = false;
        // At the music's own rate: SDL hands the mixer's samples over unchanged, and the
        // browser converts the whole graph to the device's rate where that differs.
        audio = makeAudioContext();
        if (options.mute) {
            audio.bwzGain.gain.value = 0;
        }
        audio.resume();
        title.hidden = true;
        stage.hidden = false;
        bwz.fullScreenAsked = typeof stage.requestFullscreen === "function";
        if (bwz.fullScreenAsked) {
            // Refused (an iframe without permission, a browser without it): the page is the stage.
            stage.requestFullscreen({ navigationUI: "hide" }).catch(function () {});
        }
        start();
    });

    // The show's sound goes through a gain of the page's own, so that Escape silences it at
    // once: what SDL has handed the browser still plays out (up to 0.74 s), unheard, while the
    // show's clock runs on to its end.
    function makeAudioContext() {
        let context;
        try {
            context = new AudioContext({ sampleRate: 44100 });
        } catch (error) {
            context = new AudioContext(); // the browser's own rate: SDL resamples
        }
        const gain = context.createGain();
        gain.connect(context.destination);
        context.bwzGain = gain;
        const create = context.createScriptProcessor.bind(context);
        context.createScriptProcessor = function (size, inputs, outputs) {
            const node = create(size, inputs, outputs);
            const connect = node.connect.bind(node);
            node.connect = function (target) {
                return connect(target === context.destination ? gain : target);
            };
            if (bwz.onAudio) {
                captureAudio(node);
            }
            return node;
        };
        return context;
    }

    // Test hook: hands every block SDL's audio node writes to bwz.onAudio.
    function captureAudio(node) {
        let handler = null;
        Object.defineProperty(node, "onaudioprocess", {
            get: function () { return handler; },
            set: function (sdlHandler) {
                handler = sdlHandler;
                node.addEventListener("audioprocess", function (event) {
                    sdlHandler(event);
                    const out = event.outputBuffer;
                    if (bwz.onAudio) {
                        bwz.onAudio(out.getChannelData(0).slice(),
                                    out.getChannelData(out.numberOfChannels > 1 ? 1 : 0).slice());
                    }
                });
            },
        });
    }

    // The show's instance is made at once; its main runs once the music is in its files.
    function start() {
        const args = ["--windowed"];
        if (options.loop) args.push("--loop");
        if (options.sharp) args.push("--sharp");
        const config = {
            canvas: canvas,
            noInitialRun: true,
            preRun: [function (module) {
                module.addRunDependency("music.wav");
                music.then(function (wav) {
                    module.FS.writeFile("/music.wav", wav);
                    module.removeRunDependency("music.wav");
                }, function () { back(); });
            }],
            onFrameShown: function () {
                bwz.framesShown += 1;
                if (bwz.firstPictureAt === 0) {
                    bwz.firstPictureAt = performance.now();
                }
            },
            onExit: function (code) { bwz.exitStatus = code; back(); },
        };
        if (audio) {
            config.SDL2 = { audioContext: audio };
        }
        bwz.state = "playing";
        try {
            instance(config).then(function (module) {
                if (bwz.state !== "playing") {
                    return bwz.exitStatus; // ended (left full screen) before it began
                }
                show = module;
                return runMain(module, args);
            }).then(function (code) {
                bwz.exitStatus = code;
                back();
            }, function (error) {
                if (!(error && error.name === "ExitStatus")) { // exit(): onExit has seen it
                    console.error(error);
                }
                back();
            });
        } catch (error) {
            console.error(error);
            back();
        }
    }

    // Runs the program's main with ARGS and resolves to its status once it has returned: the
    // show's loop hands the page's thread back between frames, so main returns long after it
    // was called (callMain would drop that status).
    function runMain(module, args) {
        const all = ["bright-wobble-zoo"].concat(args);
        const argv = module._malloc(4 * (all.length + 1));
        all.forEach(function (arg, i) {
            const size = module.lengthBytesUTF8(arg) + 1;
            const text = module._malloc(size);
            module.stringToUTF8(arg, text, size);
            module.HEAP32[(argv >> 2) + i] = text;
        });
        module.HEAP32[(argv >> 2) + all.length] = 0;
        return module.ccall("main", "number", ["number", "number"], [all.length, argv],
                            { async: true });
    }

    // Ends the show the way Escape does: the sound stops now, the show's loop sees an Escape
    // and returns from main, and back() brings the title back.
    function endShow() {
        if (bwz.state !== "playing" || ending) {
            return;
        }
        ending = true;
        bwz.state = "ending";
        if (audio) {
            audio.bwzGain.gain.value = 0;
        }
        if (show) {
            show._bwz_escape();
        }
        leaveFullScreen();
        stage.hidden = true;
        title.hidden = false;
        play.disabled = true; // until the show's program has returned
    }

    function leaveFullScreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function () {});
        }
    }

    function back() {
        leaveFullScreen();
        if (audio) {
            if (audio.state !== "closed") { // SDL closes it as the show's sound shuts down
                audio.close().catch(function () {});
            }
            audio = null;
        }
        show = null;
        stage.hidden = true;
        title.hidden = false;
        bwz.state = "title";
        play.disabled = false;
        play.focus();
    }

    window.addEventListener("keydown", function (event) {
        if (event.key === "Escape" && bwz.state !== "title") {
            endShow();
        }
    }, true);
    // Leaving full screen (the browser's own Escape, F11, a gesture) ends the show as Escape does.
    document.addEventListener("fullscreenchange", function () {
        if (document.fullscreenElement) {
            bwz.fullScreen = true;
            return;
        }
        const wasFullScreen = bwz.fullScreen;
        bwz.fullScreen = false;
        if (wasFullScreen && bwz.state === "playing") {
            endShow();
        } else if (wasFullScreen && bwz.state === "starting") {
            bwz.state = "title"; // the show had not begun: nothing to end
            back();
        }
    });
    document.addEventListener("visibilitychange", function () {
        if (!audio || ending || audio.state === "closed") {
            return;
        }
        if (document.hidden) {
            audio.suspend();
        } else {
            audio.resume();
        }
    });

    // Test hook: runs the whole show on the offline render's fixed 30-fps clock in a fresh
    // instance, never shown and silent, and resolves to its frames' lines as in
    // tests/look/*.hashes: "frame ms hash".
    function look() {
        const lines = [];
        return instance({
            noInitialRun: true,
            canvas: document.createElement("canvas"),
            onLookFrame: function (frame, ms, hash) { lines.push(frame + " " + ms + " " + hash); },
        }).then(function (module) {
            module._bwz_look();
            return lines;
        });
    }

    play.focus();
})();
