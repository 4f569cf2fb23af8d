#include "Tellwick/spend/ToneSynth.h"

#include <cmath>

namespace tellwick::ToneSynth {

std::vector<float> render(const Tone& tone, double sampleRate)
{
    const auto frames = static_cast<std::size_t>(sampleRate * tone.seconds);
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        const double envelope = std::exp(t / -tone.decay);
        const double wave = std::sin(t * tone.angularFrequency);
        samples[i] = (static_cast<float>(wave) * tone.amplitude) * static_cast<float>(envelope);
    }
    return samples;
}

} // namespace tellwick::ToneSynth
