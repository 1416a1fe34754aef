// plivora-replay's GIF writer, headless: the GIF a decoder reads back is every frame fed in,
// pixel for pixel, whatever the number of colours and wherever a frame changes, up to its
// edges; a write that fails anywhere, up to the trailer's byte, fails the GIF and leaves no
// file behind; the frames of a shipped session's GIF make the same bytes again. Decoded with
// giflib's own reader, composited as a viewer composites it.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/gif_writer.hpp"
#include "gif_frames.hpp"
#include "tool_runner.hpp"

// Every write of the writer's (linked with --wrap=write): as the system's, unless a test asks
// for one that takes no byte and says no error, as some devices and network file systems do.
bool writesTakeNothing = false;
extern "C" ssize_t __real_write(int file, const void* bytes, std::size_t length);
extern "C" ssize_t __wrap_write(int file, const void* bytes, std::size_t length) {
    if (writesTakeNothing && length > 0) {
        errno = 0;
        return 0;
    }
    return __real_write(file, bytes, length);
}

namespace {

constexpr int kWidth = 41, kHeight = 29;  // odd, and more pixels than a palette has colours

using Picture = std::vector<uint32_t>;  // 0xBBGGRR, the top row first

uint32_t rgb(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// Colour k of `count`, all of them far enough apart that none is another's nearest by chance.
uint32_t paletteColour(int k) {
    return rgb(k, 255 - k, (k * 7) & 255);
}

// RGBA as glReadPixels gives it: the bottom row first.
std::vector<uint8_t> rgbaOf(const Picture& picture) {
    std::vector<uint8_t> rgba(picture.size() * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t c = picture[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x];
            uint8_t* p = &rgba[4 * (static_cast<std::size_t>(y) * kWidth + x)];
            p[0] = c & 255, p[1] = (c >> 8) & 255, p[2] = (c >> 16) & 255, p[3] = 255;
        }
    }
    return rgba;
}

// The frames: the first holds every one of `colours` colours; each later one changes a part
// of the one before that reaches an edge of the picture or of its own rectangle: a column, a
// row, the corners, a pixel, an inner block, everything, nothing.
std::vector<Picture> framesOf(int colours) {
    std::vector<Picture> frames(1, Picture(static_cast<std::size_t>(kWidth) * kHeight));
    for (std::size_t k = 0; k < frames[0].size(); ++k)
        frames[0][k] = paletteColour(static_cast<int>(k % colours));
    const auto next = [&](uint32_t c) {  // another of the palette's colours
        for (int k = 0; k < colours; ++k)
            if (paletteColour(k) == c) return paletteColour((k + 1) % colours);
        return c;
    };
    const auto change = [&](auto&& where) {
        Picture picture = frames.back();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (where(x, y)) {
                    uint32_t& c = picture[static_cast<std::size_t>(y) * kWidth + x];
                    c = next(c);
                }
        frames.push_back(picture);
    };
    const int right = kWidth - 1, bottom = kHeight - 1;
    change([&](int x, int) { return x == right; });
    change([&](int x, int) { return x == 0; });
    change([&](int, int y) { return y == 0; });
    change([&](int, int y) { return y == bottom; });
    change([&](int x, int y) { return (x == 0 || x == right) && (y == 0 || y == bottom); });
    change([&](int x, int y) { return x == right && y == bottom; });
    change([&](int x, int y) { return x == 0 && y == 0; });
    change([&](int x, int y) { return x >= 5 && x <= 9 && y >= 3 && y <= 7; });
    change([&](int x, int y) { return x == 12 && y >= 4 && y <= 20; });  // one column
    change([&](int x, int y) { return y == 11 && x >= 3 && x <= 30; });  // one row
    change([&](int, int) { return true; });
    change([&](int, int) { return false; });
    change([&](int x, int y) { return x == right - 1 && y == bottom - 1; });
    return frames;
}

struct Decoded {
    std::vector<Picture> frames;  // composited, each over the one before
    int colourTable = 0;
    std::string problem;
};

const uint32_t kUnset =
    0xff000000;  // no frame has drawn the pixel, or drew an index past the table

Decoded decode(const std::string& path) {
    Decoded decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return decoded.problem = GifErrorString(error), decoded;
    if (DGifSlurp(gif) != GIF_OK) {
        decoded.problem = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return decoded;
    }
    if (gif->SWidth != kWidth || gif->SHeight != kHeight)
        decoded.problem =
            "the screen is " + std::to_string(gif->SWidth) + " x " + std::to_string(gif->SHeight);
    decoded.colourTable = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    Picture canvas(static_cast<std::size_t>(kWidth) * kHeight, kUnset);
    for (int k = 0; k < gif->ImageCount && decoded.problem.empty(); ++k) {
        const SavedImage& image = gif->SavedImages[k];
        const GifImageDesc& at = image.ImageDesc;
        const ColorMapObject* map = at.ColorMap ? at.ColorMap : gif->SColorMap;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, k, &control);
        if (control.DisposalMode != DISPOSE_DO_NOT || at.Interlace || map == nullptr ||
            at.Left < 0 || at.Top < 0 || at.Left + at.Width > kWidth ||
            at.Top + at.Height > kHeight) {
            decoded.problem = "frame " + std::to_string(k) + " cannot lie over the one before";
            break;
        }
        for (int y = 0; y < at.Height; ++y) {
            for (int x = 0; x < at.Width; ++x) {
                const int index = image.RasterBits[static_cast<std::size_t>(y) * at.Width + x];
                if (index == control.TransparentColor) continue;
                const std::size_t pixel =
                    static_cast<std::size_t>(at.Top + y) * kWidth + at.Left + x;
                if (index >= map->ColorCount) {
                    canvas[pixel] = kUnset;
                    continue;
                }
                const GifColorType& c = map->Colors[index];
                canvas[pixel] = rgb(c.Red, c.Green, c.Blue);
            }
        }
        decoded.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

// Where the decoded frame first differs from the one fed in, in words; empty when it does not.
std::string firstDifference(const Picture& fed, const Picture& got) {
    for (std::size_t k = 0; k < fed.size(); ++k) {
        if (fed[k] == got[k]) continue;
        const auto hex = [](uint32_t c) {
            char text[16];
            std::snprintf(text, sizeof text, "%06x", c & 0xffffff);
            return std::string(c == kUnset ? "nothing" : text);
        };
        return "pixel (" + std::to_string(k % kWidth) + ", " + std::to_string(k / kWidth) +
               ") is " + hex(got[k]) + ", fed " + hex(fed[k]);
    }
    return "";
}

bool writeGif(const std::string& path, const std::vector<Picture>& frames, std::string& problem) {
    if (!openGif(path.c_str(), true, kWidth, kHeight, problem)) return false;
    for (const Picture& frame : frames)
        if (!addGifFrame(rgbaOf(frame), problem)) return false;
    return finishGif("Plivora, a test's frames\ndigest 0x0123456789abcdef", problem);
}

TEST(GifWriter, EveryFrameReadsBackAsFedWhateverItsColours) {
    for (const int colours : {3, 5, 17, 129, 255}) {
        SCOPED_TRACE(testing::Message() << colours << " colours");
        const std::string path = scratchPath("colours.gif");
        const std::vector<Picture> frames = framesOf(colours);
        std::string problem;
        ASSERT_TRUE(writeGif(path, frames, problem)) << problem;
        const Decoded decoded = decode(path);
        ASSERT_EQ(decoded.problem, "");
        // Room for every colour and the transparent index, and no more than twice that.
        EXPECT_GE(decoded.colourTable, colours + 1);
        EXPECT_LT(decoded.colourTable, 2 * (colours + 1));
        ASSERT_EQ(decoded.frames.size(), frames.size());
        for (std::size_t k = 0; k < frames.size(); ++k)
            EXPECT_EQ(firstDifference(frames[k], decoded.frames[k]), "") << "frame " << k;
        std::remove(path.c_str());
    }
}

// A colour the first frame did not have is drawn as the nearest one it had.
TEST(GifWriter, ALaterColourTakesTheNearest) {
    std::vector<Picture> frames = framesOf(5);
    Picture later = frames.back(), expected = frames.back();
    const std::size_t corner = later.size() - 1;
    later[corner] = paletteColour(3) + 1, expected[corner] = paletteColour(3);
    later[0] = rgb(2, 250, 16), expected[0] = paletteColour(2);
    frames.push_back(later);
    const std::string path = scratchPath("nearest.gif");
    std::string problem;
    ASSERT_TRUE(writeGif(path, frames, problem)) << problem;
    const Decoded decoded = decode(path);
    ASSERT_EQ(decoded.problem, "");
    ASSERT_EQ(decoded.frames.size(), frames.size());
    EXPECT_EQ(firstDifference(expected, decoded.frames.back()), "");
    std::remove(path.c_str());
}

// A first frame of more colours than a palette holds: the first 255 met (the bottom row first,
// as the window is read) are themselves, every later one the nearest of those, in a table of
// 256.
TEST(GifWriter, AFirstFrameOfMoreThan255ColoursKeepsTheFirst255) {
    Picture first(static_cast<std::size_t>(kWidth) * kHeight), expected(first.size());
    for (std::size_t met = 0; met < first.size(); ++met) {
        const std::size_t pixel =
            static_cast<std::size_t>(kHeight - 1 - met / kWidth) * kWidth + met % kWidth;
        const uint32_t own = paletteColour(static_cast<int>(met % 255));
        first[pixel] = met < 255 ? own : own + 1;  // one off in red: 255 colours more
        expected[pixel] = own;
    }
    Picture second = first, secondExpected = expected;
    for (std::size_t k = 0; k < kWidth; ++k)  // the top row in colours of the palette's own
        second[k] = secondExpected[k] = paletteColour(static_cast<int>(k * 3));
    const std::string path = scratchPath("many.gif");
    std::string problem;
    ASSERT_TRUE(writeGif(path, {first, second}, problem)) << problem;
    const Decoded decoded = decode(path);
    ASSERT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.colourTable, 256);
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(firstDifference(expected, decoded.frames[0]), "");
    EXPECT_EQ(firstDifference(secondExpected, decoded.frames[1]), "");
    std::remove(path.c_str());
}

// Whichever byte the disk refuses, the first frame's or the last, the comment's or the
// trailer's, the GIF has failed in words and is gone; with room for its last byte it is whole.
TEST(GifWriter, AWriteThatFailsAnywhereFailsTheGifAndRemovesIt) {
    const std::vector<Picture> frames = framesOf(17);
    const std::string path = scratchPath("limited.gif");
    std::string problem;
    ASSERT_TRUE(writeGif(path, frames, problem)) << problem;
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    const rlim_t whole = static_cast<rlim_t>(status.st_size);
    std::remove(path.c_str());

    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails instead
    std::vector<rlim_t> failedAt, keptAt;
    std::string words;
    for (rlim_t limit = 0; limit <= whole; ++limit) {
        struct rlimit small = saved;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool written = writeGif(path, frames, problem);
        setrlimit(RLIMIT_FSIZE, &saved);
        const bool left = access(path.c_str(), F_OK) == 0;
        if (written != (limit == whole)) failedAt.push_back(limit);
        if (left != written) keptAt.push_back(limit);
        if (!written && words.empty()) words = problem;
        std::remove(path.c_str());
    }
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failedAt, std::vector<rlim_t>{}) << "limits (bytes) where the GIF's success was "
                                                  "wrong, of "
                                               << whole;
    EXPECT_EQ(keptAt, std::vector<rlim_t>{}) << "limits where a failed GIF stayed or a whole one "
                                                "went";
    EXPECT_EQ(words, "cannot write " + path + ": File too large");
}

