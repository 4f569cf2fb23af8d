#include "SyntheticSound.h"
#include "SyntheticSource.h"
#include "glow/LiveTranscript.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"
#include "voicestack/listen/CommandRecognizer.h"
#include "voicestack/listen/Dictation.h"
#include "voicestack/listen/EchoLikeness.h"
#include "voicestack/listen/HeardText.h"
#include "voicestack/listen/Listener.h"
#include "voicestack/listen/LiveTranscriptWriter.h"
#include "voicestack/listen/MicrophoneProbe.h"
#include "voicestack/listen/OnsetGate.h"
#include "voicestack/listen/RecognizerChoice.h"
#include "voicestack/listen/RecognizerOutput.h"
#include "voicestack/listen/SphinxRecognizer.h"
#include "voicestack/listen/VoiceActivity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace voicestack;
using testing::ScopedEnv;
using testing::SyntheticSound;
using testing::SyntheticSource;
using Kind = RecognizerOutput::Line::Kind;
using End = DictationResult::End;

Q_DECLARE_METATYPE(RecognizerOutput::Line::Kind)
Q_DECLARE_METATYPE(DictationResult::End)
Q_DECLARE_METATYPE(HeardWords::End)

namespace {

QStringList fakeRecognizer(const QStringList& options = {})
{
    return QStringList { QStringLiteral("/usr/bin/python3"), QStringLiteral(VOICESTACK_FIXTURES "/fake-recognizer.py") }
    + options;
}

// What the voice activity detector made of a whole sound, fed in pieces of
// the given size.
struct Verdict {
    double firstOnset = -1;
    double silenceCompleteAt = -1;
    int onsets = 0;
    int segmentEnds = 0;
    double lastClippedShare = 0;
};

Verdict judge(const QByteArray& sound, VoiceActivity::Settings settings = {}, qsizetype pieceBytes = 640)
{
    VoiceActivity activity(settings);
    Verdict verdict;
    for (qsizetype at = 0; at < sound.size(); at += pieceBytes) {
        const VoiceActivity::State& state = activity.process(QByteArrayView(sound).sliced(at, std::min(pieceBytes, sound.size() - at)));
        if (state.onset) {
            ++verdict.onsets;
            if (verdict.firstOnset < 0)
                verdict.firstOnset = state.seconds;
        }
        verdict.segmentEnds += state.segmentEnded ? 1 : 0;
        if (state.silenceComplete && verdict.silenceCompleteAt < 0)
            verdict.silenceCompleteAt = state.seconds;
        verdict.lastClippedShare = state.clippedShare;
    }
    return verdict;
}

// Where the onset gate found speech in a whole sound fed in pieces of the
// given size, in seconds; -1 for nowhere.
double onsetIn(const QByteArray& sound, qsizetype pieceBytes, bool echoPossible)
{
    OnsetGate gate;
    gate.setEchoPossible(echoPossible);
    for (qsizetype at = 0; at < sound.size(); at += pieceBytes) {
        if (const std::optional<qint64> onset = gate.process(QByteArrayView(sound).sliced(at, std::min(pieceBytes, sound.size() - at))))
            return double(*onset) / OnsetGate::kRate;
    }
    return -1;
}

glow::LiveTranscript readBack(const QString& path)
{
    return glow::readLiveTranscriptFile(path);
}

} // namespace

class ListenTest : public QObject {
    Q_OBJECT

private slots:
    // What is speech and what is not: short bursts, clicks, steady or
    // drifting noise and a clipping microphone never are; syllables are, at
    // a normal level over noise and quietly over a silent line.
    void activity_data()
    {
        QTest::addColumn<QByteArray>("sound");
        QTest::addColumn<bool>("speech");
        using S = SyntheticSound;
        QTest::newRow("digital silence") << S::silence(4) << false;
        QTest::newRow("tone burst of 150 ms") << S::silence(1) + S::tone(0.15, -20) + S::silence(2) << false;
        QTest::newRow("tone burst of 250 ms") << S::silence(1) + S::tone(0.25, -20) + S::silence(2) << true;
        QByteArray clicks = S::silence(0.5);
        for (int i = 0; i < 15; ++i)
            clicks += S::noise(0.05, -15, unsigned(i)) + S::silence(0.15);
        QTest::newRow("clicks 50 ms apart by 150 ms") << clicks << false;
        QTest::newRow("steady noise") << S::noise(6, -30) << false;
        QTest::newRow("clipping noise") << S::clipping(4) << false;
        QTest::newRow("noise rising 30 dB in 10 s") << S::drift(10, -65, -35) << false;
        QTest::newRow("whisper below -60 dBFS") << S::silence(0.5) + S::speechLike(2, -66) + S::silence(1) << false;
        QTest::newRow("syllables over noise")
            << S::mix(S::noise(5, -50), S::silence(1.5) + S::speechLike(2, -25) + S::silence(1.5)) << true;
        QTest::newRow("quiet syllables on a silent line") << S::silence(0.5) + S::speechLike(2, -50) + S::silence(1) << true;
        QTest::newRow("syllables from the first sample") << S::speechLike(2, -25) + S::silence(1.5) << true;
    }
    void activity()
    {
        QFETCH(QByteArray, sound);
        QFETCH(bool, speech);
        const Verdict verdict = judge(sound);
        QCOMPARE(verdict.onsets > 0, speech);
    }

