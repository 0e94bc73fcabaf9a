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

SidEnvelopeTimes sid_envelope_times(int voice) {
    const uint8_t* regs = sid_regs + SID_VOICE_REGISTERS * voice;
    const uint64_t sustain = SID_SUSTAIN_STEP * uint32_t(regs[SID_SUSTAIN_RELEASE] >> 4);
    SidEnvelopeTimes times;
    times.attack = SID_ENV_TIMES[regs[SID_ATTACK_DECAY] >> 4];
    times.decay_full = SID_DECAY_FACTOR * SID_ENV_TIMES[regs[SID_ATTACK_DECAY] & 15];
    times.release_full = SID_DECAY_FACTOR * SID_ENV_TIMES[regs[SID_SUSTAIN_RELEASE] & 15];
    times.decay = uint32_t((SID_LEVEL_MAX - sustain) * times.decay_full / SID_LEVEL_MAX);
    times.release = uint32_t(sustain * times.release_full / SID_LEVEL_MAX);
    return times;
}

// Levels are counted at the rates the synthesizer plays: 255 levels per attack time up, 255 per
// three attack times down.
int sid_envelope_level(int voice) {
    SidGateShadow& gate = sid_gate[voice];
    const uint8_t* regs = sid_regs + SID_VOICE_REGISTERS * voice;
    const SidEnvelopeTimes times = sid_envelope_times(voice);
    const uint32_t sustain = SID_SUSTAIN_STEP * uint32_t(regs[SID_SUSTAIN_RELEASE] >> 4);
    // Elapsed time as a modular difference, so a stamp that the rebase moved below 0 still
    // gives the true distance. Products are widened: a slow decay overflows 32 bits.
    uint32_t elapsed = Cycle - gate.gate_cycle;
    auto fallen = [](uint32_t cycles, uint32_t full) { return uint32_t(uint64_t(cycles) * SID_LEVEL_MAX / full); };
    switch (gate.state) {
    case ENV_ATTACK:
        if (elapsed > times.attack + times.decay) {
            gate.state = ENV_SUSTAIN;
            return int(sustain);
        }
        if (elapsed > times.attack) {
            gate.gate_cycle += times.attack;
            gate.state = ENV_DECAY;
            return int(SID_LEVEL_MAX - fallen(elapsed - times.attack, times.decay_full));
        }
        return int(uint64_t(elapsed) * SID_LEVEL_MAX / times.attack);
    case ENV_DECAY:
        if (elapsed > times.decay) {
            gate.state = ENV_SUSTAIN;
            return int(sustain);
        }
        return int(SID_LEVEL_MAX - fallen(elapsed, times.decay_full));
    case ENV_SUSTAIN:
        return int(sustain);   // a sustain write takes effect at once
    case ENV_RELEASE:
        // The release starts from the sustain level, whatever the gate-off interrupted.
        if (elapsed > times.release) {
            gate.state = ENV_OFF;
            return 0;
        }
        return int(sustain - fallen(elapsed, times.release_full));
    case ENV_OFF:
    default:
        return 0;
    }
}
