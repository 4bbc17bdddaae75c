# Checks that FILE has the SHA-256 written in PIN (sha256sum's format: the hash, then the
# name). Run as: cmake -DFILE=build/music.wav -DPIN=tests/synth/music.wav.sha256 -P CheckSha256.cmake
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} does not exist: build the music target first")
endif()
file(READ "${PIN}" pin_text)
string(REGEX MATCH "^[0-9a-f]+" pinned "${pin_text}")
file(SHA256 "${FILE}" actual)
if(NOT actual STREQUAL pinned)
  message(FATAL_ERROR
    "${FILE} has SHA-256 ${actual}, not the pinned ${pinned}.\n"
    "If the tune or the synthesizer changed on purpose, write the new hash into ${PIN} "
    "(docs/music.md, \"The same file everywhere\"); otherwise this machine's build computes "
    "differently: look for fused multiply-adds or a C library maths call in synth/.")
endif()
message(STATUS "${FILE}: SHA-256 ${actual}, as pinned")
