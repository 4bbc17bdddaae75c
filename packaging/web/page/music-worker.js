// Makes music.wav in the page's worker with the synthesizer (make_music.js, make_music.wasm)
// and posts its bytes back: { wav: ArrayBuffer, ms: time taken } or { error: text }.
"use strict";
importScripts("make_music.js");
const began = performance.now();
MakeMusic({ locateFile: function (file) { return file; } }).then(function (module) {
    const status = module.callMain(["/music.wav"]);
    if (status !== 0 && status !== undefined) {
        postMessage({ error: "make_music ended with status " + status });
        return;
    }
    const wav = module.FS.readFile("/music.wav").slice();
    postMessage({ wav: wav.buffer, ms: performance.now() - began }, [wav.buffer]);
}, function (error) {
    postMessage({ error: String(error) });
});
