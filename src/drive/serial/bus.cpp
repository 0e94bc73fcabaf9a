// The bus state machine seen from the drive (LISTEN, TALK, secondary addresses, bytes, UNLISTEN,
// UNTALK) and the byte-level read and write of a channel.
#include <cstring>

#include "drive/serial/cbm.h"

// Runs the drive's side of the serial bus as a state machine held in globals. LISTEN or TALK
// selects the device, the secondary address selects the channel and the next state, and that state
// decides where bytes go. OPEN and CLOSE only take effect at UNLISTEN, as does a command sent
// without a carriage return. Every iec_ call starts by clearing iec_status, while cbm_write_byte
// and cbm_read_byte only set it on trouble or end of file.
int iec_status;
int cbm_device_number = 8;
int iec_bus_state;
int iec_addressed_device;
int iec_current_channel;
CbmChannel cbm_channels[CBM_CHANNELS];
// Channels start closed: a zeroed handle would name standard input, which the first reset closes.
[[maybe_unused]] static const bool cbm_channels_start_closed = [] {
    // The lambda runs during static initialisation; the bool exists only to trigger it.
    for (CbmChannel& ch : cbm_channels) {
        ch.handle = HANDLE_CLOSED;
        ch.created_dir = -1;
    }
    return true;
}();

enum : int { ERR_FILE_NOT_OPEN = 61 };
constexpr int SECONDARY_DATA = 0x6, SECONDARY_CLOSE = 0xE, SECONDARY_OPEN = 0xF;

static bool iec_addressed() {
    return iec_addressed_device == cbm_device_number;
}

static bool is_command_handle(int handle) {
    return handle == HANDLE_COMMAND || handle == HANDLE_IMPLICIT_COMMAND;
}

// Channel 15 used without an OPEN is open for a single LISTEN or TALK. A channel opened properly
// has HANDLE_COMMAND and is left alone.
static void iec_close_implicit(CbmChannel& ch) {
    if (ch.handle == HANDLE_IMPLICIT_COMMAND) {
        ch.handle = HANDLE_CLOSED;
        ch.flags = 0;
    }
}

void iec_listen(int device) {
    iec_status = 0;
    iec_addressed_device = device;
    // The bus state is not changed for another device; the stored address makes the secondary
    // address that follows fail as well.
    if (!iec_addressed()) iec_status = IEC_NOT_PRESENT;
    else iec_bus_state = BUS_LISTEN;
}

void iec_talk(int device) {
    iec_status = 0;
    iec_addressed_device = device;
    if (!iec_addressed()) iec_status = IEC_NOT_PRESENT;
    else iec_bus_state = BUS_TALK;
}

void iec_seclisten(int secondary) {
    iec_status = 0;
    if (!iec_addressed() || !(iec_bus_state & BUS_LISTEN)) {
        iec_status = IEC_NOT_PRESENT;
        return;
    }
    // The low four bits are the channel, the high four the action: 0xF2 opens channel 2, 0x6F
    // sends data to channel 15, 0xE2 closes channel 2.
    iec_current_channel = secondary & 15;
    CbmChannel& ch = cbm_channels[iec_current_channel];
    switch ((secondary >> 4) & 15) {
    case SECONDARY_CLOSE: iec_bus_state = BUS_CLOSE; break;
    case SECONDARY_OPEN:
        // Bytes of the name are appended from here until UNLISTEN.
        ch.name_length = 0;
        ch.name[0] = 0;
        iec_bus_state = BUS_NAME;
        break;
    case SECONDARY_DATA:
        if (iec_current_channel == CBM_COMMAND_CHANNEL) {
            if (ch.handle == HANDLE_CLOSED) {
                ch.handle = HANDLE_IMPLICIT_COMMAND;
                ch.flags = CH_OPEN;
            }
            ch.flags |= CH_WRITE;
            // An unread reply is dropped. With count and end both 0, the next TALK loads the
            // current message.
            ch.pos = 0;
            ch.count = 0;
            ch.end = 0;
        }
        iec_bus_state = BUS_LISTEN;
        break;
    default: break;
    }
}

void iec_iecout(int byte) {
    iec_status = 0;
    CbmChannel& ch = cbm_channels[iec_current_channel];
    if (iec_bus_state == BUS_NAME) {
        // Bytes past the 63rd are dropped without a status, which leaves room for the closing
        // zero.
        if (ch.name_length < CBM_OPEN_NAME_MAX) ch.name[ch.name_length++] = char(byte);
    } else if (iec_bus_state == BUS_LISTEN) {
        if (ch.flags & CH_OPEN) cbm_write_byte(iec_current_channel, byte);
        else iec_status = IEC_READ_TIMEOUT;
    } else {
        iec_status = IEC_READ_TIMEOUT;
    }
}

void iec_unlisten() {
    iec_status = 0;
    int channel = iec_current_channel;
    CbmChannel& ch = cbm_channels[channel];
    switch (iec_bus_state) {
    case BUS_NAME:
        iec_bus_state = BUS_IDLE;
        ch.name[ch.name_length] = 0;
        // CH_OPEN is set only after a successful open; iec_iecout and iec_sectalk rely on it.
        if (cbm_open(channel, ch.name) == 0) ch.flags |= CH_OPEN;
        break;
    case BUS_LISTEN:
        // Runs a command sent without a carriage return. One that ended in 13 has already run in
        // cbm_write_byte and left pos at 0, so it does not run twice.
        if (is_command_handle(ch.handle) && ch.pos != 0) {
            int length = ch.pos;
            // Cleared before the command runs, so that whatever the command leaves in the channel
            // is not overwritten afterwards.
            ch.pos = 0;
            ch.count = 0;
            cbm_execute_command(reinterpret_cast<const char*>(ch.buffer), length);
        }
        iec_close_implicit(cbm_channels[channel]);
        iec_bus_state = BUS_IDLE;
        break;
    case BUS_CLOSE:
        cbm_close(channel);
        cbm_channels[channel].flags = 0;
        iec_bus_state = BUS_IDLE;
        break;
    default: iec_status = IEC_READ_TIMEOUT; break;
    }
}

