// The monitor's SID read-out: registers decoded per voice and what the gate bookkeeping knows.
#include <cstdio>

#include "core/sched.h"
#include "sid/sid.h"

// Indexed by the attack nibble; each label is the matching SID_ENV_TIMES entry read at 1000 cycles
// per millisecond.
static const char* const SID_ATTACK_LABELS[16] = {
    "2ms", "8ms", "16ms", "24ms", "38ms", "56ms", "68ms", "80ms",
    "100ms", "250ms", "500ms", "800ms", "1s", "3s", "5s", "8s",
};
// Three times the attack times, for decay and release alike. Entries 10 and 11 come to 1.5 s and
// 2.4 s and are shown in whole seconds.
static const char* const SID_DECAY_LABELS[16] = {
    "6ms", "24ms", "48ms", "72ms", "114ms", "168ms", "204ms", "240ms",
    "300ms", "750ms", "1s", "2s", "3s", "9s", "15s", "24s",
};
// Control bits from bit 7 down to bit 0.
static const char* const SID_CONTROL_NAMES[8] = {
    "NSE ", "PUL ", "SAW ", "TRI ", "TEST ", "RING ", "SYNC ", "GATE ",
};

// The phase the estimate would reach now, without advancing the bookkeeping.
static const char* sid_phase_text(int voice) {
    const SidGateShadow& gate = sid_gate[voice];
    const SidEnvelopeTimes times = sid_envelope_times(voice);
    const uint32_t attack = times.attack, decay = times.decay, release = times.release;
    const uint32_t elapsed = Cycle - gate.gate_cycle;
    switch (gate.state) {
    case ENV_ATTACK:
        // With attack 0, decay 0 and sustain 8, attack is 2000 cycles and decay (255 - 136) * 6000
        // / 255 = 2800, so Sustain shows from cycle 4801.
        if (elapsed > attack + decay) return "Sustain";
        return elapsed > attack ? "Decay" : "Attack";
    case ENV_DECAY: return elapsed > decay ? "Sustain" : "Decay";
    case ENV_SUSTAIN: return "Sustain";
    case ENV_RELEASE: return elapsed > release ? "Off" : "Release";
    case ENV_OFF:
    default: return "Off";
    }
}

void sid_dump() {
    printf("%s SidOff: %d\n", SID_BACKEND_BANNER, SidOff);
    printf("Overall volume %d\n", sid_regs[SID_MODE_VOLUME] & 15);
    for (int v = 0; v < 3; v++) {
        const uint8_t* regs = sid_regs + SID_VOICE_REGISTERS * v;
        int frequency = sid_voice_frequency(v);
        // Computed in double because a 16-bit frequency times the clock would overflow 32 bits.
        int hz = int(frequency * double(PAL_CLOCK_HZ) / 16777216.0);
        int pulse_width = regs[SID_PW_LO] | (regs[SID_PW_HI] & 0x0F) << 8;
        printf("Voice %d:\n", v);
        printf("Frequency: $%04X=%d = %d Hz, ", frequency, frequency, hz);
        // Dividing by 41 approximates percent of the 12-bit range: 2048 prints 49, 4095 prints 99.
        printf("Pulsewidth: $%04X = %d = %d %%\n", pulse_width, pulse_width, pulse_width / 41);
        const char* bits[8];
        // Clear bits give an empty string, so all eight %s have an argument.
        for (int b = 0; b < 8; b++) bits[b] = (regs[SID_CONTROL] & (0x80 >> b)) ? SID_CONTROL_NAMES[b] : "";
        printf("Control: %s%s%s%s%s%s%s%s\n", bits[0], bits[1], bits[2], bits[3], bits[4], bits[5],
               bits[6], bits[7]);
        uint8_t ad = regs[SID_ATTACK_DECAY];
        uint8_t sr = regs[SID_SUSTAIN_RELEASE];
        printf("Attack %d=%s", ad >> 4, SID_ATTACK_LABELS[ad >> 4]);
        printf(" Decay %d=%s", ad & 15, SID_DECAY_LABELS[ad & 15]);
        printf(" Sustain %d", sr >> 4);
        printf(" Release %d=%s", sr & 15, SID_DECAY_LABELS[sr & 15]);
        // Signed, so a stamp rebased below 0 prints as negative.
        printf("\nEmulation: Voice: %s Cycle: %d State: ", sid_gate[v].audible ? "YES" : "NO",
               int32_t(sid_gate[v].gate_cycle));
        printf("%s\t", sid_phase_text(v));
        // This call may advance the phase and move gate_cycle to the attack's end, so the stamp is
        // printed before it.
        printf("Envelope %d\n", sid_envelope_level(v));
        printf("\n");
    }
}