// A disk that takes no byte of a write, saying no error, is a full one: the GIF fails in those
// words and is gone, wherever it stopped taking them.
TEST(GifWriter, AWriteThatTakesNothingIsAFullDisk) {
    const std::vector<Picture> frames = framesOf(17);
    const std::string path = scratchPath("nothing.gif");
    for (std::size_t stopsAt = 0; stopsAt <= frames.size(); ++stopsAt) {
        SCOPED_TRACE(testing::Message() << "taking nothing from frame " << stopsAt);
        std::string problem;
        bool written = openGif(path.c_str(), true, kWidth, kHeight, problem);
        for (std::size_t k = 0; k < frames.size() && written; ++k) {
            writesTakeNothing = k == stopsAt;
            written = addGifFrame(rgbaOf(frames[k]), problem);
        }
        writesTakeNothing = true;  // the comment and the trailer, for the last case
        written = written && finishGif("Plivora, a test's frames", problem);
        writesTakeNothing = false;
        EXPECT_FALSE(written);
        EXPECT_EQ(problem, "cannot write " + path + ": No space left on device");
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "a failed GIF stayed";
        std::remove(path.c_str());
    }
}

// A GIF that fails on a device removes nothing: only a file the GIF itself made goes. The
// device is reached through a link of the test's own, so that a GIF that wrongly removed what
// it was given removes the link, never the device.
TEST(GifWriter, AFailureOnADeviceRemovesNothing) {
    const std::string link = scratchPath("full.gif");
    std::remove(link.c_str());
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    std::string problem;
    EXPECT_FALSE(writeGif(link, framesOf(3), problem));
    EXPECT_EQ(problem, "cannot write " + link + ": No space left on device");
    struct stat status;
    EXPECT_EQ(lstat(link.c_str(), &status), 0) << "the link to the device is gone";
    std::remove(link.c_str());
}