void iec_sectalk(int secondary) {
    iec_status = 0;
    if (!iec_addressed() || !(iec_bus_state & BUS_TALK)) {
        iec_status = IEC_NOT_PRESENT;
        return;
    }
    iec_current_channel = secondary & 15;
    CbmChannel& ch = cbm_channels[iec_current_channel];
    if (iec_current_channel == CBM_COMMAND_CHANNEL) {
        if (ch.handle == HANDLE_CLOSED) {
            ch.handle = HANDLE_IMPLICIT_COMMAND;
            ch.flags = CH_OPEN | CH_READ;
        }
        // A reply half read stays where it is, so GET#15 loops read all of it.
        if (cbm_reply_reload || ch.count >= ch.end) cbm_set_reply(cbm_message, int(strlen(cbm_message)));
        return;
    }
    if (ch.flags & CH_OPEN) return;
    // An error already standing is kept, as it tells more than 61 does.
    if (cbm_error_code == 0) cbm_set_error(ERR_FILE_NOT_OPEN, 0, 0);
    iec_status = IEC_READ_TIMEOUT;
}

void iec_untalk() {
    iec_status = 0;
    if (iec_bus_state & BUS_TALK) iec_bus_state &= ~BUS_TALK;
    else iec_status = IEC_READ_TIMEOUT;
    // Done even when the drive was not talking, so an implicit channel 15 does not stay open.
    iec_close_implicit(cbm_channels[CBM_COMMAND_CHANNEL]);
}

int iec_iecin() {
    iec_status = 0;
    if (iec_bus_state & BUS_TALK) return cbm_read_byte(iec_current_channel);
    iec_status = IEC_READ_TIMEOUT;
    return 13;
}

// The order of the tests matters: a buffer channel has a negative handle and would be refused by
// the file test at the end.
void cbm_write_byte(int channel, int byte) {
    CbmChannel& ch = cbm_channels[channel];
    if (ch.handle == HANDLE_CLOSED) {
        if (cbm_error_code == 0) cbm_set_error(ERR_FILE_NOT_OPEN, 0, 0);
        iec_status = IEC_WRITE_REFUSED;
        return;
    }
    if (ch.handle == HANDLE_BUFFER) {
        // At 256 the buffer is full, and further bytes are refused until the position is moved
        // back, for example by B-P.
        if (ch.pos >= 256) {
            iec_status = IEC_WRITE_REFUSED;
            return;
        }
        ch.buffer[ch.pos++] = uint8_t(byte);
        ch.count++;
        return;
    }
    if (channel == CBM_COMMAND_CHANNEL) {
        // A carriage return runs the command at once and is not part of it; an empty line does
        // nothing.
        if (byte == 13) {
            int length = ch.pos;
            ch.pos = 0;
            ch.count = 0;
            if (length != 0) cbm_execute_command(reinterpret_cast<const char*>(ch.buffer), length);
        } else if (ch.pos < CBM_COMMAND_MAX) {
            // Bytes past the 63rd are dropped silently, and the kept part still runs.
            ch.buffer[ch.pos++] = uint8_t(byte);
            ch.count++;
        }
        return;
    }
    // Bytes for a channel not open for writing are refused instead of landing in its buffer.
    if (!(ch.flags & CH_WRITE) || ch.handle < 0) {
        iec_status = IEC_WRITE_REFUSED;
        return;
    }
    ch.buffer[ch.pos++] = uint8_t(byte);
    ch.count++;
    // A full buffer must be emptied now, since the next byte would land behind its end.
    if (ch.pos == 256) cbm_flush_buffer(channel);
}

int cbm_read_byte(int channel) {
    CbmChannel& ch = cbm_channels[channel];
    if (ch.handle == HANDLE_CLOSED) {
        if (cbm_error_code == 0) cbm_set_error(ERR_FILE_NOT_OPEN, 0, 0);
        iec_status = IEC_READ_TIMEOUT;
        return 13;
    }
    int result = 13;
    if (ch.count >= ch.end || ch.pos >= 256) {
        iec_status = IEC_READ_TIMEOUT;
    } else {
        result = ch.buffer[ch.pos++];
        ch.count++;
        // Refilled right after the last byte is taken, so that the end test below sees the new
        // state. A U1 block has count and end at 256 here and is not refilled.
        if (ch.pos == 256 && (ch.handle == HANDLE_LISTING || ch.end > ch.count)) cbm_fill_buffer(channel);
    }
    // End of file is reported with the last byte and for every read after it.
    if (ch.count >= ch.end) {
        // Replaces the timeout set above when nothing was left.
        iec_status = IEC_EOF;
        if (channel == CBM_COMMAND_CHANNEL) {
            // Reading the message to its end clears the error. The byte to return was taken
            // before, so the new reply does not affect it.
            cbm_set_error(0, 0, 0);
            cbm_set_reply(cbm_message, int(strlen(cbm_message)));
            cbm_reply_reload = 1;   // this reply has been read to its end
        }
    }
    return result;
}
