// PALOMIR_SCREENSHOT: what the screen showed when the program ended, as a PNG file.
//
// The exit path switches to text mode before the process ends, so the screen is kept when the
// end begins: before every mode set that leaves a graphics mode, and when the host itself ends
// the program. The file is written at process exit from the last graphics screen kept, or from
// the text screen when the program never left text mode.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

void host_snapshot_take(HostSnapshot* snapshot) {
    PcScreen screen;
    pc_get_screen(&screen);
    snapshot->taken = true;
    snapshot->mode = screen.mode;
    host_picture_size(screen, &snapshot->width, &snapshot->height);
    snapshot->overscan = screen.overscan;
    if (screen.dac) memcpy(snapshot->dac, screen.dac, sizeof snapshot->dac);
    else memset(snapshot->dac, 0, sizeof snapshot->dac);
    snapshot->text.assign(size_t(2 * HOST_TEXT_COLUMNS * HOST_TEXT_ROWS), 0);
    if (screen.text) memcpy(snapshot->text.data(), screen.text, snapshot->text.size());
    snapshot->pixels.clear();
    if (screen.mode != PC_VIDEO_TEXT) {
        snapshot->pixels.assign(size_t(snapshot->width) * size_t(snapshot->height), 0);
        for (int y = 0; screen.pixels && y < snapshot->height; y++)
            memcpy(&snapshot->pixels[size_t(y) * size_t(snapshot->width)],
                   screen.pixels + size_t(y) * size_t(screen.pitch), size_t(snapshot->width));
    }
}

PcScreen host_snapshot_screen(const HostSnapshot& snapshot) {
    PcScreen screen{};
    screen.mode = snapshot.mode;
    screen.width = snapshot.mode == PC_VIDEO_TEXT ? HOST_TEXT_COLUMNS : snapshot.width;
    screen.height = snapshot.mode == PC_VIDEO_TEXT ? HOST_TEXT_ROWS : snapshot.height;
    screen.pitch = snapshot.width;
    screen.pixels = snapshot.pixels.empty() ? nullptr : snapshot.pixels.data();
    screen.dac = snapshot.dac;
    screen.overscan = snapshot.overscan;
    screen.text = snapshot.text.empty() ? nullptr : snapshot.text.data();
    return screen;
}

void host_screenshot_image(const HostSnapshot& snapshot, std::vector<uint32_t>* image, int* width,
                           int* height) {
    PcScreen screen = host_snapshot_screen(snapshot);
    int picture_width, picture_height;
    host_picture_size(screen, &picture_width, &picture_height);
    *width = picture_width + 2 * HOST_SCREENSHOT_BAND;
    *height = picture_height + 2 * HOST_SCREENSHOT_BAND;
    image->assign(size_t(*width) * size_t(*height), host_dac_colour(screen, screen.overscan));
    host_picture_draw(screen, image->data() + HOST_SCREENSHOT_BAND * *width + HOST_SCREENSHOT_BAND,
                      *width);
}

// ---- PNG: signature, IHDR, one IDAT of zlib data, IEND ----

static void put_be32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out->insert(out->end(), b, b + 4);
}

// A chunk: length, type, data, and the CRC of type and data.
static void put_chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t size) {
    put_be32(out, uint32_t(size));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    if (size) out->insert(out->end(), data, data + size);
    uLong crc = crc32(0L, out->data() + start, uInt(out->size() - start));
    put_be32(out, uint32_t(crc));
}

bool host_png_write_fd(int fd, const uint32_t* pixels, int width, int height) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint8_t BIT_DEPTH = 8, COLOUR_TYPE_RGB = 2, FILTER_NONE = 0;
    if (width <= 0 || height <= 0) {
        errno = EINVAL;
        return false;
    }
    // Each row: its filter byte, then R, G, B per pixel.
    size_t row_bytes = 1 + 3 * size_t(width);
    std::vector<uint8_t> raw(row_bytes * size_t(height));
    for (int y = 0; y < height; y++) {
        uint8_t* row = &raw[row_bytes * size_t(y)];
        row[0] = FILTER_NONE;
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[1 + 3 * x] = uint8_t(p >> 16);
            row[2 + 3 * x] = uint8_t(p >> 8);
            row[3 + 3 * x] = uint8_t(p);
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        errno = ENOMEM;
        return false;
    }

    std::vector<uint8_t> file(SIGNATURE, SIGNATURE + 8);
    std::vector<uint8_t> header;
    put_be32(&header, uint32_t(width));
    put_be32(&header, uint32_t(height));
    const uint8_t rest[5] = {BIT_DEPTH, COLOUR_TYPE_RGB, 0, 0, 0};  // deflate, adaptive, no interlace
    header.insert(header.end(), rest, rest + 5);
    put_chunk(&file, "IHDR", header.data(), header.size());
    put_chunk(&file, "IDAT", packed.data(), packed_size);
    put_chunk(&file, "IEND", nullptr, 0);

    return host_write_all(fd, file.data(), file.size()) == long(file.size());
}

bool host_png_write(const char* path, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) {
        errno = EINVAL;
        return false;
    }
    HostOutput out;
    if (!host_output_create(&out, nullptr, path)) return false;
    if (host_png_write_fd(out.fd, pixels, width, height)) return host_output_commit(&out);
    int error = errno;
    host_output_abandon(&out);
    errno = error;
    return false;
}

// ---- The screenshot of this run ----

static HostOutput screenshot;   // made at start-up, written at exit
static HostSnapshot last_graphics;

void host_screenshot_capture() {
    if (screenshot.fd < 0) return;
    PcScreen screen;
    pc_get_screen(&screen);
    if (screen.mode != PC_VIDEO_TEXT) host_snapshot_take(&last_graphics);
}

static void write_at_exit() {
    if (screenshot.fd < 0) return;
    HostSnapshot text_screen;
    const HostSnapshot* shown = &last_graphics;
    if (!last_graphics.taken) {
        host_snapshot_take(&text_screen);
        shown = &text_screen;
    }
    std::vector<uint32_t> image;
    int width, height;
    host_screenshot_image(*shown, &image, &width, &height);
    if (host_png_write_fd(screenshot.fd, image.data(), width, height)) {
        host_output_commit(&screenshot);
        return;
    }
    // No half picture is left behind: the file that was there stays.
    host_output_failure(screenshot.setting, screenshot.path.c_str(), errno);
    host_output_abandon(&screenshot);
}

bool host_screenshot_enable(const char* path, std::string* error) {
    static bool registered;
    if (!host_output_create(&screenshot, "PALOMIR_SCREENSHOT", path)) {
        *error = host_output_message("PALOMIR_SCREENSHOT", path, errno);
        return false;
    }
    if (!registered) atexit(write_at_exit);
    registered = true;
    return true;
}
