#include "voicestack/listen/EchoLikeness.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace voicestack {

namespace {

// Below this level (about -60 dBFS) a stretch of what was played is
// silence, and nothing heard can be its echo.
constexpr double kAudibleRms = 32768.0 / 1000.0;

std::vector<double> samplesOf(QByteArrayView bytes)
{
    std::vector<double> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.data() + qsizetype(2 * i));
    return samples;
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
    double echoEnergy = 0;
    for (const double sample : echo)
        echoEnergy += sample * sample;
    if (length == 0 || echoEnergy <= 0)
        return 0;

    // What was played from the longest delay before `playedAt` to the
    // shortest after it, plus the length of what was heard.
    const qint64 keptFrom = m_playedCount - m_played.size() / 2;
    const qint64 from = std::max(keptFrom, playedAt - kLongestDelaySamples);
    const qint64 to = std::min(m_playedCount, playedAt - kShortestDelaySamples + length);
    if (to - from < length)
        return 0;
    const std::vector<double> voice = samplesOf(QByteArrayView(m_played).sliced(2 * (from - keptFrom), 2 * (to - from)));

    // The energy of each window of what was played, kept up to date as the
    // window slides.
    double windowEnergy = 0;
    for (qsizetype i = 0; i < length; ++i)
        windowEnergy += voice[size_t(i)] * voice[size_t(i)];
    double best = 0;
    const double audible = kAudibleRms * kAudibleRms * double(length);
    for (qsizetype start = 0; start + length <= qsizetype(voice.size()); ++start) {
        if (start > 0) {
            const double left = voice[size_t(start - 1)];
            const double entered = voice[size_t(start + length - 1)];
            windowEnergy += entered * entered - left * left;
        }
        if (windowEnergy < audible)
            continue;
        double product = 0;
        for (qsizetype i = 0; i < length; ++i)
            product += echo[size_t(i)] * voice[size_t(start + i)];
        best = std::max(best, std::fabs(product) / std::sqrt(echoEnergy * windowEnergy));
    }
    return best;
}

} // namespace voicestack
