/*
 * Stores equally sized RGB frames losslessly in one file and reads them back in order. Each frame
 * is XORed with the one before it, packed with zlib and written behind its packed length; the
 * reader unpacks and XORs again, so both sides keep the previous frame and start from zeros. The
 * writer is opened, given its frames and then committed; until the commit everything goes to a
 * side file. The reader is opened and then asked for one frame after another until it returns
 * false.
 */
#include "tests/look/FrameArchive.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char magic[8] = {'B', 'W', 'Z', '-', 'L', 'O', 'O', 'K'};
// zlib's fastest level: the archive is written once per check and read once, and the XOR
// with the previous frame leaves runs of zeros that pack well even so.
constexpr int packLevel = 1;

// Lowest byte first whatever the machine's own byte order: 640 (0x280) is written as 80 02 00 00.
bool putU32(std::FILE* file, std::uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

bool getU32(std::FILE* file, std::uint32_t& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) {
        return false;
    }
    value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

} // namespace

// The file is still open here only if commit() was not reached, so the unfinished side file is
// removed and an archive already under the final name stays as it was.
FrameArchiveWriter::~FrameArchiveWriter() {
    if (file != nullptr) {
        std::fclose(file);
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }
}

bool FrameArchiveWriter::open(const std::filesystem::path& archive, int width, int height,
                              std::string& error) {
    path = archive;
    partial = archive;
    partial += ".partial";
    file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
        return false;
    }
    frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // With zeros as the previous frame, the first delta is the first frame itself.
    previous.assign(frameBytes, 0);
    delta.resize(frameBytes);
    // zlib's worst case for one frame, so even data that does not shrink fits.
    packed.resize(compressBound(static_cast<uLong>(frameBytes)));
    if (std::fwrite(magic, 1, sizeof magic, file) != sizeof magic ||
        !putU32(file, static_cast<std::uint32_t>(width)) ||
        !putU32(file, static_cast<std::uint32_t>(height))) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool FrameArchiveWriter::add(const std::vector<std::uint8_t>& rgb, std::string& error) {
    if (rgb.size() != frameBytes) {
        error = "a frame of " + std::to_string(rgb.size()) + " bytes, not " +
                std::to_string(frameBytes);
        return false;
    }
    for (std::size_t i = 0; i < frameBytes; ++i) {
        delta[i] = rgb[i] ^ previous[i];
    }
    previous = rgb;
    // In: the room in the buffer. Out: the packed length, which is what gets written.
    uLongf size = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &size, delta.data(), static_cast<uLong>(frameBytes), packLevel) !=
        Z_OK) {
        error = "zlib cannot pack frame " + std::to_string(frames);
        return false;
    }
    if (!putU32(file, static_cast<std::uint32_t>(size)) ||
        std::fwrite(packed.data(), 1, size, file) != size) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
        return false;
    }
    ++frames;
    return true;
}

// A length of 0 marks the end, as a packed frame is never empty; the frame count follows it.
bool FrameArchiveWriter::commit(std::string& error) {
    const bool written = putU32(file, 0) && putU32(file, frames);
    // Closing flushes what is still buffered, so a full disk may show only here. The pointer is
    // cleared either way, which keeps the destructor from closing twice.
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    std::error_code failure;
    if (!written || !closed) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
    } else if (std::filesystem::rename(partial, path, failure); failure) {
        error =
            "cannot move " + partial.string() + " to " + path.string() + ": " + failure.message();
    } else {
        return true;
    }
    std::filesystem::remove(partial, failure);
    return false;
}

FrameArchiveReader::~FrameArchiveReader() {
    if (file != nullptr) {
        std::fclose(file);
    }
}

bool FrameArchiveReader::open(const std::filesystem::path& archive, std::string& error) {
    file = std::fopen(archive.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + archive.string() + ": " + std::strerror(errno);
        return false;
    }
    char head[sizeof magic];
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // The limit of 16384 a side keeps the buffers sized from the header to at most 805306368 bytes
    // a frame.
    if (std::fread(head, 1, sizeof head, file) != sizeof head ||
        std::memcmp(head, magic, sizeof magic) != 0 || !getU32(file, w) || !getU32(file, h) ||
        w == 0 || h == 0 || w > 16384 || h > 16384) {
        error = archive.string() + " is not a look archive (made by show_look --write-reference)";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    frame.assign(static_cast<std::size_t>(w) * h * 3, 0);
    packed.resize(compressBound(static_cast<uLong>(frame.size())));
    return true;
}

// False means either the end or a failure: only a failure sets the error text, only a matching end
// mark sets the ended flag.
bool FrameArchiveReader::next(std::string& error) {
    if (ended) {
        return false;
    }
    std::uint32_t size = 0;
    if (!getU32(file, size)) {
        error = "the archive is cut off after " + std::to_string(framesRead) + " frames";
        return false;
    }
    if (size == 0) {
        std::uint32_t count = 0;
        if (!getU32(file, count) || count != framesRead) {
            error = "the archive's end mark does not match its " + std::to_string(framesRead) +
                    " frames";
            return false;
        }
        ended = true;
        return false;
    }
    // The length comes from the file, so it is checked against the buffer before anything is read
    // into it.
    if (size > packed.size() || std::fread(packed.data(), 1, size, file) != size) {
        error = "the archive is damaged or cut off at frame " + std::to_string(framesRead);
        return false;
    }
    delta.resize(frame.size());
    uLongf length = static_cast<uLongf>(delta.size());
    if (uncompress(delta.data(), &length, packed.data(), size) != Z_OK || length != delta.size()) {
        error = "the archive is damaged at frame " + std::to_string(framesRead);
        return false;
    }
    // The frame still holds the previous picture: 0x10 with a delta of 0x03 becomes 0x13.
    // Unpacking into a separate buffer leaves it untouched when a check above fails.
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] ^= delta[i];
    }
    ++framesRead;
    return true;
}
