#include "voicestack/listen/EchoLikeness.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

namespace voicestack {

namespace {

using Complex = std::complex<double>;

// Below this level (about -60 dBFS) a stretch of what was played is
// silence, and nothing heard can be its echo.
constexpr double kAudibleRms = 32768.0 / 1000.0;

// The short spectra: 16 ms of sound each, one every 2 ms. Long enough to
// hold what the canceller leaves of an echo, which is the voice smeared over
// some milliseconds (8 ms spectra explained a leak only a third); short
// enough that a 100 ms onset spans several of them and another voice's
// chance agreement with the voice stays small.
constexpr int kFrame = 256;
constexpr int kBins = kFrame / 2 + 1;
constexpr int kHop = 32;
// The delays are tried this far apart; a delay between two of them is a
// phase turn in each bin, which the per-bin filter takes up.
constexpr int kDelayStep = 16;

using Spectrum = std::array<Complex, kBins>;

std::vector<double> samplesOf(QByteArrayView bytes)
{
    std::vector<double> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.data() + qsizetype(2 * i));
    return samples;
}

// The Hann-windowed spectrum of kFrame samples from `at` on (radix-2 FFT).
Spectrum spectrumAt(const std::vector<double>& samples, size_t at)
{
    static const auto window = [] {
        std::array<double, kFrame> w {};
        for (int i = 0; i < kFrame; ++i)
            w[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kFrame);
        return w;
    }();
    std::array<Complex, kFrame> a;
    for (size_t i = 0; i < kFrame; ++i)
        a[i] = samples[at + i] * window[i];
    for (size_t i = 1, j = 0; i < kFrame; ++i) {
        size_t bit = kFrame >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= kFrame; length <<= 1) {
        const Complex turn = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (size_t i = 0; i < kFrame; i += length) {
            Complex w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                const Complex even = a[i + k];
                const Complex odd = a[i + k + length / 2] * w;
                a[i + k] = even + odd;
                a[i + k + length / 2] = even - odd;
                w *= turn;
            }
        }
    }
    Spectrum half;
    std::copy_n(a.begin(), kBins, half.begin());
    return half;
}

} // namespace

void EchoLikeness::played(QByteArrayView samples)
{
    const qsizetype whole = samples.size() / 2 * 2;
    m_played.append(samples.data(), whole);
    m_playedCount += whole / 2;
    const qsizetype excess = m_played.size() - 2 * qsizetype(kKeptSamples + kLongestDelaySamples);
    if (excess > 0)
        m_played.remove(0, excess);
}

double EchoLikeness::likeness(QByteArrayView heard, qint64 playedAt) const
{
    const std::vector<double> echo = samplesOf(heard);
    const qsizetype length = qsizetype(echo.size());
    if (length < kFrame)
        return 0;
    const size_t frames = size_t((length - kFrame) / kHop + 1);
    std::vector<Spectrum> heardSpectra;
    heardSpectra.reserve(frames);
    double heardEnergy = 0;
    for (size_t t = 0; t < frames; ++t) {
        heardSpectra.push_back(spectrumAt(echo, t * kHop));
        for (const Complex& bin : heardSpectra.back())
            heardEnergy += std::norm(bin);
    }
    if (!(heardEnergy > 0))
        return 0;

    // What was played from the longest delay before `playedAt` to the
    // shortest after it, plus the length of what was heard.
    const qint64 keptFrom = m_playedCount - m_played.size() / 2;
    const qint64 from = std::max(keptFrom, playedAt - kLongestDelaySamples);
    const qint64 to = std::min(m_playedCount, playedAt - kShortestDelaySamples + length);
    if (to - from < length)
        return 0;
    const std::vector<double> voice = samplesOf(QByteArrayView(m_played).sliced(2 * (from - keptFrom), 2 * (to - from)));

    // For each delay: the share of what was heard that the voice, passed
    // through the filter that fits best bin by bin, explains. Bin k of the
    // heard frames H and the voice's V: |sum H V*|^2 / sum |V|^2 of the
    // heard energy sum |H|^2, which is at most that energy. The voice's
    // spectra are shared by the delays whose frames start at the same place.
    std::vector<std::optional<Spectrum>> voiceSpectra(voice.size() / kDelayStep + 1);
    const double audible = kAudibleRms * kAudibleRms * double(length);
    double windowEnergy = 0;
    qsizetype windowStart = 0;
    for (qsizetype i = 0; i < length; ++i)
        windowEnergy += voice[size_t(i)] * voice[size_t(i)];
    double best = 0;
    for (qsizetype start = 0; start + length <= qsizetype(voice.size()); start += kDelayStep) {
        for (; windowStart < start; ++windowStart) {
            const double left = voice[size_t(windowStart)];
            const double entered = voice[size_t(windowStart + length)];
            windowEnergy += entered * entered - left * left;
        }
        if (windowEnergy < audible)
            continue;
        std::array<Complex, kBins> cross {};
        std::array<double, kBins> voiceEnergy {};
        for (size_t t = 0; t < frames; ++t) {
            const size_t at = size_t(start) + t * kHop;
            std::optional<Spectrum>& cached = voiceSpectra[at / kDelayStep];
            if (!cached)
                cached = spectrumAt(voice, at);
            for (size_t k = 0; k < kBins; ++k) {
                cross[k] += heardSpectra[t][k] * std::conj((*cached)[k]);
                voiceEnergy[k] += std::norm((*cached)[k]);
            }
        }
        double explained = 0;
        for (size_t k = 0; k < kBins; ++k) {
            if (voiceEnergy[k] > 0)
                explained += std::norm(cross[k]) / voiceEnergy[k];
        }
        best = std::max(best, explained / heardEnergy);
    }
    return std::min(best, 1.0);
}

} // namespace voicestack
