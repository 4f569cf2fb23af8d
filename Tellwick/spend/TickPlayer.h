#pragma once

#include <QAudioDevice>
#include <QBuffer>
#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class QAudioSink;

namespace tellwick {

// The console's one sound player: a tick for each flip of the clock and a
// click for each button press, synthesized on first use. Any failure of the
// audio system leaves the console silent and otherwise unaffected.
class TickPlayer : public QObject {
    Q_OBJECT
public:
    enum class Sound { Tick, Click };

    static TickPlayer& shared();

    // At most one tick per 45 ms; ticks asked for within that window are
    // dropped, not queued. Interrupts whatever is playing.
    void playTick();
    // Always sounds, interrupting whatever is playing; a tick within 45 ms
    // after it is dropped.
    void playClick();

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool ready() const { return m_ready; }

    // Seams for tests: the monotonic clock in seconds, and a listener told of
    // every sound that passes the 45 ms rule, whether or not a device plays it.
    void setClock(std::function<double()> clock);
    void setListener(std::function<void(Sound)> listener);
    // Plays through this output instead of the desktop's default one.
    void setOutput(const QAudioDevice& device);

    static constexpr double kTickSpacing = 0.045;

    explicit TickPlayer(QObject* parent = nullptr);
    ~TickPlayer() override;

private:
    void play(Sound sound);
    void prepare();

    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_source;
    QByteArray m_tickBuf;
    QByteArray m_clickBuf;
    bool m_ready = false;
    double m_lastAt = 0;
    bool m_enabled = true;
    std::function<double()> m_clock;
    std::function<void(Sound)> m_listener;
    QAudioDevice m_output;
};

} // namespace tellwick