    // The silence that ends a dictation is measured from the end of the
    // last speech, to within a frame or two; the bar stays empty while the
    // user speaks and fills evenly after; a click in the silence does not
    // reset it; speech that resumes does.
    void silence_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<double>("speechEnd");
        using S = SyntheticSound;
        // Two seconds of syllables from 0.5 s: the pattern repeats every
        // 250 ms, so the last syllable ends at 2.45 s.
        QTest::newRow("0.5 s") << 0.5 << S::silence(4) << 2.45;
        QTest::newRow("1.2 s") << 1.2 << S::silence(4) << 2.45;
        QTest::newRow("3 s") << 3.0 << S::silence(4) << 2.45;
        QTest::newRow("a click in the silence") << 1.2 << S::silence(0.6) + S::tone(0.05, -15) + S::silence(3) << 2.45;
        QTest::newRow("speech resumes") << 1.2 << S::silence(0.8) + S::speechLike(1, -25) + S::silence(3) << 4.25;
    }
    void silence()
    {
        QFETCH(double, threshold);
        QFETCH(QByteArray, after);
        QFETCH(double, speechEnd);
        const QByteArray sound = SyntheticSound::silence(0.5) + SyntheticSound::speechLike(2, -25) + after;
        VoiceActivity::Settings settings;
        settings.silenceSeconds = threshold;
        VoiceActivity activity(settings);
        double halfway = -1;
        double completeAt = -1;
        for (qsizetype at = 0; at < sound.size() && completeAt < 0; at += 320) {
            const VoiceActivity::State& state = activity.process(QByteArrayView(sound).sliced(at, 320));
            // Between syllables the bar may show the dip, never more.
            if (state.seconds > 1.0 && state.seconds < 2.4)
                QVERIFY2(state.silenceProgress * threshold <= 0.1, qPrintable(QString::number(state.seconds)));
            if (state.silenceProgress < 0.5)
                halfway = -1;
            else if (halfway < 0)
                halfway = state.seconds;
            if (state.silenceComplete)
                completeAt = state.seconds;
        }
        QVERIFY2(std::abs(completeAt - (speechEnd + threshold)) <= 0.03, qPrintable(QString::number(completeAt)));
        QVERIFY2(std::abs((completeAt - halfway) - threshold / 2) <= 0.03, qPrintable(QString::number(halfway)));
    }

    // The same sound gives the same decisions whether it comes a sample at a
    // time or all at once.
    void pieceSize_data()
    {
        QTest::addColumn<qsizetype>("pieceBytes");
        QTest::newRow("one sample") << qsizetype(2);
        QTest::newRow("161 samples") << qsizetype(322);
        QTest::newRow("20 ms") << qsizetype(640);
        QTest::newRow("whole") << qsizetype(1 << 30);
    }
    void pieceSize()
    {
        QFETCH(qsizetype, pieceBytes);
        using S = SyntheticSound;
        const QByteArray sound = S::mix(S::noise(6, -55), S::silence(0.7) + S::speechLike(1, -25) + S::silence(0.6)
                                                              + S::speechLike(1.5, -30) + S::silence(2));
        const Verdict reference = judge(sound, {}, 2);
        QCOMPARE(reference.onsets, 2);
        QCOMPARE(reference.segmentEnds, 2);
        QVERIFY(reference.silenceCompleteAt > 0);
        const Verdict verdict = judge(sound, {}, pieceBytes);
        if (pieceBytes >= sound.size()) {
            // One piece: only the state at its end can be seen.
            QVERIFY(verdict.silenceCompleteAt > 0);
            return;
        }
        // A piece's state is read at its end, up to a piece after the event.
        const double late = double(pieceBytes / 2) / SyntheticSound::kRate;
        QVERIFY(verdict.firstOnset >= reference.firstOnset && verdict.firstOnset <= reference.firstOnset + late);
        QVERIFY(verdict.silenceCompleteAt >= reference.silenceCompleteAt
                && verdict.silenceCompleteAt <= reference.silenceCompleteAt + late);
        QCOMPARE(verdict.onsets, reference.onsets);
        QCOMPARE(verdict.segmentEnds, reference.segmentEnds);
    }

    // The onset gate that lets the user's voice interrupt an agent: quicker
    // than the dictation's detector (50 ms of loud frames make an onset,
    // 40 ms do not), stricter in level (nothing under -40 dBFS while the
    // voice's echo may be about, -46 dBFS when the voice is silent; nothing
    // that does not stand 12 dB over the residual the canceller leaves),
    // and after its first 0.3 s, which it only listens to, a sound that was
    // there from the start is the room's. The onset is where the speech
    // began, to the frame, whatever the pieces.
    void onsetGate_data()
    {
        QTest::addColumn<QByteArray>("sound");
        QTest::addColumn<double>("onset");
        QTest::addColumn<bool>("echoPossible");
        using S = SyntheticSound;
        QTest::newRow("digital silence") << S::silence(3) << -1.0 << true;
        QTest::newRow("syllables after silence") << S::silence(1) + S::speechLike(1, -25) << 1.0 << true;
        QTest::newRow("a burst of 40 ms") << S::silence(1) + S::tone(0.04, -20) + S::silence(1) << -1.0 << true;
        QTest::newRow("a burst of 60 ms") << S::silence(1) + S::tone(0.06, -20) + S::silence(1) << 1.0 << true;
        QByteArray clicks = S::silence(0.5);
        for (int i = 0; i < 10; ++i)
            clicks += S::noise(0.02, -10, unsigned(i)) + S::silence(0.03);
        QTest::newRow("clicks 30 ms apart") << clicks + S::silence(1) << -1.0 << true;
        QTest::newRow("a voice at -43 dBFS, the voice's echo about")
            << S::silence(1) + S::speechLike(2, -43) << -1.0 << true;
        // A quiet syllable rises above the floor 20 ms into it.
        QTest::newRow("a voice at -43 dBFS, the voice silent") << S::silence(1) + S::speechLike(2, -43) << 1.02 << false;
        QTest::newRow("a voice at -49 dBFS, the voice silent") << S::silence(1) + S::speechLike(2, -49) << -1.0 << false;
        QTest::newRow("a voice over a steady residual")
            << S::mix(S::noise(4, -45), S::silence(2.5) + S::speechLike(1.5, -20)) << 2.5 << true;
        QTest::newRow("a voice the residual's margin hides")
            << S::mix(S::noise(5, -32), S::silence(2.5) + S::speechLike(2.5, -30)) << -1.0 << true;
        QTest::newRow("a residual loud from the first frame") << S::noise(3, -25) << -1.0 << true;
        QTest::newRow("a voice from the first frame") << S::speechLike(1.5, -25) << -1.0 << true;
        // The watch starts in a quiet instant of the voice, whose echo then
        // comes back: the gate has learnt it by the time it decides.
        QTest::newRow("an echo just after a quiet start") << S::silence(0.05) + S::noise(2, -34) << -1.0 << true;
    }
    void onsetGate()
    {
        QFETCH(QByteArray, sound);
        QFETCH(double, onset);
        QFETCH(bool, echoPossible);
        for (const qsizetype pieceBytes : { qsizetype(2), qsizetype(322), qsizetype(640) }) {
            const double found = onsetIn(sound, pieceBytes, echoPossible);
            QVERIFY2(onset < 0 ? found < 0 : std::abs(found - onset) <= 0.011,
                     qPrintable(QStringLiteral("%1 in pieces of %2 bytes").arg(found).arg(pieceBytes)));
        }
    }

    // What the canceller lets through of the voice is what was played, a
    // few tens of milliseconds late and coloured by the room: that is what
    // tells it from the user. A copy is echo-like even under noise or
    // smeared by reflections, another sound is not, and nothing is like
    // silence or a copy later than any echo comes.
    void echoLikeness_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("room");
        QTest::addColumn<bool>("echoLike");
        using S = SyntheticSound;
        QTest::newRow("a copy 40 ms late") << 0.04 << QByteArray() << true << false << true;
        QTest::newRow("a copy 200 ms late, under noise") << 0.2 << S::noise(2, -36, 9) << true << false << true;
        QTest::newRow("a copy 10 ms early") << -0.01 << QByteArray() << true << false << true;
        QTest::newRow("a copy through a room") << 0.04 << QByteArray() << true << true << true;
        QTest::newRow("a copy 400 ms late") << 0.4 << QByteArray() << true << false << false;
        QTest::newRow("another sound") << 0.04 << QByteArray() << false << false << false;
        QTest::newRow("another sound through a room") << 0.04 << QByteArray() << false << true << false;
    }
    void echoLikeness()
    {
        QFETCH(double, delay);
        QFETCH(QByteArray, extra);
        QFETCH(bool, copy);
        QFETCH(bool, room);
        QFETCH(bool, echoLike);
        using S = SyntheticSound;
        // The voice: two seconds of noise shaped like syllables, so that no
        // two stretches of it are alike.
        const QByteArray voice = S::mix(S::noise(2, -20, 1), S::speechLike(2, -30));
        EchoLikeness likeness;
        likeness.played(voice);
        // 100 ms heard from 1 s of what was played on, `delay` later. The
        // room: eight reflections of the same strength within 6 ms, so that
        // no single delay holds more than an eighth of the echo.
        const qsizetype length = qsizetype(0.1 * S::kRate);
        const qint64 heardAt = qint64(1.0 * S::kRate);
        const qint64 source = heardAt - qint64(std::lround(delay * S::kRate));
        const QByteArray original = copy ? voice : S::noise(2, -20, 77);
        QByteArray heard = original.mid(2 * source, 2 * length);
        if (room) {
            const qsizetype reach = 96;
            const QByteArray before = original.mid(2 * (source - reach), 2 * (length + reach));
            for (qsizetype i = 0; i < length; ++i) {
                double sum = 0;
                for (int tap = 0; tap < 8; ++tap) {
                    const qsizetype at = reach + i - tap * 12 - (tap % 3);
                    sum += (tap % 2 ? -0.35 : 0.35) * qFromLittleEndian<qint16>(before.constData() + 2 * at);
                }
                qToLittleEndian<qint16>(qint16(std::clamp(sum, -32768.0, 32767.0)), heard.data() + 2 * i);
            }
        }
        if (!extra.isEmpty())
            heard = S::mix(heard, extra.left(heard.size()));
        const double found = likeness.likeness(heard, heardAt);
        QVERIFY2((found >= EchoLikeness::kEchoLike) == echoLike, qPrintable(QString::number(found)));
        // A stray half sample changes nothing; too short a sound is like
        // nothing.
        QCOMPARE(likeness.likeness(heard + '\x7f', heardAt), found);
        QCOMPARE(likeness.likeness(heard.left(2 * 100), heardAt), 0.0);
        EchoLikeness silent;
        silent.played(S::silence(2));
        QCOMPARE(silent.likeness(heard, heardAt), 0.0);
    }

    // The floor remembers two seconds: a vowel held for one and a half is
    // speech to its end, while a fan that starts right after the user spoke
    // is noise within two seconds, and the dictation still ends. A
    // microphone that clips says so.
    void floorMemoryAndClipping()
    {
        using S = SyntheticSound;
        const Verdict vowel = judge(S::silence(0.5) + S::tone(1.5, -20, 220) + S::silence(3));
        QVERIFY2(std::abs(vowel.silenceCompleteAt - 3.2) <= 0.03, qPrintable(QString::number(vowel.silenceCompleteAt)));
        const Verdict fan = judge(S::silence(0.5) + S::speechLike(2, -25) + S::noise(8, -35));
        QVERIFY(fan.silenceCompleteAt > 0);
        QVERIFY2(fan.silenceCompleteAt < 2.45 + 2.25 + 0.3 + 1.2 + 0.05, qPrintable(QString::number(fan.silenceCompleteAt)));
        QVERIFY(judge(S::clipping(2)).lastClippedShare > 0.5);
        QCOMPARE(judge(S::speechLike(2, -6)).lastClippedShare, 0.0);
    }

    // A listening program's lines: the two keys in any case with spaces
    // around them, words cleaned to one line, anything else counted aside.
    void line_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("partial") << QByteArray("partial: run the") << Kind::Partial << "run the";
        QTest::newRow("final") << QByteArray("final: run the tests") << Kind::Final << "run the tests";
        QTest::newRow("key in capitals, spaces") << QByteArray("  FINAL :   spaced    out  ") << Kind::Final << "spaced out";
        QTest::newRow("carriage return") << QByteArray("partial: stop\r") << Kind::Partial << "stop";
        QTest::newRow("empty final") << QByteArray("final:") << Kind::Final << "";
        QTest::newRow("colon in the words") << QByteArray("final: note: done") << Kind::Final << "note: done";
        QTest::newRow("control characters") << QByteArray("final: a\tb\x07 c\x1b[31m d\xe2\x80\xae") << Kind::Final
                                            << "a b c[31m d";
        QTest::newRow("markup stays words") << QByteArray("partial: <b>bold</b> $(rm -rf ~)") << Kind::Partial
                                            << "<b>bold</b> $(rm -rf ~)";
        QTest::newRow("unicode") << QByteArray("final: caf\xc3\xa9 \xf0\x9f\x98\x80") << Kind::Final << "café 😀";
        QTest::newRow("progress line") << QByteArray("loading model...") << Kind::Other << "loading model...";
        QTest::newRow("other key") << QByteArray("finalize: x") << Kind::Other << "finalize: x";
        QTest::newRow("not UTF-8") << QByteArray("final: \xff\xfe\x00") << Kind::Other << "";
        QTest::newRow("blank") << QByteArray("   ") << Kind::Blank << "";
        QTest::newRow("nothing") << QByteArray() << Kind::Blank << "";
    }
    void line()
    {
        QFETCH(QByteArray, line);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        const RecognizerOutput::Line parsed = RecognizerOutput::parse(line);
        QCOMPARE(parsed.kind, kind);
        QCOMPARE(parsed.text, text);
    }

    // Output in pieces that cut lines anywhere: finals add up, a final
    // empties the partial, the unterminated last line counts at the end; a
    // line without end is garbage, however it comes.
    void output()
    {
        RecognizerOutput output;
        const QByteArray all = "loading\npartial: one\npartial: one two\nfinal: one two\n\xff\xfe\npartial: three\nfinal: three "
                               "four\npartial: five";
        for (qsizetype at = 0; at < all.size(); at += 7)
            QVERIFY(output.add(QByteArrayView(all).sliced(at, std::min<qsizetype>(7, all.size() - at))));
        QCOMPARE(output.hearing(), (Hearing { "one two three four", "" }));
        output.close();
        QCOMPARE(output.hearing(), (Hearing { "one two three four", "five" }));
        QVERIFY(output.sawFinal());
        QCOMPARE(output.otherLines(), 2);
        QCOMPARE(output.firstOther(), QStringLiteral("loading"));

        RecognizerOutput endless;
        for (int i = 0; i < 1000 && endless.add(QByteArray(1000, 'a')); ++i) { }
        QVERIFY(endless.overflowed());
        QVERIFY(!endless.add("final: late\n"));
        QVERIFY(!endless.sawFinal());
    }

    void heardText()
    {
        QCOMPARE(HeardText::clean(QStringLiteral(" run\n the\t\ttests \u200b")), QStringLiteral("run the tests"));
        QCOMPARE(HeardText::join(QStringLiteral("run the"), QStringLiteral("tests")), QStringLiteral("run the tests"));
        QCOMPARE(HeardText::join(QString(), QStringLiteral("tests")), QStringLiteral("tests"));
        QCOMPARE(HeardText::clean(QString(20000, QLatin1Char('a'))).size(), HeardText::kMaxChars);
        // A cap that falls inside a pair of surrogates leaves no half of it.
        const QString emoji = QString(HeardText::kMaxChars - 1, QLatin1Char('a')) + QStringLiteral("😀😀");
        QCOMPARE(HeardText::clean(emoji).size(), HeardText::kMaxChars - 1);
    }

    // What the writer writes, the overlay reads back field for field.
    void transcriptRoundTrip_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("note");
        QTest::newRow("waiting") << true << "waiting" << "" << "" << 0.0 << "";
        QTest::newRow("listening") << true << "listening" << "run the" << "tests now" << 0.734 << "";
        QTest::newRow("quotes and unicode") << true << "listening" << "say \"hi\" \\ café" << "😀 </script>" << 1.0 << "";
        QTest::newRow("sending") << false << "sending" << "run the tests" << "" << 0.1 << "";
        QTest::newRow("error") << false << "error" << "" << "" << 0.0 << "The sound server stopped, so listening ended.";
    }
    void transcriptRoundTrip()
    {
        QFETCH(bool, active);
        QFETCH(QString, phase);
        QFETCH(QString, committed);
        QFETCH(QString, partial);
        QFETCH(double, level);
        QFETCH(QString, note);
        testing::TestHome home;
        LiveTranscriptWriter writer(home.file("live.json"));
        TranscriptState state;
        state.active = active;
        state.phase = phase;
        state.committed = committed;
        state.partial = partial;
        state.level = level;
        state.silenceProgress = 0.25;
        state.elapsedSeconds = 3.5;
        state.note = note;
        QVERIFY(writer.write(state));

        glow::LiveTranscript expected;
        expected.active = active;
        expected.phase = phase;
        expected.committed = committed;
        expected.partial = partial;
        expected.text = HeardText::join(committed, partial);
        expected.rms = level;
        expected.silenceProgress = 0.25;
        expected.elapsedS = 3.5;
        expected.note = note;
        QCOMPARE(readBack(writer.path()), expected);
    }

    // At most every 50 ms, at once on a change of phase, and again every
    // second while nothing changes, so that the file never goes stale.
    void transcriptPace()
    {
        testing::TestHome home;
        LiveTranscriptWriter writer(home.file("live.json"));
        using Clock = LiveTranscriptWriter::Clock;
        const Clock::time_point t0 = Clock::now();
        TranscriptState state;
        state.active = true;
        QVERIFY(writer.offer(state, t0));
        state.level = 0.5;
        QVERIFY(!writer.offer(state, t0 + std::chrono::milliseconds(30)));
        QCOMPARE(readBack(writer.path()).rms, 0.0);
        QVERIFY(writer.offer(state, t0 + std::chrono::milliseconds(50)));
        QCOMPARE(readBack(writer.path()).rms, 0.5);
        QVERIFY(!writer.offer(state, t0 + std::chrono::milliseconds(500)));
        QVERIFY(writer.offer(state, t0 + std::chrono::milliseconds(1050)));
        state.phase = QStringLiteral("listening");
        QVERIFY(writer.offer(state, t0 + std::chrono::milliseconds(1051)));
        QCOMPARE(readBack(writer.path()).phase, QStringLiteral("listening"));
    }

    // A reader that reads the file as fast as it can while it is rewritten
    // with texts of every length only ever sees a whole document.
    void transcriptNeverHalfWritten()
    {
        testing::TestHome home;
        LiveTranscriptWriter writer(home.file("live.json"));
        TranscriptState state;
        state.active = true;
        QVERIFY(writer.write(state));
        std::atomic_bool done { false };
        std::atomic_int reads { 0 };
        std::atomic_int broken { 0 };
        std::thread reader([&] {
            while (!done) {
                QFile file(writer.path());
                if (file.open(QIODevice::ReadOnly)) {
                    ++reads;
                    if (!QJsonDocument::fromJson(file.readAll()).isObject())
                        ++broken;
                }
            }
        });
        for (int i = 0; i < 600; ++i) {
            state.committed = QString((i * 37) % 3000, QLatin1Char('w'));
            writer.write(state);
        }
        done = true;
        reader.join();
        QVERIFY(reads > 0);
        QCOMPARE(broken.load(), 0);
    }

    // Where the file goes: TELLWICK_LIVE_FILE (relative to the current
    // folder), else the stack's folder in the home, made for the user alone;
    // a path that cannot be written is a false, not a crash.
    void transcriptPath()
    {
        testing::TestHome home;
        const ScopedEnv homeDir("TELLWICK_HOME", home.path().toUtf8());
        {
            const ScopedEnv live("TELLWICK_LIVE_FILE", QByteArray());
            LiveTranscriptWriter writer;
            QCOMPARE(writer.path(), home.file(".quillet-tts/live_transcript.json"));
            QVERIFY(writer.write({}));
            QCOMPARE(QFileInfo(home.file(".quillet-tts")).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }
        {
            const ScopedEnv live("TELLWICK_LIVE_FILE", "relative/live.json");
            QCOMPARE(LiveTranscriptWriter::defaultPath(), QDir::current().absoluteFilePath("relative/live.json"));
        }
        home.write("plain-file", "x");
        LiveTranscriptWriter blocked(home.file("plain-file/live.json"));
        QVERIFY(!blocked.write({}));
    }

    // The dictation, with a listening program fed by a prepared sound: how
    // it ends, what it returns and what the overlay reads last.
    void dictation_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("event");
        QTest::addColumn<End>("end");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        // Two seconds of syllables from 0.5 s, then silence: the dictation
        // ends 1.2 s after them, with 3.7 s of sound, seven words.
        QTest::newRow("silence") << QStringList {} << "" << End::Silence << "sending"
                                 << "one two three four five six seven" << "";
        QTest::newRow("finals along the way") << QStringList { "--finals" } << "" << End::Silence << "sending"
                                              << "one two three four five six seven" << "";
        QTest::newRow("chatty") << QStringList { "--chatty" } << "" << End::Silence << "sending"
                                << "one two three four five six seven" << "";
        QTest::newRow("stop") << QStringList {} << "stop" << End::Stopped << "sending" << "one two" << "";
        QTest::newRow("clear") << QStringList {} << "clear" << End::Cleared << "cleared" << "" << "";
        QTest::newRow("time limit") << QStringList {} << "limit" << End::TimeLimit << "sending" << "one two three"
                                    << "The dictation reached its limit of 1.5 seconds.";
        QTest::newRow("nothing said") << QStringList {} << "quiet" << End::NoSpeech << "cleared" << ""
                                      << "No speech was heard.";
        // What was said before the microphone went is kept.
        QTest::newRow("microphone fails") << QStringList {} << "fail" << End::Failed << "error" << "one two"
                                          << "The microphone \"Synthetic Microphone\" went away, so listening ended.";
        QTest::newRow("microphone cannot open") << QStringList {} << "closed" << End::Failed << "error" << ""
                                                << "The sound server is not running, so nothing can be heard.";
        QTest::newRow("crash") << QStringList { "--crash-after", "1" } << "" << End::Failed << "error" << ""
                               << "The speech recognizer (python3) crashed.";
        QTest::newRow("exit code") << QStringList { "--exit-after", "1", "3" } << "" << End::Failed << "error" << ""
                                   << "The speech recognizer (python3) failed with exit code 3: \"no model at /nowhere\".";
        QTest::newRow("never reads") << QStringList { "--deaf" } << "" << End::Failed << "error" << ""
                                     << "The speech recognizer (python3) stopped taking sound.";
        QTest::newRow("never finishes") << QStringList { "--hang-at-end" } << "" << End::Failed << "error" << ""
                                        << "The speech recognizer (python3) did not finish within 1.5 seconds.";
        QTest::newRow("garbage") << QStringList { "--garbage" } << "" << End::Failed << "error" << ""
                                 << "The speech recognizer (python3) printed no final text, only lines such as \"bytes "
                                    "that are not text\".";
        QTest::newRow("no final") << QStringList { "--no-final" } << "" << End::Failed << "error" << ""
                                  << "The speech recognizer (python3) ended without a final text.";
        QTest::newRow("endless line") << QStringList { "--long-line" } << "" << End::Failed << "error" << ""
                                      << "The speech recognizer (python3) printed a line far longer than any speech.";
    }
    void dictation()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, event);
        QFETCH(End, end);
        QFETCH(QString, phase);
        QFETCH(QString, text);
        QFETCH(QString, said);
        testing::TestHome home;
        // The prepared sound comes far faster than speech: only the row
        // about a program that never reads gets a backlog it can fill.
        CommandRecognizer::Limits limits;
        limits.backlog = std::chrono::milliseconds(options.contains("--deaf") ? 500 : 60000);
        limits.finish = std::chrono::milliseconds(1500);
        CommandRecognizer recognizer(fakeRecognizer(options), limits);
        LiveTranscriptWriter writer(home.file("live.json"));
        DictationSettings settings;
        settings.noSpeechSeconds = 2;
        if (event == QLatin1String("limit"))
            settings.maxSeconds = 1.5;
        using S = SyntheticSound;
        SyntheticSource source(S::silence(0.5) + S::speechLike(2, -25));
        Dictation dictation(recognizer, writer, settings);
        if (event == QLatin1String("stop"))
            source.at(1.0, [&] { dictation.stop(); });
        if (event == QLatin1String("clear"))
            source.at(1.0, [&] { dictation.clear(); });
        if (event == QLatin1String("quiet"))
            source = SyntheticSource(S::silence(1));
        if (event == QLatin1String("fail"))
            source.failAt(1.0, QStringLiteral("The microphone \"Synthetic Microphone\" went away, so listening ended."));
        if (event == QLatin1String("closed"))
            source.failOpen(QStringLiteral("The sound server is not running, so nothing can be heard."));
        const DictationResult result = dictation.run(source);
        QCOMPARE(result.end, end);
        QCOMPARE(result.error, end == End::Failed ? said : QString());
        QCOMPARE(result.text, text);
        const glow::LiveTranscript last = readBack(writer.path());
        QCOMPARE(last.active, false);
        QCOMPARE(last.phase, phase);
        QCOMPARE(last.committed, text);
        QCOMPARE(last.partial, QString());
        QCOMPARE(last.note, said);
    }

    // The microphone probe behind floorcheck.
    void probe_data()
    {
        QTest::addColumn<QByteArray>("sound");
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("detail");
        using S = SyntheticSound;
        QTest::newRow("room noise") << S::noise(2, -62) << "" << true << "peaking at";
        QTest::newRow("a voice") << S::speechLike(2, -20) << "" << true << "peaking at";
        QTest::newRow("zeros") << S::silence(2) << "" << false << "delivered only silence";
        QTest::newRow("zeros, muted") << S::silence(2) << "muted" << false << "is muted";
        QTest::newRow("one bit of hiss") << S::noise(2, -96) << "" << false << "delivered only silence";
        QTest::newRow("half a second, then nothing") << S::noise(2, -40) << "dry" << false
                                                     << "delivered only 0.50 of 1.0 seconds";
        QTest::newRow("fails") << S::noise(2, -40) << "fail" << false << "went away";
        QTest::newRow("cannot open") << S::noise(2, -40) << "closed" << false << "not running";
    }
    void probe()
    {
        QFETCH(QByteArray, sound);
        QFETCH(QString, trouble);
        QFETCH(bool, passed);
        QFETCH(QString, detail);
        SyntheticSource source(sound);
        source.setMuted(trouble == QLatin1String("muted"));
        if (trouble == QLatin1String("dry"))
            source.dryAt(0.5);
        if (trouble == QLatin1String("fail"))
            source.failAt(0.3, QStringLiteral("The microphone went away, so listening ended."));
        if (trouble == QLatin1String("closed"))
            source.failOpen(QStringLiteral("The sound server is not running, so nothing can be heard."));
        const MicrophoneProbe probe = MicrophoneProbe::run(source, 1.0);
        QCOMPARE(probe.passed, passed);
        QVERIFY2(probe.detail.contains(detail), qPrintable(probe.detail));
        if (passed)
            QCOMPARE(probe.seconds, 1.0);
    }

    // Which recognizer listens.
    void choice_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("noted");
        QTest::newRow("nothing configured") << QStringList {} << "PocketSphinx" << false;
        QTest::newRow("program on PATH") << QStringList { "sh", "-c", "true" } << "sh" << false;
        QTest::newRow("absolute path") << QStringList { "/usr/bin/python3", "x.py" } << "python3" << false;
        QTest::newRow("missing program") << QStringList { "tellwick-no-such-recognizer" } << "PocketSphinx" << true;
        QTest::newRow("relative path") << QStringList { "./sh" } << "PocketSphinx" << true;
        QTest::newRow("not executable") << QStringList { "/etc/passwd" } << "PocketSphinx" << true;
    }
    void choice()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, name);
        QFETCH(bool, noted);
        VoiceConfig config;
        config.listenCommand = command;
        QString note;
        const std::unique_ptr<Recognizer> recognizer = RecognizerChoice::choose(config, &note);
        QCOMPARE(recognizer->name(), name);
        QCOMPARE(!note.isEmpty(), noted);
    }

    // Phrases become a grammar only when they are plain words; a model
    // that is missing, or words it does not know, are said, not crashed on.
    void sphinxSetup_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QString>("said");
        QTest::newRow("the model") << SphinxRecognizer::kDefaultModel << QStringList { "run the tests", "Stop" } << "";
        QTest::newRow("no model") << "/nowhere" << QStringList {} << "is not installed";
        QTest::newRow("unknown word") << SphinxRecognizer::kDefaultModel << QStringList { "zzqxv" } << "cannot hear the phrases";
        QTest::newRow("not words") << SphinxRecognizer::kDefaultModel << QStringList { "stop; <x>" } << "other than words";
    }
    void sphinxSetup()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, phrases);
        QFETCH(QString, said);
        if (!QFileInfo::exists(SphinxRecognizer::kDefaultModel))
            QSKIP("pocketsphinx-en-us is not installed (scripts/deps.sh run)");
        SphinxRecognizer::Options options;
        options.modelFolder = folder;
        options.phrases = phrases;
        SphinxRecognizer recognizer(options);
        QString error;
        QCOMPARE(recognizer.begin(&error), said.isEmpty());
        QVERIFY2(error.contains(said), qPrintable(error));
    }

    // The daemon's listener: what a dictation brings back to the daemon's
    // thread, Send now and Clear asked before the dictation has begun, and
    // words settled before a failure, which are sent rather than lost.
    void listener_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<HeardWords::End>("end");
        QTest::addColumn<QString>("text");
        using H = HeardWords::End;
        QTest::newRow("words") << "" << H::Said << "one two three four five six seven";
        QTest::newRow("Send now before any sound") << "stop" << H::Nothing << "";
        QTest::newRow("Clear before any sound") << "clear" << H::Nothing << "";
        QTest::newRow("the microphone fails after words") << "fail late" << H::Said << "one two three four five";
        QTest::newRow("the microphone fails at once") << "fail early" << H::Failed << "";
    }
    void listener()
    {
        QFETCH(QString, event);
        QFETCH(HeardWords::End, end);
        QFETCH(QString, text);
        testing::TestHome home;
        Listener::Options options;
        options.transcriptPath = home.file("live.json");
        options.config = [] {
            VoiceConfig config;
            config.listenCommand = fakeRecognizer({ "--finals" });
            return config;
        };
        options.source = [event](const QString&) {
            using S = SyntheticSound;
            auto source = std::make_unique<SyntheticSource>(S::silence(0.5) + S::speechLike(2, -25) + S::silence(2));
            if (event == QLatin1String("fail late"))
                source->failAt(2.5, QStringLiteral("The microphone went away."));
            if (event == QLatin1String("fail early"))
                source->failAt(0.1, QStringLiteral("The microphone went away."));
            return source;
        };
        Listener listener(options);
        std::optional<HeardWords> heard;
        QVERIFY(listener.start([&](const HeardWords& words) { heard = words; }));
        if (event == QLatin1String("stop"))
            listener.stop();
        if (event == QLatin1String("clear"))
            listener.clear();
        QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), 20000);
        QCOMPARE(heard->end, end);
        QCOMPARE(heard->text, text);
        QCOMPARE(heard->error.isEmpty(), !event.startsWith("fail"));
        QCOMPARE(readBack(options.transcriptPath).active, false);
    }

    // One dictation at a time; the recognizer is kept for a while after
    // speech, then let go.
    void listenerKeepsOneRecognizerForAWhile()
    {
        if (!QFileInfo::exists(SphinxRecognizer::kDefaultModel))
            QSKIP("pocketsphinx-en-us is not installed (scripts/deps.sh run)");
        testing::TestHome home;
        Listener::Options options;
        options.transcriptPath = home.file("live.json");
        options.config = [] { return VoiceConfig {}; };
        options.keepLoaded = std::chrono::milliseconds(300);
        options.source = [](const QString&) {
            auto source = std::make_unique<SyntheticSource>(QByteArray());
            source->dryAt(0);
            return source;
        };
        Listener listener(options);
        QVERIFY(!listener.holdsRecognizer());
        listener.prepare();
        QTRY_VERIFY(listener.holdsRecognizer());
        QTRY_VERIFY_WITH_TIMEOUT(!listener.holdsRecognizer(), 20000); // the model loads and goes on the listening thread, slow under the sanitizers

        int ended = 0;
        QVERIFY(listener.start([&](const HeardWords&) { ++ended; }));
        QVERIFY(!listener.start([&](const HeardWords&) { ++ended; }));
        QTRY_VERIFY(listener.holdsRecognizer());
        QTRY_COMPARE(readBack(options.transcriptPath).active, true);
        listener.clear();
        // The model loads again for this dictation; under the sanitizers on
        // a busy machine that alone took over 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 20000);
        QVERIFY(listener.start([&](const HeardWords&) { ++ended; }));
        listener.stop();
        QTRY_COMPARE(ended, 2);
    }

    // What `check` says of listening, from voice.json alone.
    void listenerReadiness_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("detail");
        QTest::newRow("PocketSphinx") << QStringList {} << "PocketSphinx" << true << "";
        QTest::newRow("a configured program") << fakeRecognizer() << "python3" << true << "";
        QTest::newRow("a program that is not there") << QStringList { "tellwick-no-such-recognizer" } << "PocketSphinx"
                                                     << true << "was not found";
    }
    void listenerReadiness()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, engine);
        QFETCH(bool, ready);
        QFETCH(QString, detail);
        if (!QFileInfo::exists(SphinxRecognizer::kDefaultModel))
            QSKIP("pocketsphinx-en-us is not installed (scripts/deps.sh run)");
        Listener::Options options;
        options.config = [command] {
            VoiceConfig config;
            config.listenCommand = command;
            return config;
        };
        options.transcriptPath = QDir::temp().filePath("unused-live.json");
        Listener listener(options);
        const Listening::Readiness readiness = listener.readiness();
        QCOMPARE(readiness.engine, engine);
        QCOMPARE(readiness.ready, ready);
        QVERIFY2(detail.isEmpty() ? readiness.detail.isEmpty() : readiness.detail.contains(detail), qPrintable(readiness.detail));
    }

    void grammar()
    {
        QCOMPARE(SphinxRecognizer::grammarOf({ "Run  the tests", "stop" }),
                 QStringLiteral("#JSGF V1.0;\ngrammar phrases;\npublic <said> = <phrase>+;\n<phrase> = run the tests | stop;\n"));
        QCOMPARE(SphinxRecognizer::grammarOf({ "don't stop" }).contains("don't stop"), true);
        QCOMPARE(SphinxRecognizer::grammarOf({ "stop", "a | b" }), QString());
        QCOMPARE(SphinxRecognizer::grammarOf({}), QString());
    }
};

QTEST_GUILESS_MAIN(ListenTest)
#include "tst_listen.moc"
