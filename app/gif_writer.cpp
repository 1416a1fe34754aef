#include "app/gif_writer.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "script/gate.hpp"

namespace {

constexpr int kCachedBits = 4;
struct Cached {
    uint32_t colour = ~uint32_t{0};  // no colour's: a colour is 24 bits
    GifByteType index = 0;
};

struct GifOutput {
    int file = -1;
    std::string path;
    bool ownFile = false;  // a regular file this run created or replaced: removed on failure
    int writeError = 0;    // errno of the first write that failed
    GifFileType* gif = nullptr;
    int width = 0, height = 0;
    std::vector<GifColorType> palette;  // [0] stands for transparent
    std::unordered_map<uint32_t, GifByteType> known;
    Cached cached[1 << kCachedBits];  // the last colours looked up in `known`
    std::vector<GifByteType> previous, current, line;
    uint64_t frames = 0;
    int pixelBits = 2;  // of the colour table, at least 2: the codes' starting size less one
    // The LZW dictionary: the code of a prefix code followed by a pixel, at prefix <<
    // pixelBits | pixel, valid when its high bits are the current generation's (a clear code
    // starts the next generation instead of emptying the table).
    std::vector<uint32_t> dictionary;
    uint32_t generation = 0;
};

GifOutput out;

// giflib's output callback. A short count tells giflib that the write failed, and the cause stays
// in writeError for failed to report.
int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    GifOutput& o = *static_cast<GifOutput*>(gif->UserData);
    int done = 0;
    while (done < length) {
        const ssize_t wrote = write(o.file, bytes + done, static_cast<std::size_t>(length - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that takes no bytes sets no errno, so it is reported as a full disk.
            if (o.writeError == 0) o.writeError = wrote < 0 ? errno : ENOSPC;
            return done;
        }
        done += static_cast<int>(wrote);
    }
    return done;
}

bool failed(std::string& problem) {
    problem = "cannot write " + shownName(out.path) + ": " +
              (out.writeError ? std::strerror(out.writeError) : "the GIF could not be encoded");
    abandonGif();
    return false;
}

// Red goes in the low byte, then green, then blue, and alpha is dropped: 10, 20, 30 gives
// 0x1E140A.
uint32_t colourAt(const std::vector<uint8_t>& rgba, std::size_t pixel) {
    const uint8_t* p = &rgba[4 * pixel];
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// Finds the smallest squared distance over red, green and blue; the lower index wins a tie. The
// search starts at 1, so that a real colour does not turn into the transparent index.
GifByteType nearest(uint32_t colour) {
    int best = 1;
    long bestDistance = -1;
    for (std::size_t k = 1; k < out.palette.size(); ++k) {
        const long r = long{out.palette[k].Red} - (colour & 255);
        const long g = long{out.palette[k].Green} - ((colour >> 8) & 255);
        const long b = long{out.palette[k].Blue} - ((colour >> 16) & 255);
        const long distance = r * r + g * g + b * b;
        if (bestDistance < 0 || distance < bestDistance)
            best = static_cast<int>(k), bestDistance = distance;
    }
    return static_cast<GifByteType>(best);
}

// The palette's index of a colour: its own, or the nearest's when the first frame lacked it.
// A few colours alternate at every particle's edge, so the table is fronted by a small cache.
GifByteType indexOf(uint32_t colour) {
    Cached& cached = out.cached[(colour * 0x9e3779b1u) >> (32 - kCachedBits)];
    if (cached.colour == colour) return cached.index;
    const auto found = out.known.find(colour);
    const GifByteType index =
        found != out.known.end() ? found->second : (out.known[colour] = nearest(colour));
    cached = {colour, index};
    return index;
}

// The first frame's colours, in the order met, after the transparent slot.
bool startPalette(const std::vector<uint8_t>& rgba) {
    out.palette.assign(1, GifColorType{255, 255, 255});
    const std::size_t pixels = static_cast<std::size_t>(out.width) * out.height;
    for (std::size_t k = 0; k < pixels && out.palette.size() < 256; ++k) {
        const uint32_t colour = colourAt(rgba, k);
        if (out.known.count(colour)) continue;
        out.known[colour] = static_cast<GifByteType>(out.palette.size());
        out.palette.push_back({static_cast<GifByteType>(colour & 255),
                               static_cast<GifByteType>((colour >> 8) & 255),
                               static_cast<GifByteType>((colour >> 16) & 255)});
    }
    int size = 2;
    while (size < static_cast<int>(out.palette.size()))
        size *= 2;
    std::vector<GifColorType> table(out.palette);
    table.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(size, table.data());
    if (map == nullptr) return false;
    out.pixelBits = std::max(2, map->BitsPerPixel);
    const bool ok = EGifPutScreenDesc(out.gif, out.width, out.height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return false;
    // Loops for ever (the NETSCAPE2.0 extension, loop count 0).
    static const GifByteType loop[] = {1, 0, 0};
    return EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(out.gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(out.gif, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(out.gif) == GIF_OK;
}

// The image's data as giflib's EGifPutLine writes it, to the bit: the same codes, the same
// widening, the same clear codes, the same blocks of 255 bytes. giflib finds each string in a
// hash table, which took most of a frame's time; here a string's code is a direct look-up of
// its prefix and last pixel. EGifPutImageDesc has written the code size already.
class ImageData {
  public:
    explicit ImageData(GifOutput& o)
        : o_(o), clear_(1 << o.pixelBits), end_(clear_ + 1), mask_(clear_ - 1) {
        o_.dictionary.resize(std::size_t{kMostCodes} << o_.pixelBits);
        restart();
        put(clear_);
    }

    void pixels(const GifByteType* line, int length) {
        int k = 0;
        if (prefix_ < 0) prefix_ = line[k++] & mask_;
        for (; k < length; ++k) {
            const int pixel = line[k] & mask_;
            uint32_t& entry = o_.dictionary[static_cast<std::size_t>(prefix_) << o_.pixelBits |
                                            static_cast<std::size_t>(pixel)];
            if (entry >> kCodeBits == o_.generation) {
                prefix_ = static_cast<int>(entry & (kMostCodes - 1));
                continue;
            }
            put(prefix_);
            prefix_ = pixel;
            if (next_ >= kMostCodes - 1) {  // the table is full: a clear code, a new start
                put(clear_);
                restart();
            } else {
                entry = o_.generation << kCodeBits | static_cast<uint32_t>(next_++);
            }
        }
    }

    // The last code, the end code, the bits left over and the empty block that ends the data.
    bool finish() {
        put(prefix_);
        put(end_);
        for (; bitCount_ > 0; bitCount_ -= 8, bits_ >>= 8)
            byte(static_cast<GifByteType>(bits_ & 255));
        if (block_[0] != 0) write(block_, block_[0] + 1);
        const GifByteType terminator = 0;
        write(&terminator, 1);
        return ok_;
    }

  private:
    static constexpr int kCodeBits = 12, kMostCodes = 1 << kCodeBits;

    void restart() {
        next_ = end_ + 1;
        width_ = o_.pixelBits + 1;
        limit_ = 1 << width_;
        if (++o_.generation == 1u << (32 - kCodeBits)) {  // every generation used: empty it
            std::fill(o_.dictionary.begin(), o_.dictionary.end(), 0);
            o_.generation = 1;
        }
    }

    void put(int code) {
        bits_ |= static_cast<uint64_t>(code) << bitCount_;
        for (bitCount_ += width_; bitCount_ >= 8; bitCount_ -= 8, bits_ >>= 8)
            byte(static_cast<GifByteType>(bits_ & 255));
        if (next_ >= limit_) limit_ = 1 << ++width_;  // as giflib, once the code is out
    }

    void byte(GifByteType value) {
        if (block_[0] == 255) write(block_, 256), block_[0] = 0;
        block_[++block_[0]] = value;
    }

    void write(const GifByteType* bytes, int length) {
        if (ok_ && writeBytes(o_.gif, bytes, length) != length) ok_ = false;
    }

    GifOutput& o_;
    const int clear_, end_, mask_;
    int next_ = 0, width_ = 0, limit_ = 0;
    int prefix_ = -1;  // none before the first pixel
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    GifByteType block_[256] = {0};  // its length, then its bytes
    bool ok_ = true;
};

// The frame's palette indices, top row first, into out.current, and the rectangle where they
// differ from out.previous's, found in the same pass: false when none differs. Neighbouring
// pixels are mostly one colour (the white of the background, a particle's fill), so the last
// colour's index is kept beside the table and most pixels are never looked up; a block of
// kBlock pixels all of the last colour is stored and compared with the frame before at once.
bool indexFrame(const std::vector<uint8_t>& rgba, int& left, int& top, int& right, int& bottom) {
    constexpr int kBlock = 8;
    const int w = out.width, h = out.height;
    left = w, top = h, right = -1, bottom = -1;
    if (w <= 0 || h <= 0) return false;
    // The last pixel's four bytes as they lie, compared whole (its alpha too, so a pixel that
    // differs only there is looked up, never wrongly taken as the last).
    uint32_t lastPixel = 0;
    GifByteType lastIndex = indexOf(colourAt(rgba, 0));
    std::memcpy(&lastPixel, rgba.data(), sizeof lastPixel);
    uint32_t runPixels[kBlock];
    GifByteType runIndices[kBlock];
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &rgba[4 * (static_cast<std::size_t>(h - 1 - y) * w)];
        GifByteType* to = &out.current[static_cast<std::size_t>(y) * w];
        const GifByteType* before = &out.previous[static_cast<std::size_t>(y) * w];
        int first = w, last = -1;
        std::fill(runPixels, runPixels + kBlock, lastPixel);
        std::fill(runIndices, runIndices + kBlock, lastIndex);
        int x = 0;
        while (x < w) {
            if (x + kBlock <= w && std::memcmp(row + 4 * x, runPixels, sizeof runPixels) == 0) {
                std::memcpy(to + x, runIndices, kBlock);
                if (std::memcmp(before + x, runIndices, kBlock) != 0) {
                    for (int k = 0; k < kBlock; ++k) {
                        if (before[x + k] == lastIndex) continue;
                        if (first == w) first = x + k;
                        last = x + k;
                    }
                }
                x += kBlock;
                continue;
            }
            // Pixel by pixel to the end of the block, past a change of colour.
            const int end = std::min(w, x + kBlock);
            for (; x < end; ++x) {
                const uint8_t* from = row + 4 * x;
                uint32_t pixel;
                std::memcpy(&pixel, from, sizeof pixel);
                if (pixel != lastPixel) {
                    lastIndex = indexOf(uint32_t{from[0]} | uint32_t{from[1]} << 8 |
                                        uint32_t{from[2]} << 16);
                    lastPixel = pixel;
                }
                to[x] = lastIndex;
                if (lastIndex != before[x]) {
                    if (first == w) first = x;
                    last = x;
                }
            }
            std::fill(runPixels, runPixels + kBlock, lastPixel);
            std::fill(runIndices, runIndices + kBlock, lastIndex);
        }
        if (last < 0) continue;
        left = std::min(left, first), right = std::max(right, last);
        top = std::min(top, y), bottom = y;
    }
    return right >= 0;
}

}  // namespace

bool openGif(const char* path, bool force, int width, int height, std::string& problem) {
    out = GifOutput{};
    out.path = path, out.width = width, out.height = height;
    // Without `force`, O_EXCL makes the test for an existing file and the creation a single step,
    // so no file can appear between the two.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
    out.file = open(path, flags, 0666);
    if (out.file < 0) {
        problem = errno == EEXIST ? shownName(path) + " exists; pass --force to replace it"
                                  : "cannot write " + shownName(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat status;
    // A device or pipe given as the path is not a regular file, so a failure does not unlink it.
    out.ownFile = fstat(out.file, &status) == 0 && S_ISREG(status.st_mode);
    int error = 0;
    out.gif = EGifOpen(&out, writeBytes, &error);
    if (out.gif == nullptr) return failed(problem);
    EGifSetGifVersion(out.gif, true);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    out.previous.assign(pixels, 0), out.current.assign(pixels, 0);
    return true;
}

bool addGifFrame(const std::vector<uint8_t>& rgba, std::string& problem) {
    if (out.gif == nullptr) return failed(problem);
    if (out.frames == 0 && !startPalette(rgba)) return failed(problem);
    const int w = out.width, h = out.height;
    int left = 0, top = 0, right = w - 1, bottom = h - 1;
    const bool changed = indexFrame(rgba, left, top, right, bottom);
    if (out.frames == 0)  // the first frame whole
        left = 0, top = 0, right = w - 1, bottom = h - 1;
    else if (!changed)  // unchanged: one transparent pixel
        left = top = right = bottom = 0;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = kGifDelay;
    control.TransparentColor = out.frames > 0 ? 0 : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    const int width = right - left + 1, height = bottom - top + 1;
    if (EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(out.gif, left, top, width, height, false, nullptr) != GIF_OK)
        return failed(problem);
    out.line.resize(static_cast<std::size_t>(width));
    GifByteType* line = out.line.data();
    ImageData data(out);
    for (int y = top; y <= bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * w + left;
        const GifByteType* now = &out.current[at];
        const GifByteType* before = &out.previous[at];
        if (out.frames == 0) {
            std::memcpy(line, now, static_cast<std::size_t>(width));
        } else {
            for (int x = 0; x < width; ++x)
                line[x] = now[x] == before[x] ? 0 : now[x];  // unchanged: transparent
        }
        data.pixels(line, width);
    }
    if (!data.finish()) return failed(problem);
    out.previous.swap(out.current);
    ++out.frames;
    if (out.writeError) return failed(problem);
    return true;
}

bool finishGif(const std::string& comment, std::string& problem) {
    if (out.gif == nullptr) return failed(problem);
    const bool commented = EGifPutComment(out.gif, comment.c_str()) == GIF_OK;
    int error = 0;
    const bool closed = EGifCloseFile(out.gif, &error) == GIF_OK;  // writes the trailer
    // EGifCloseFile has released the encoder, so the pointer is cleared before failed can reach
    // abandonGif, which would close it again.
    out.gif = nullptr;
    if (!commented || !closed || out.writeError) return failed(problem);
    const int file = out.file;
    out.file = -1;
    if (close(file) != 0) {
        out.writeError = errno;
        return failed(problem);
    }
    return true;
}

// The encoder is closed before the descriptor because closing it still writes through out.file.
// Each field is cleared once dealt with, so a second call does nothing.
void abandonGif() {
    if (out.gif != nullptr) {
        int error = 0;
        EGifCloseFile(out.gif, &error);
        out.gif = nullptr;
    }
    if (out.file >= 0) close(out.file), out.file = -1;
    if (out.ownFile) unlink(out.path.c_str()), out.ownFile = false;
}