// The shipped session's steps 2662 to 2701, where its block first falls, as plivora-replay
// --gif wrote them: fed the same frames and comment, the writer writes the same bytes (the
// palette in the order met, the same changed rectangles, the same codes), so any change to how
// a frame is looked at or encoded that changes the file fails here.
TEST(GifWriter, TheFramesOfAShippedSessionsGifMakeItsBytesAgain) {
    const std::string shipped = std::string(PLIVORA_TEST_DATA) + "/first-2662-2701.gif";
    const GifFrames frames = framesOfGif(shipped);
    ASSERT_EQ(frames.rgba.size(), 40u);
    ASSERT_EQ(frames.width, 500);
    ASSERT_EQ(frames.height, kGifRowsOf500);
    ASSERT_EQ(frames.comment.rfind("Plivora, steps 2662 to 2701 of the session\ndigest ", 0), 0u)
        << frames.comment;
    const std::string path = scratchPath("again.gif");
    std::string problem;
    ASSERT_TRUE(openGif(path.c_str(), true, frames.width, frames.height, problem)) << problem;
    for (const std::vector<uint8_t>& rgba : frames.rgba)
        ASSERT_TRUE(addGifFrame(rgba, problem)) << problem;
    ASSERT_TRUE(finishGif(frames.comment, problem)) << problem;
    const std::string made = readFile(path), expected = readFile(shipped);
    std::size_t same = 0;
    while (same < made.size() && same < expected.size() && made[same] == expected[same])
        ++same;
    EXPECT_EQ(same, expected.size()) << "bytes the same from the start, of " << made.size();
    EXPECT_EQ(made.size(), expected.size());
    std::remove(path.c_str());
}

