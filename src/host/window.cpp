// The SDL2 window: the video card's picture at an integer scale with square pixels, on the
// overscan colour as a VGA monitor shows it, and the PC keyboard by physical key position.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>

#include "host/host.h"

constexpr int WINDOW_WIDTH = 800;     // until the window has a picture, and where the desktop
constexpr int WINDOW_HEIGHT = 600;    // does not give its size
constexpr int FIRST_BAND = 16;        // overscan around the picture in the first window
constexpr int DEFAULT_REFRESH_HZ = 60;   // when the display does not say

using WindowClock = std::chrono::steady_clock;

struct HostWindow {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;         // the picture at one pixel per pixel
    int texture_width, texture_height;
    int picture_width, picture_height;   // the part of the texture the last frame used
    uint32_t overscan;            // 0x00RRGGBB of the last frame
    std::vector<uint32_t> pixels; // the last frame, converted through the DAC
    WindowClock::duration refresh;      // one refresh of the host's display
    WindowClock::time_point presented;  // when the window last showed a frame
    bool frame_pending;           // a frame has ended since then
    bool shown;                   // the window has been sized for a picture and shown
    int title;                    // the PcConsoleWait the title tells of
};
static HostWindow win;

// Drivers SDL takes when no display answers: they draw where nobody sees it.
static bool shows_nothing(const char* driver) {
    return !driver || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

static bool init_video() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

bool host_window_open(std::string* error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    const char* display = getenv("DISPLAY");
    const std::string named = std::string("the display DISPLAY=") + (display ? display : "");
    if (!host_quietly(init_video)) {
        *error = named + " does not answer (" + SDL_GetError() + ")";
        SDL_Quit();
        return false;
    }
    if (shows_nothing(SDL_GetCurrentVideoDriver())) {
        *error = named + " does not answer";
        SDL_Quit();
        return false;
    }
    win.window = SDL_CreateWindow(host_window_title(PC_CONSOLE_IDLE), SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, WINDOW_WIDTH, WINDOW_HEIGHT,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (win.window) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        host_window_close();
        return false;
    }
    // Keys are taken as scancodes; no text input or input method is wanted.
    SDL_StopTextInput();
    // A monitor shows the card's memory once a refresh, whatever the program writes meanwhile.
    SDL_DisplayMode mode;
    int hz = DEFAULT_REFRESH_HZ;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(win.window), &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    win.refresh = std::chrono::duration_cast<WindowClock::duration>(std::chrono::seconds(1)) / hz;
    atexit(host_window_close);
    return true;
}

void host_window_close() {
    host_audio_close_device();
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    win = HostWindow{};
}

int host_picture_scale(int window_width, int window_height, int picture_width, int picture_height) {
    if (picture_width <= 0 || picture_height <= 0) return 1;
    int sx = window_width / picture_width, sy = window_height / picture_height;
    int s = sx < sy ? sx : sy;
    return s >= 1 ? s : 1;
}

void host_first_window_size(int desktop_width, int desktop_height, int picture_width,
                            int picture_height, int* width, int* height) {
    int scale = host_picture_scale(desktop_width - 2 * FIRST_BAND, desktop_height - 2 * FIRST_BAND,
                                   picture_width, picture_height);
    *width = picture_width * scale + 2 * FIRST_BAND;
    *height = picture_height * scale + 2 * FIRST_BAND;
    if (*width > desktop_width) *width = desktop_width;
    if (*height > desktop_height) *height = desktop_height;
}

const char* host_window_title(PcConsoleWait wait) {
    switch (wait) {
    case PC_CONSOLE_KEY: return "Palomir - paused: press Return in the terminal or here";
    case PC_CONSOLE_LINE: return "Palomir - monitor: the terminal waits for a command";
    default: return "Palomir";
    }
}

static void set_title(PcConsoleWait wait) {
    if (win.title == wait) return;
    win.title = wait;
    SDL_SetWindowTitle(win.window, host_window_title(wait));
}

// The first picture sizes the window for itself, as large as the desktop lets it be.
static void show_window() {
    win.shown = true;
    SDL_Rect usable;
    int width = WINDOW_WIDTH, height = WINDOW_HEIGHT;
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(win.window), &usable) == 0) {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(win.window, &top, &left, &bottom, &right);
        host_first_window_size(usable.w - left - right, usable.h - top - bottom, win.picture_width,
                               win.picture_height, &width, &height);
    }
    SDL_SetWindowSize(win.window, width, height);
    SDL_SetWindowPosition(win.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(win.window);
}

static void draw() {
    SDL_SetRenderDrawColor(win.renderer, uint8_t(win.overscan >> 16), uint8_t(win.overscan >> 8),
                           uint8_t(win.overscan), 255);
    SDL_RenderClear(win.renderer);
    if (win.texture && win.picture_width > 0 && win.picture_height > 0) {
        int w, h;
        SDL_GetRendererOutputSize(win.renderer, &w, &h);
        int scale = host_picture_scale(w, h, win.picture_width, win.picture_height);
        SDL_Rect src = {0, 0, win.picture_width, win.picture_height};
        SDL_Rect dst = {(w - win.picture_width * scale) / 2, (h - win.picture_height * scale) / 2,
                        win.picture_width * scale, win.picture_height * scale};
        SDL_RenderCopy(win.renderer, win.texture, &src, &dst);
    }
    SDL_RenderPresent(win.renderer);
}

void host_window_present() {
    if (!win.renderer) return;
    PcScreen screen;
    pc_get_screen(&screen);
    int width, height;
    host_picture_size(screen, &width, &height);
    win.overscan = host_dac_colour(screen, screen.overscan);
    win.picture_width = width;
    win.picture_height = height;
    if (width > 0 && height > 0) {
        if (!win.texture || width > win.texture_width || height > win.texture_height) {
            if (win.texture) SDL_DestroyTexture(win.texture);
            win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height);
            win.texture_width = win.texture ? width : 0;
            win.texture_height = win.texture ? height : 0;
        }
        win.pixels.resize(size_t(width) * size_t(height));
        host_picture_draw(screen, win.pixels.data(), width);
        SDL_Rect area = {0, 0, width, height};
        if (win.texture)
            SDL_UpdateTexture(win.texture, &area, win.pixels.data(), int(width * sizeof(uint32_t)));
        if (!win.shown) show_window();
    }
    draw();
    win.presented = WindowClock::now();
    win.frame_pending = false;
}

// A frame ends while the C64 runs: the console no longer waits.
void host_window_frame_end() {
    if (!win.renderer) return;
    set_title(PC_CONSOLE_IDLE);
    win.frame_pending = true;
    if (WindowClock::now() - win.presented < win.refresh) return;
    host_window_present();
    host_window_poll();
}

void host_window_show_last_frame() {
    if (win.frame_pending) host_window_present();
}

void host_window_poll() {
    if (!win.renderer) return;
    if (PcConsoleWait wait = pc_console_wait()) set_title(wait);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            host_end_program(0);
            break;
        case SDL_KEYDOWN:
            // A held key's auto-repeat arrives as further presses: repeated make codes.
            host_key_press(event.key.keysym.scancode);
            break;
        case SDL_KEYUP:
            host_key_release(event.key.keysym.scancode);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) host_keys_release_all();
            else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                     event.window.event == SDL_WINDOWEVENT_EXPOSED)
                draw();
            break;
        default:
            break;
        }
    }
}
