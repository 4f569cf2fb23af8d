#include "voicestack/listen/OnsetGate.h"

#include "voicestack/listen/PcmLevel.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace voicestack {

namespace {

constexpr double kFrameSeconds = 0.01;
// A would-be onset survives one quiet frame: speech dips between sounds.
constexpr int kMaxGapFrames = 1;

int framesOf(double seconds)
{
    return std::max(1, int(std::lround(seconds / kFrameSeconds)));
}

} // namespace

OnsetGate::OnsetGate()
    : OnsetGate(Settings {})
{
}

OnsetGate::OnsetGate(Settings settings)
    : m_settings(settings)
    , m_minLoudFrames(framesOf(settings.minSpeechSeconds))
    , m_settleFrames(std::lround(std::max(0.0, settings.settleSeconds) / kFrameSeconds))
    , m_residualCapacity(size_t(framesOf(settings.residualSeconds)))
{
    m_pending.reserve(kFrameSamples);
    m_residual.reserve(m_residualCapacity);
}

double OnsetGate::residualDbfs() const
{
    if (m_residual.empty())
        return PcmLevel::kSilence;
    std::vector<double> sorted = m_residual;
    const auto rank = std::min(sorted.size() - 1, size_t(std::floor(m_settings.residualShare * double(sorted.size()))));
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(rank), sorted.end());
    return sorted[rank];
}

double OnsetGate::thresholdDbfs() const
{
    const double quietest = m_echoPossible ? m_settings.quietestDbfs : m_settings.quietestAloneDbfs;
    return std::max(quietest, residualDbfs() + m_settings.marginDb);
}

void OnsetGate::remember(double level)
{
    if (m_residual.size() < m_residualCapacity) {
        m_residual.push_back(level);
        return;
    }
    m_residual[m_residualNext] = level;
    m_residualNext = (m_residualNext + 1) % m_residualCapacity;
}

std::optional<qint64> OnsetGate::frame(const qint16* samples)
{
    const double level = PcmLevel::rmsDbfs(samples, kFrameSamples);
    const qint64 now = m_frames++;
    if (now < m_settleFrames) {
        remember(level);
        return std::nullopt;
    }
    const bool loud = level > thresholdDbfs();
    m_soundFromStart = m_soundFromStart && loud;
    if (m_soundFromStart) {
        remember(level);
        return std::nullopt;
    }
    if (loud) {
        if (m_candidate.empty())
            m_candidateStart = now;
        m_candidate.push_back(level);
        m_candidateGap = 0;
        if (++m_candidateLoud < m_minLoudFrames)
            return std::nullopt;
        // An onset: what follows is judged afresh.
        const qint64 began = m_candidateStart * kFrameSamples;
        for (const double heard : m_candidate)
            remember(heard);
        m_candidate.clear();
        m_candidateLoud = 0;
        return began;
    }
    if (m_candidate.empty()) {
        remember(level);
        return std::nullopt;
    }
    m_candidate.push_back(level);
    if (++m_candidateGap > kMaxGapFrames) {
        // Too short to be a voice: it was part of the room after all.
        for (const double heard : m_candidate)
            remember(heard);
        m_candidate.clear();
        m_candidateLoud = 0;
        m_candidateGap = 0;
    }
    return std::nullopt;
}

std::optional<qint64> OnsetGate::process(QByteArrayView samples)
{
    std::optional<qint64> onset;
    for (qsizetype at = 0; at + 1 < samples.size(); at += 2) {
        m_pending.push_back(qFromLittleEndian<qint16>(samples.data() + at));
        if (qsizetype(m_pending.size()) == kFrameSamples) {
            const std::optional<qint64> found = frame(m_pending.data());
            if (found && !onset)
                onset = found;
            m_pending.clear();
        }
    }
    return onset;
}

} // namespace voicestack
