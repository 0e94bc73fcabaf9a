// The ENV3 estimate: an envelope level computed from the gate bookkeeping alone, the same in
// every build, advanced only when somebody asks for it.
#include "core/sched.h"
#include "sid/sid.h"

const uint32_t SID_ENV_TIMES[16] = {
    2000, 8000, 16000, 24000, 38000, 56000, 68000, 80000,
    100000, 250000, 500000, 800000, 1000000, 3000000, 5000000, 8000000,
};

constexpr uint32_t SID_DECAY_FACTOR = 3;   // decay and release take three attack times
constexpr uint32_t SID_LEVEL_MAX = 255;
constexpr uint32_t SID_SUSTAIN_STEP = 17;  // sustain nibble 15 is level 255

int sid_envelope_level(int voice) {
    SidGateShadow& gate = sid_gate[voice];
    const uint8_t* regs = sid_regs + SID_VOICE_REGISTERS * voice;
    uint32_t attack = SID_ENV_TIMES[regs[SID_ATTACK_DECAY] >> 4];
    uint32_t decay = SID_DECAY_FACTOR * SID_ENV_TIMES[regs[SID_ATTACK_DECAY] & 15];
    uint32_t sustain_nibble = regs[SID_SUSTAIN_RELEASE] >> 4;
    // The estimate's release lasts one attack time, not three.
    uint32_t release = SID_ENV_TIMES[regs[SID_SUSTAIN_RELEASE] & 15];
    uint32_t sustain = SID_SUSTAIN_STEP * sustain_nibble;
    // Elapsed time as a modular difference, so a stamp that the rebase moved below 0 still
    // gives the true distance. Products are widened: a slow decay overflows 32 bits.
    uint32_t elapsed = Cycle - gate.gate_cycle;
    switch (gate.state) {
    case ENV_ATTACK:
        if (elapsed > attack + decay) {
            gate.state = ENV_SUSTAIN;
            return int(sustain);
        }
        if (elapsed > attack) {
            gate.gate_cycle += attack;
            gate.state = ENV_DECAY;
            return int(SID_LEVEL_MAX - uint64_t(SID_LEVEL_MAX - sustain) * (elapsed - attack) / decay);
        }
        return int(uint64_t(elapsed) * SID_LEVEL_MAX / attack);
    case ENV_DECAY:
        if (elapsed > decay) {
            gate.state = ENV_SUSTAIN;
            return int(sustain);
        }
        return int(SID_LEVEL_MAX - uint64_t(SID_LEVEL_MAX - sustain) * elapsed / decay);
    case ENV_SUSTAIN:
        return int(sustain);   // a sustain write takes effect at once
    case ENV_RELEASE:
        // The release starts from the sustain level, whatever the gate-off interrupted.
        if (elapsed > release) {
            gate.state = ENV_OFF;
            return 0;
        }
        return int(sustain - uint64_t(elapsed) * SID_SUSTAIN_STEP * sustain_nibble / release);
    case ENV_OFF:
    default:
        return 0;
    }
}