// The writer encodes the image data itself, not through giflib's EGifPutLine: giflib, given
// what the writer wrote (read back whole), writes the same file again, byte for byte. The
// pictures reach what the shipped session never does: codes of every width up to 12 bits and
// the clear codes after a full table (noise of many colours), strings thousands of pixels
// long (one colour), a table of 2 to 256 entries, a single pixel, one row, one column.
TEST(GifWriter, GiflibWritesWhatTheWriterWroteAgainByteForByte) {
    struct Case {
        const char* what;
        int width, height, colours;
        bool noise;
    };
    const Case cases[] = {
        {"noise of 255 colours, 640 x 480", 640, 480, 255, true},
        {"noise of 3 colours, 300 x 200", 300, 200, 3, true},
        {"noise of 16 colours, one row of 5000", 5000, 1, 16, true},
        {"noise of 7 colours, one column of 3000", 1, 3000, 7, true},
        {"one colour, 700 x 500", 700, 500, 1, false},
        {"one pixel", 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pixels = static_cast<std::size_t>(c.width) * c.height;
        uint32_t seed = 12345;
        const auto noise = [&](int colours) {
            seed = seed * 1103515245u + 12345u;
            return paletteColour(static_cast<int>((seed >> 16) % static_cast<uint32_t>(colours)));
        };
        // The first frame whole; the second changed in a block of its middle; the third the
        // same as the second.
        std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(pixels * 4, 255));
        for (std::size_t k = 0; k < pixels; ++k) {
            const uint32_t colour = c.noise ? noise(c.colours) : paletteColour(0);
            for (int byte = 0; byte < 3; ++byte)
                frames[0][4 * k + byte] = static_cast<uint8_t>(colour >> (8 * byte));
        }
        frames[1] = frames[0];
        for (int y = c.height / 4; y <= c.height * 3 / 4; ++y) {
            for (int x = c.width / 4; x <= c.width * 3 / 4; ++x) {
                const uint32_t colour = c.noise ? noise(c.colours) : paletteColour(1);
                const std::size_t k = static_cast<std::size_t>(y) * c.width + x;
                for (int byte = 0; byte < 3; ++byte)
                    frames[1][4 * k + byte] = static_cast<uint8_t>(colour >> (8 * byte));
            }
        }
        frames[2] = frames[1];
        const std::string path = scratchPath("written.gif"), again = scratchPath("again.gif");
        std::string problem;
        ASSERT_TRUE(openGif(path.c_str(), true, c.width, c.height, problem)) << problem;
        for (const std::vector<uint8_t>& rgba : frames)
            ASSERT_TRUE(addGifFrame(rgba, problem)) << problem;
        ASSERT_TRUE(finishGif("a comment", problem)) << problem;

        int error = 0;
        GifFileType* read = DGifOpenFileName(path.c_str(), &error);
        ASSERT_NE(read, nullptr) << GifErrorString(error);
        ASSERT_EQ(DGifSlurp(read), GIF_OK) << GifErrorString(read->Error);
        GifFileType* written = EGifOpenFileName(again.c_str(), false, &error);
        ASSERT_NE(written, nullptr) << GifErrorString(error);
        written->SWidth = read->SWidth, written->SHeight = read->SHeight;
        written->SColorResolution = read->SColorResolution;
        written->SBackGroundColor = read->SBackGroundColor;
        written->SColorMap = GifMakeMapObject(read->SColorMap->ColorCount, read->SColorMap->Colors);
        for (int k = 0; k < read->ImageCount; ++k) {
            const SavedImage& from = read->SavedImages[k];
            SavedImage* image = GifMakeSavedImage(written, &from);
            ASSERT_NE(image, nullptr);
            if (image->ExtensionBlockCount > 0) continue;  // copied with it, by some versions
            for (int e = 0; e < from.ExtensionBlockCount; ++e) {
                const ExtensionBlock& block = from.ExtensionBlocks[e];
                GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks,
                                     block.Function, static_cast<unsigned>(block.ByteCount),
                                     block.Bytes);
            }
        }
        for (int k = 0; k < read->ExtensionBlockCount; ++k) {
            const ExtensionBlock& block = read->ExtensionBlocks[k];
            GifAddExtensionBlock(&written->ExtensionBlockCount, &written->ExtensionBlocks,
                                 block.Function, static_cast<unsigned>(block.ByteCount),
                                 block.Bytes);
        }
        DGifCloseFile(read, &error);
        ASSERT_EQ(EGifSpew(written), GIF_OK);  // closes it
        const std::string made = readFile(path), remade = readFile(again);
        std::size_t same = 0;
        while (same < made.size() && same < remade.size() && made[same] == remade[same])
            ++same;
        EXPECT_EQ(same, remade.size()) << "bytes the same from the start, of " << made.size();
        EXPECT_EQ(made.size(), remade.size());
    }
}

}  // namespace
