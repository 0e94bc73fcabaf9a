// The console's characters: text the program writes to the console as a DOS console shows it,
// bytes $80-$FF as the characters of code page 437, written to the host's standard output as
// UTF-8. Control codes and DEL pass as they are.
#include <cstdio>

#include "pc/pc_devices.h"

// Code page 437's upper half as Unicode code points.
static const uint16_t CP437_UPPER[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // $80 Çüéâäàåç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // $88 êëèïîìÄÅ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // $90 ÉæÆôöòûù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,   // $98 ÿÖÜ¢£¥₧ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // $A0 áíóúñÑªº
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // $A8 ¿⌐¬½¼¡«»
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // $B0 ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,   // $B8 ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // $C0 └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,   // $C8 ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // $D0 ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,   // $D8 ╪┘┌█▄▌▐▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,   // $E0 αßΓπΣσµτ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,   // $E8 ΦΘΩδ∞φε∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // $F0 ≡±≥≤⌠⌡÷≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,   // $F8 °∙·√ⁿ²■ and no-break space
};

// Appends the UTF-8 form of one console byte; returns the new length.
static size_t put_utf8(uint8_t byte, char* out, size_t length) {
    if (byte < 0x80) {
        out[length++] = char(byte);
        return length;
    }
    const uint16_t code = CP437_UPPER[byte - 0x80];
    if (code < 0x800) {
        out[length++] = char(0xC0 | code >> 6);
    } else {
        out[length++] = char(0xE0 | code >> 12);
        out[length++] = char(0x80 | (code >> 6 & 0x3F));
    }
    out[length++] = char(0x80 | (code & 0x3F));
    return length;
}

size_t console_to_utf8(const char* bytes, size_t count, char* out) {
    size_t length = 0;
    for (size_t i = 0; i < count; i++) length = put_utf8(uint8_t(bytes[i]), out, length);
    return length;
}

void pc_console_write(const char* bytes, size_t count) {
    constexpr size_t CHUNK = 256;
    char utf8[CHUNK * CONSOLE_UTF8_MAX];
    for (size_t done = 0; done < count; done += CHUNK) {
        const size_t n = count - done < CHUNK ? count - done : CHUNK;
        fwrite(utf8, 1, console_to_utf8(bytes + done, n, utf8), stdout);
    }
}
