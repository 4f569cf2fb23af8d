#pragma once

#include <vector>

// The console's two sounds are synthesized, not loaded: a decaying sine.
namespace tellwick::ToneSynth {

constexpr double kSampleRate = 44100.0;

struct Tone {
    double seconds;
    // 2π × frequency, in radians per second.
    double angularFrequency;
    float amplitude;
    // Time constant of the exponential decay, in seconds.
    double decay;
};

// A short, bright ping at 1720 Hz for a flip of the clock.
inline constexpr Tone kTick { 0.02, 10807.078728348888, 0.05f, 0.0064 };
// A lower, longer tap at 540 Hz for a button press.
inline constexpr Tone kClick { 0.05, 3392.9200658769764, 0.1f, 0.016 };

// Sample i is (float(sin(t × ω)) × amplitude) × float(exp(t / -decay)) with
// t = i / rate in double precision; the frame count is the whole part of
// rate × seconds.
std::vector<float> render(const Tone& tone, double sampleRate = kSampleRate);

} // namespace tellwick::ToneSynth
