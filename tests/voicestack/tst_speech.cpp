/*
 * Tests the speech side of voicestack with Qt Test. It covers text cleaning and capping, sentence
 * splitting, WAV building and parsing, the JSON voice settings, the choice between a built-in and
 * a command voice, and speaking through both. Small helpers at the top assemble little-endian
 * RIFF/WAVE bytes by hand, so each parser row controls every header field. SilentServer gives a
 * socket that accepts connections but never replies. Data-driven slots pair a _data table with a
 * body that fetches each row. main either runs the whole suite or, given the single flag
 * --speak-without-data, runs speakWithoutData as the child process that missingVoiceData starts.
 */
#include "support/ScopedEnv.h"
#include "support/TestHome.h"
#include "voicestack/speech/CommandVoice.h"
#include "voicestack/speech/EspeakEngine.h"
#include "voicestack/speech/EspeakVoice.h"
#include "voicestack/speech/SentenceSplitter.h"
#include "voicestack/speech/SoundServer.h"
#include "voicestack/speech/SpeechText.h"
#include "voicestack/speech/VoiceChoice.h"
#include "voicestack/speech/WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace voicestack;

namespace {

// Path to the Python script that the command-voice tests run under /usr/bin/python3;
// VOICESTACK_FIXTURES is a string literal joined to the file name at compile time.
QString fakeEngine()
{
    return QStringLiteral(VOICESTACK_FIXTURES "/fake-engine.py");
}

// Two bytes, low byte first: le16(0x1234) gives 34 12. Every 16-bit header field of the hand-built
// WAVs is written this way.
QByteArray le16(quint16 value)
{
    QByteArray out(2, 0);
    qToLittleEndian(value, out.data());
    return out;
}

// Four-byte little-endian form, used for chunk sizes, rates and raw 32-bit samples; le32(3) gives
// 03 00 00 00.
QByteArray le32(quint32 value)
{
    QByteArray out(4, 0);
    qToLittleEndian(value, out.data());
    return out;
}

// Builds one RIFF chunk: four-byte id, size, body, then a pad byte when the body length is odd, so
// the next chunk starts on an even offset. The size field leaves out the pad byte. A row can pass
// a declared size that lies about the body; -1 uses the real size. Example: chunk("LIST", "abc")
// gives the id, size 3, abc and one NUL, 12 bytes in all.
QByteArray chunk(const char* id, const QByteArray& body, qint64 declared = -1)
{
    QByteArray out(id, 4);
    out += le32(quint32(declared < 0 ? body.size() : declared));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

// Builds a 16-byte fmt body: tag, channels, rate, byte rate, block align, bits. Block align
// defaults to channels*bits/8 and byte rate is rate*align, so 2 channels of 16 bits at 8000 give
// align 4 and 32000 bytes a second. Passing blockAlign lets a row make the header disagree with
// itself.
QByteArray fmtBody(quint16 format, quint16 channels, quint32 rate, quint16 bits, int blockAlign = -1)
{
    const quint16 align = quint16(blockAlign < 0 ? channels * bits / 8 : blockAlign);
    return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The size field counts the WAVE tag plus the chunks, which is the whole result less its first 8
// bytes.
QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

// Reads the sample bytes back as signed 16-bit little-endian values in order. The i + 1 bound
// drops a lone trailing byte instead of reading past the end.
QList<qint16> samplesOf(const PcmAudio& audio)
{
    QList<qint16> out;
    for (qsizetype i = 0; i + 1 < audio.samples.size(); i += 2)
        out.append(qFromLittleEndian<qint16>(audio.samples.constData() + i));
    return out;
}

// A Unix socket that accepts connections and never says a word: a sound
// server that hangs.
class SilentServer {
public:
    explicit SilentServer(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // strncpy copies at most one byte less than sun_path holds, and the zeroed address keeps
        // the last byte as a terminator, so a long path is cut rather than left unterminated.
        std::strncpy(address.sun_path, m_path.constData(), sizeof(address.sun_path) - 1);
        // ok() is true only when both bind and listen succeed. accept is never called, so a
        // client's connect completes into the backlog of 8 and then waits for bytes that never
        // come.
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
    }
    // Closes the listening socket and removes the socket file, so a later row can bind the same
    // path again.
    ~SilentServer()
    {
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_ok = false;
};

using testing::ScopedEnv;

} // namespace

// Each private slot is one Qt Test case; a slot with a _data twin runs once per row of that table.
class SpeechTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives raw input and what SpeechText::clean must return. Control and format
    // characters, lone surrogates, U+FFFD and private-use characters vanish. A tab becomes a
    // space, every line-break form becomes \n, and markup passes as plain characters.
    void cleanText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Build finished." << "Build finished.";
        // Only \x01 and ESC are dropped; the printable rest of each colour sequence stays, so the
        // result still reads [31m and [0m around red.
        QTest::newRow("terminal colours") << "a\x01" "b\x1b[31mred\x1b[0m" << "ab[31mred[0m";
        // CR LF and a lone CR each give exactly one \n.
        QTest::newRow("tab, CR LF, lone CR") << "a\tb\r\nc\rd" << "a b\nc\nd";
        QTest::newRow("Unicode line separators") << QString::fromUtf8("a\u2028b\u2029c") << "a\nb\nc";
        QTest::newRow("replacement character") << QString::fromUtf8("a\uFFFDb") << "ab";
        // The a sits between the two halves, so neither half forms a pair and both are removed.
        QTest::newRow("unpaired surrogates") << (QString(QChar(0xD800)) + "a" + QChar(0xDC00)) << "a";
        QTest::newRow("invisible formatting") << QString::fromUtf8("pay\u200B\u202Eyap\u00AD") << "payyap";
        QTest::newRow("private use") << QString::fromUtf8("a\uE000b") << "ab";
        // A valid surrogate pair survives whole, though either half on its own would be dropped.
        QTest::newRow("emoji kept whole") << QString::fromUtf8("ok 👍 done") << QString::fromUtf8("ok 👍 done");
        QTest::newRow("markup is just characters") << "<speak>hi</speak> [[h@'loU]]" << "<speak>hi</speak> [[h@'loU]]";
        // fromLatin1 with an explicit length of 3 keeps the NUL inside the string; without the
        // length the string would end after a.
        QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << "ab";
    }
    void cleanText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(SpeechText::clean(input), expected);
    }

    // Each row feeds raw bytes to SpeechText::fromUtf8. Bad, cut, overlong or surrogate-encoding
    // sequences and control bytes are dropped rather than turned into replacement characters,
    // while valid multi-byte text is kept.
    void decodeBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("café");
        // The literal is split after \xff because a hex escape would otherwise swallow the
        // following b as a digit; the rows below split theirs for the same reason.
        QTest::newRow("stray byte") << QByteArray("a\xff" "b") << "ab";
        QTest::newRow("cut sequence at the end") << QByteArray("ab\xc3") << "ab";
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << "ab";
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80" "b") << "ab";
        QTest::newRow("control bytes") << QByteArray("a\x07\x08" "b") << "ab";
    }
    void decodeBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(SpeechText::fromUtf8(bytes), expected);
    }

    // Over the cap only the start is spoken, cut between words, and the
    // caller learns that it was cut.
    void capLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<qsizetype>("length");
        // Exactly kMaxChars characters is not a cut.
        QTest::newRow("at the cap") << QString(SpeechText::kMaxChars, 'x') << false << SpeechText::kMaxChars;
        // 1000 copies of "word " make 5000 characters. The expected 3999 is 800 whole words joined
        // by spaces, with the trailing space dropped.
        QTest::newRow("words") << QString("word ").repeated(1000) << true << qsizetype(3999);
        // With no space to cut at, the text is cut hard at the cap.
        QTest::newRow("no spaces") << QString(5000, 'x') << true << SpeechText::kMaxChars;
        // The pair would straddle the cap, with its high half at index kMaxChars - 1, so the whole
        // emoji is dropped and kMaxChars - 1 x's remain.
        QTest::newRow("emoji across the cap")
            << (QString(SpeechText::kMaxChars - 1, 'x') + QString::fromUtf8("👍") + QString(10, 'x')) << true
            << SpeechText::kMaxChars - 1;
        // The 100 BEL characters are removed before counting, so what is left sits exactly at the
        // cap and is not cut.
        QTest::newRow("control characters do not count")
            << (QString(SpeechText::kMaxChars, 'x') + QString(100, QChar(0x07))) << false << SpeechText::kMaxChars;
    }
    void capLength()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QFETCH(qsizetype, length);
        const SpeechText::Prepared prepared = SpeechText::prepare(text);
        QCOMPARE(prepared.cut, cut);
        QCOMPARE(prepared.text.size(), length);
        // 0xD83D is the high half of the emoji row's pair; this fails if a cut leaves half a pair
        // at the end.
        QVERIFY(!prepared.text.endsWith(QChar(0xD83D)));
        // Only the words row starts with word. Its cut must fall between words, leaving neither a
        // partial word nor a trailing space.
        if (text.startsWith(QLatin1String("word")))
            QVERIFY(prepared.text.endsWith(QLatin1String("word")));
    }

    // Each row lists what SentenceSplitter::split should return. Sentences end at . ! ? ; and at
    // line breaks, with the mark kept. A dot inside a number, file name or version, after an
    // abbreviation, or before a lower-case word does not end a sentence. Blank and
    // punctuation-only pieces are dropped.
    void splitSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("terminators") << "One. Two! Three? Four; five"
                                     << QStringList { "One.", "Two!", "Three?", "Four;", "five" };
        QTest::newRow("line breaks") << "first line\nsecond line\n\n"
                                     << QStringList { "first line", "second line" };
        // The dot in 3.14 has a digit after it rather than a space, so it ends nothing.
        QTest::newRow("decimals") << "Pi is 3.14 today. Yes." << QStringList { "Pi is 3.14 today.", "Yes." };
        QTest::newRow("files and versions") << "Edit main.cpp for v1.2.3 at example.org/a.b now."
                                            << QStringList { "Edit main.cpp for v1.2.3 at example.org/a.b now." };
        // Dr. and e.g. are each followed by a space, yet both stay inside the first sentence.
        QTest::newRow("abbreviations") << "Ask Dr. Smith, e.g. tomorrow. Then go."
                                       << QStringList { "Ask Dr. Smith, e.g. tomorrow.", "Then go." };
        QTest::newRow("lower case goes on") << "See the notes. then run it." << QStringList { "See the notes. then run it." };
        // A run of marks stays together at the end of its sentence rather than being split mark by
        // mark.
        QTest::newRow("runs of marks") << "Wait... What?! Fine." << QStringList { "Wait...", "What?!", "Fine." };
        QTest::newRow("ellipsis character") << QString::fromUtf8("Hmm\u2026 Right.")
                                            << QStringList { QString::fromUtf8("Hmm\u2026"), "Right." };
        // The closing quote after the dot belongs to the sentence it closes.
        QTest::newRow("closing quote stays") << "He said \"stop.\" Then left."
                                             << QStringList { "He said \"stop.\"", "Then left." };
        // The pieces holding only ... and !!! contain no word, so no sentence comes from them.
        QTest::newRow("punctuation alone is dropped") << "Done.\n...\n !!! " << QStringList { "Done." };
        QTest::newRow("nothing") << " \n \n" << QStringList {};
        QTest::newRow("markup is text") << "<break time='5s'/> Go." << QStringList { "<break time='5s'/> Go." };
    }
    void splitSentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QCOMPARE(SentenceSplitter::split(text), sentences);
    }

    // A run-on sentence is cut into pieces under the cap, at spaces, and
    // nothing is lost; a token with no space in it is cut at the cap.
    void splitRunOn()
    {
        // word0, word1 and so on are appended until, joined with spaces, they reach 2000
        // characters, so the input has no sentence mark at all.
        QStringList words;
        for (int i = 0; words.join(' ').size() < 2000; ++i)
            words.append(QStringLiteral("word%1").arg(i));
        const QStringList pieces = SentenceSplitter::split(words.join(' '));
        QVERIFY(pieces.size() >= 7);
        for (const QString& piece : pieces)
            QVERIFY2(piece.size() <= SentenceSplitter::kMaxChars, qPrintable(piece));
        // Rejoining the pieces with spaces and splitting again gives back the exact word list, so
        // no word was lost, split or merged at a cut.
        QCOMPARE(pieces.join(' ').split(' '), words);

        // One token of 2000 x's gives seven pieces, the first exactly at the cap, so 6 × kMaxChars
        // < 2000 ≤ 7 × kMaxChars. Joining the pieces with no separator restores all 2000
        // characters.
        const QStringList cut = SentenceSplitter::split(QString(2000, 'x'));
        QCOMPARE(cut.size(), 7);
        QCOMPARE(cut.first().size(), SentenceSplitter::kMaxChars);
        QCOMPARE(cut.join(QString()).size(), 2000);
    }

    void wavRoundTrip_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("speech") << 22050 << 1;
        QTest::newRow("stereo") << 48000 << 2;
    }
    void wavRoundTrip()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        PcmAudio audio;
        audio.rate = rate;
        audio.channels = channels;
        // Writes 1000 frames per channel of 16-bit values stepping by 37 from -20000, so
        // neighbouring samples differ and a swapped or shifted byte shows in the comparison.
        for (int i = 0; i < 1000 * channels; ++i)
            audio.samples += le16(quint16(qint16(i * 37 - 20000)));
        const QByteArray wav = WavFile::build(audio);
        // The expected size leaves exactly 44 bytes ahead of the samples.
        QCOMPARE(wav.size(), 44 + audio.samples.size());
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // The RIFF size field is the file size less the 8 bytes of the RIFF id and the size field
        // itself.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        QString problem;
        // parse returns nullopt and fills problem when it refuses; QVERIFY2 prints that text on
        // failure.
        const std::optional<PcmAudio> back = WavFile::parse(wav, &problem);
        QVERIFY2(back, qPrintable(problem));
        QCOMPARE(back->rate, rate);
        QCOMPARE(back->channels, channels);
        QCOMPARE(back->samples, audio.samples);
    }

    // Every sample format an engine may write comes out as 16-bit samples.
    void wavFormats_data()
    {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<QList<qint16>>("samples");
        // 8-bit data is unsigned, with 0x80 as silence: 0x00 maps to -32768, 0x80 to 0, and 0xff
        // to (255 - 128) × 256 = 32512.
        QTest::newRow("8-bit") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", QByteArray("\x00\x80\xff", 3)))
                               << QList<qint16> { -32768, 0, 32512 };
        // 24-bit keeps the top two of three bytes: 00 34 12 is 0x123400 and yields 0x1234, and 00
        // 00 80 is the most negative value and yields -32768.
        QTest::newRow("24-bit") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 24)) + chunk("data", QByteArray("\x00\x34\x12\x00\x00\x80", 6)))
                                << QList<qint16> { 0x1234, -32768 };
        // 32-bit keeps the high half: 0x12345678 gives 0x1234, and 0x80000000 gives -32768.
        QTest::newRow("32-bit") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 32)) + chunk("data", le32(0x12345678) + le32(0x80000000)))
                                << QList<qint16> { 0x1234, -32768 };
        // memcpy copies the float bit patterns into integers so le32 can write them; tag 3 marks
        // IEEE float data.
        float half = 0.5f, over = 2.0f;
        quint32 halfBits, overBits;
        std::memcpy(&halfBits, &half, 4);
        std::memcpy(&overBits, &over, 4);
        // 0.5 scales to 16384 (0.5 × 32768), and 2.0, beyond full scale, is clipped to 32767.
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", le32(halfBits) + le32(overBits)))
                               << QList<qint16> { 16384, 32767 };
        // Builds a 16-byte sub-format field: le16(1) followed by 14 fixed bytes.
        const QByteArray guidPcm = le16(1) + QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        // After the 16 basic bytes come the extension size 22, valid bits 16, channel mask 3 and
        // the sub-format field; 22 counts those 2 + 4 + 16 bytes.
        const QByteArray extensible = fmtBody(0xFFFE, 2, 8000, 16) + le16(22) + le16(16) + le32(3) + guidPcm;
        QTest::newRow("extensible") << riff(chunk("fmt ", extensible) + chunk("data", le16(1) + le16(2)))
                                    << QList<qint16> { 1, 2 };
        // The LIST chunk has odd size 3, so its pad byte must be skipped to find the data chunk.
        QTest::newRow("odd chunk before the sound")
            << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", "abc") + chunk("data", le16(7)))
            << QList<qint16> { 7 };
        // "data" and its size are written by hand so the size can be 0xFFFFFFFF. parse must read
        // only to the end of the file, and the single trailing byte, half a 16-bit frame, is
        // dropped.
        QTest::newRow("streamed: size beyond the file, half a frame at the end")
            << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + "data" + le32(0xFFFFFFFF) + le16(5) + le16(6) + "\x01")
            << QList<qint16> { 5, 6 };
    }
    void wavFormats()
    {
        QFETCH(QByteArray, wav);
        QFETCH(QList<qint16>, samples);
        QString problem;
        const std::optional<PcmAudio> audio = WavFile::parse(wav, &problem);
        QVERIFY2(audio, qPrintable(problem));
        QCOMPARE(samplesOf(*audio), samples);
    }

    // Each row gives bytes that parse must refuse and a phrase its problem text must contain.
    void wavRefused_data()
    {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<QString>("problem");
        // A valid data chunk, reused by rows whose fault lies elsewhere.
        const QByteArray sound = chunk("data", le16(1) + le16(2));
        QTest::newRow("empty") << QByteArray() << "not a WAV file";
        QTest::newRow("text") << QByteArray("Hello, I am a voice.") << "not a WAV file";
        // The explicit length of 12 keeps the NUL bytes of the size field, and the form type is
        // AVI rather than WAVE.
        QTest::newRow("RIFF of another kind") << QByteArray("RIFF\x04\0\0\0AVI ", 12) << "not a WAV file";
        QTest::newRow("no chunks") << riff({}) << "no format header";
        // The fmt body is cut to 12 bytes, stopping before block align and bits.
        QTest::newRow("short format") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16).left(12)) + sound) << "cut short";
        // The chunk declares 4000 bytes, but only 16 follow before the file ends.
        QTest::newRow("format larger than the file") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16), 4000)) << "cut short";
        QTest::newRow("sound before format") << riff(sound + chunk("fmt ", fmtBody(1, 1, 8000, 16))) << "before its format";
        QTest::newRow("no sound") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16))) << "no sound";
        // A data chunk with zero bytes counts as no sound.
        QTest::newRow("empty sound") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", {})) << "no sound";
        // Tag 2 with 4 bits is a compressed format, not PCM.
        QTest::newRow("compressed") << riff(chunk("fmt ", fmtBody(2, 1, 8000, 4)) + sound) << "not PCM";
        // Block align is forced to 2 so the frame size agrees, and the refusal comes from the bit
        // depth itself.
        QTest::newRow("12-bit") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 12, 2)) + sound) << "12-bit";
        QTest::newRow("64-bit float") << riff(chunk("fmt ", fmtBody(3, 1, 8000, 64)) + sound) << "64-bit";
        // Block align is forced to 2 here too, so the channel count, not the frame-size check, is
        // what refuses it.
        QTest::newRow("no channels") << riff(chunk("fmt ", fmtBody(1, 0, 8000, 16, 2)) + sound) << "0 channels";
        QTest::newRow("nine channels") << riff(chunk("fmt ", fmtBody(1, 9, 8000, 16)) + sound) << "9 channels";
        // Both rate 0 and rate 0xFFFFFFFF must be refused, with "rate" in the message.
        QTest::newRow("rate 0") << riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + sound) << "rate";
        QTest::newRow("rate 4 GHz") << riff(chunk("fmt ", fmtBody(1, 1, 0xFFFFFFFF, 16)) + sound) << "rate";
        // Two 16-bit channels need 4 bytes a frame, but block align says 2.
        QTest::newRow("frame size lies") << riff(chunk("fmt ", fmtBody(1, 2, 8000, 16, 2)) + sound) << "frame size";
        // This sub-format field differs from the PCM row's in every byte after the first two.
        const QByteArray otherGuid = le16(1) + QByteArray(14, '\x42');
        QTest::newRow("extensible, not PCM")
            << riff(chunk("fmt ", fmtBody(0xFFFE, 1, 8000, 16) + le16(22) + le16(16) + le32(4) + otherGuid) + sound)
            << "not PCM";
        // The tag says extensible, but the body holds only the 16 basic bytes, so the extension is
        // missing.
        QTest::newRow("extensible, cut short") << riff(chunk("fmt ", fmtBody(0xFFFE, 1, 8000, 16)) + sound) << "cut short";
    }
    void wavRefused()
    {
        QFETCH(QByteArray, wav);
        QFETCH(QString, problem);
        QString said;
        QVERIFY(!WavFile::parse(wav, &said));
        // The check uses contains rather than equality, so the message may carry more detail than
        // the phrase.
        QVERIFY2(said.contains(problem), qPrintable(said));
    }

    void config_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<qint64>("historyMaxBytes");
        QTest::addColumn<bool>("problem");
        // The fallback is kDefaultHistoryMaxMb megabytes in bytes; every row with a missing or
        // refused size expects it.
        const qint64 fallback = qint64(VoiceConfig::kDefaultHistoryMaxMb * 1024 * 1024);
        // 20 << 20 is 20 × 1048576 = 20971520 bytes.
        QTest::newRow("full") << QByteArray(R"({"command": ["piper", "--model", "/m/x.onnx"], "history_max_mb": 20})")
                              << QStringList { "piper", "--model", "/m/x.onnx" } << qint64(20 << 20) << false;
        // 0.5 gives 1 << 19 = 524288 bytes, so fractions are kept rather than rounded to whole
        // megabytes.
        QTest::newRow("fractional megabytes") << QByteArray(R"({"history_max_mb": 0.5})") << QStringList {}
                                              << qint64(1 << 19) << false;
        QTest::newRow("empty object") << QByteArray("{}") << QStringList {} << fallback << false;
        // From here on, text that is not a JSON object, or a key of the wrong type or range,
        // leaves command empty and the size at the fallback, and reports a problem.
        QTest::newRow("not JSON") << QByteArray("command = piper") << QStringList {} << fallback << true;
        QTest::newRow("an array") << QByteArray(R"(["piper"])") << QStringList {} << fallback << true;
        QTest::newRow("command as one string") << QByteArray(R"({"command": "piper --model x"})") << QStringList {}
                                               << fallback << true;
        QTest::newRow("command with a number") << QByteArray(R"({"command": ["piper", 3]})") << QStringList {}
                                               << fallback << true;
        QTest::newRow("empty command") << QByteArray(R"({"command": []})") << QStringList {} << fallback << true;
        QTest::newRow("empty program") << QByteArray(R"({"command": ["", "x"]})") << QStringList {} << fallback << true;
        QTest::newRow("size as text") << QByteArray(R"({"history_max_mb": "50"})") << QStringList {} << fallback << true;
        QTest::newRow("size zero") << QByteArray(R"({"history_max_mb": 0})") << QStringList {} << fallback << true;
        QTest::newRow("size negative") << QByteArray(R"({"history_max_mb": -5})") << QStringList {} << fallback << true;
        // 1e300 is a valid JSON number but far beyond any sensible cap, so it is refused rather
        // than converted.
        QTest::newRow("size absurd") << QByteArray(R"({"history_max_mb": 1e300})") << QStringList {} << fallback << true;
    }
    void config()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, command);
        QFETCH(qint64, historyMaxBytes);
        QFETCH(bool, problem);
        const VoiceConfig config = VoiceConfig::parse(json);
        QCOMPARE(config.command, command);
        QCOMPARE(config.historyMaxBytes, historyMaxBytes);
        // The problem is compared only as empty or not, so its wording can change without breaking
        // rows.
        QCOMPARE(!config.problem.isEmpty(), problem);
    }

    // The listening keys: a recognizer's command line like the voice's,
    // and the silence that ends a dictation, within bounds a person can
    // mean. Anything else keeps the default and says so.
    void listenConfig_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("listenCommand");
        QTest::addColumn<double>("silenceSeconds");
        QTest::addColumn<bool>("problem");
        // The fallback silence length that every refused or absent silence_seconds row expects.
        const double fallback = VoiceConfig::kDefaultSilenceSeconds;
        QTest::newRow("both") << QByteArray(R"({"listen_command": ["whisper-stream", "-m", "/m/x.bin"], "silence_seconds": 2})")
                              << QStringList { "whisper-stream", "-m", "/m/x.bin" } << 2.0 << false;
        QTest::newRow("fractional seconds") << QByteArray(R"({"silence_seconds": 0.75})") << QStringList {} << 0.75 << false;
        QTest::newRow("neither") << QByteArray(R"({"command": ["piper"]})") << QStringList {} << fallback << false;
        QTest::newRow("command as one string") << QByteArray(R"({"listen_command": "whisper -m x"})") << QStringList {}
                                               << fallback << true;
        QTest::newRow("command with a number") << QByteArray(R"({"listen_command": ["whisper", 1]})") << QStringList {}
                                               << fallback << true;
        QTest::newRow("empty command") << QByteArray(R"({"listen_command": []})") << QStringList {} << fallback << true;
        QTest::newRow("seconds as text") << QByteArray(R"({"silence_seconds": "1.5"})") << QStringList {} << fallback << true;
        // 0.1 and 11 lie outside the accepted range, while 0.75 and 2 in the rows above are kept.
        QTest::newRow("seconds too short") << QByteArray(R"({"silence_seconds": 0.1})") << QStringList {} << fallback << true;
        QTest::newRow("seconds too long") << QByteArray(R"({"silence_seconds": 11})") << QStringList {} << fallback << true;
        QTest::newRow("seconds negative") << QByteArray(R"({"silence_seconds": -1})") << QStringList {} << fallback << true;
        QTest::newRow("seconds absurd") << QByteArray(R"({"silence_seconds": 1e300})") << QStringList {} << fallback << true;
        // null is refused like any other wrong type.
        QTest::newRow("seconds null") << QByteArray(R"({"silence_seconds": null})") << QStringList {} << fallback << true;
    }
    void listenConfig()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, listenCommand);
        QFETCH(double, silenceSeconds);
        QFETCH(bool, problem);
        const VoiceConfig config = VoiceConfig::parse(json);
        QCOMPARE(config.listenCommand, listenCommand);
        QCOMPARE(config.silenceSeconds, silenceSeconds);
        QCOMPARE(!config.problem.isEmpty(), problem);
    }

    // Barge by voice is off unless the user turns it on with a boolean;
    // anything else leaves it off and says so.
    void bargeConfig_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("bargeByVoice");
        QTest::addColumn<bool>("problem");
        QTest::newRow("absent") << QByteArray(R"({"silence_seconds": 2})") << false << false;
        QTest::newRow("on") << QByteArray(R"({"barge_by_voice": true})") << true << false;
        QTest::newRow("off") << QByteArray(R"({"barge_by_voice": false})") << false << false;
        // Only a JSON boolean counts. "true" as text, 1, null and [true] each leave barge off and
        // report a problem.
        QTest::newRow("as text") << QByteArray(R"({"barge_by_voice": "true"})") << false << true;
        QTest::newRow("as a number") << QByteArray(R"({"barge_by_voice": 1})") << false << true;
        QTest::newRow("null") << QByteArray(R"({"barge_by_voice": null})") << false << true;
        QTest::newRow("a list") << QByteArray(R"({"barge_by_voice": [true]})") << false << true;
    }
    void bargeConfig()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, bargeByVoice);
        QFETCH(bool, problem);
        const VoiceConfig config = VoiceConfig::parse(json);
        QCOMPARE(config.bargeByVoice, bargeByVoice);
        QCOMPARE(!config.problem.isEmpty(), problem);
        // A refused value's message must name the key, so the user knows which setting was
        // ignored.
        if (problem)
            QVERIFY2(config.problem.contains(QStringLiteral("barge_by_voice")), qPrintable(config.problem));
    }

    // The file decides what program runs: one that others may change is
    // not read, and a missing one is no problem at all.
    void configFile()
    {
        testing::TestHome home;
        // absent.json is never written, so load meets a missing file and must report no problem.
        QCOMPARE(VoiceConfig::load(home.file("absent.json")).problem, QString());
        const QString path = home.write("voice.json", R"({"command": ["piper"]})");
        // With only owner read and write set, the command is read.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(VoiceConfig::load(path).command, QStringList { "piper" });
        // Adding write for others makes load ignore the file: command stays empty and a problem is
        // reported.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther);
        const VoiceConfig shared = VoiceConfig::load(path);
        QVERIFY(shared.command.isEmpty());
        QVERIFY(!shared.problem.isEmpty());
    }

    // Each row gives a configured command, the voice kind expected, and whether choose leaves a
    // note.
    void choice_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("noted");
        QTest::newRow("nothing configured") << QStringList {} << "system" << false;
        // sh has no slash, so it is found through PATH.
        QTest::newRow("program on PATH") << QStringList { "sh", "-c", "true" } << "neural" << false;
        QTest::newRow("absolute path") << QStringList { "/bin/sh" } << "neural" << false;
        // A program that cannot be found, a relative path, or a file that is not executable each
        // fall back to the system voice, with a note saying why.
        QTest::newRow("missing program") << QStringList { "tellwick-no-such-engine" } << "system" << true;
        QTest::newRow("relative path") << QStringList { "./sh" } << "system" << true;
        QTest::newRow("not executable") << QStringList { "/etc/passwd" } << "system" << true;
    }
    void choice()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, kind);
        QFETCH(bool, noted);
        VoiceConfig config;
        config.command = command;
        QString note;
        // Each row dereferences the result without a check, so choose is expected to return a
        // voice every time.
        const std::unique_ptr<Voice> voice = VoiceChoice::choose(config, &note);
        QCOMPARE(voice->kind(), kind);
        QCOMPARE(!note.isEmpty(), noted);
    }

    // The engine is called without its markup flag: a pause tag is read
    // out as characters (or skipped), never obeyed as seconds of silence.
    void noMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("break") << "Wait <break time='5000ms'/> here.";
        QTest::newRow("prosody") << "<speak><prosody rate='x-slow'>hi</prosody><break time='5000ms'/></speak>";
        // A tag naming a file path must be read as text, never followed.
        QTest::newRow("audio") << "<audio src='/etc/passwd'/>";
    }
    void noMarkup()
    {
        QFETCH(QString, text);
        // The flag is never set, so synthesis runs to the end.
        const std::atomic_bool never { false };
        PcmAudio audio;
        QString error;
        // The second argument is false for every call in these tests; the result is an Outcome,
        // and the sound is written into audio.
        QCOMPARE(EspeakEngine::shared().synthesize(text, false, never, &audio, &error), EspeakEngine::Outcome::Done);
        QCOMPARE(audio.rate, 22050);
        QVERIFY(audio.frames() > 0);
        // The longest stretch of quiet: a pause between words is a fraction
        // of a second; an obeyed tag would be five seconds.
        qsizetype quiet = 0, longest = 0;
        // quiet counts consecutive samples with magnitude below 100 and resets on the first louder
        // one; longest keeps the longest such run.
        for (qint16 sample : samplesOf(audio)) {
            quiet = std::abs(sample) < 100 ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        // The limit is audio.rate samples, 22050 here; a five-second pause would give a run far
        // above it. The failure message prints the run in seconds.
        QVERIFY2(longest < audio.rate, qPrintable(QString::number(double(longest) / audio.rate)));
    }

    void synthesis()
    {
        const std::atomic_bool never { false };
        PcmAudio audio;
        QString error;
        // A 1 to 4 second length and a peak above 3000 show that real speech came out, not
        // silence.
        QCOMPARE(EspeakEngine::shared().synthesize("Build finished, all tests pass.", false, never, &audio, &error),
                 EspeakEngine::Outcome::Done);
        QVERIFY2(audio.seconds() > 1.0 && audio.seconds() < 4.0, qPrintable(QString::number(audio.seconds())));
        qint16 peak = 0;
        for (qint16 sample : samplesOf(audio))
            peak = std::max<qint16>(peak, qint16(std::abs(sample)));
        QVERIFY(peak > 3000);

        // The flag is already true before the call, so synthesize must return Cancelled.
        const std::atomic_bool cancelled { true };
        QCOMPARE(EspeakEngine::shared().synthesize("Never said.", false, cancelled, &audio, &error),
                 EspeakEngine::Outcome::Cancelled);
        EspeakVoice voice;
        QVERIFY(voice.probe(&error));
    }

    // The text goes to the engine's standard input exactly, never to a
    // shell or an argument; its WAV comes back from standard output or the
    // {wav} file.
    void commandEngine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("standard output") << QStringList {};
        // {wav} in the arguments asks the voice for a file path; without it the WAV is read from
        // standard output.
        QTest::newRow("file placeholder") << QStringList { "--output", "{wav}" };
    }
    void commandEngine()
    {
        QFETCH(QStringList, arguments);
        testing::TestHome home;
        // If any shell ever ran the text, touch would create this file.
        const QString planted = home.file("planted");
        // The text mixes command substitution, backticks, a pipe, an ampersand, both quote kinds
        // and a trailing backslash, so any shell parsing would change it or act on it.
        const QString text = "Done; $(touch " + planted + ") `touch " + planted + "` | rm -rf x & \"quoted\" 'single' \\";
        // The fake engine is told which rate and channel count to write, and --keep-input makes it
        // save what it read on standard input to the input file.
        CommandVoice voice(QStringList { "/usr/bin/python3", fakeEngine(), "--rate", "24000", "--channels", "2",
                                         "--keep-input", home.file("input") }
                           + arguments);
        QCOMPARE(voice.kind(), QStringLiteral("neural"));
        const std::atomic_bool never { false };
        bool cancelled = false;
        QString error;
        const std::optional<PcmAudio> audio = voice.synthesize(text, never, &cancelled, &error);
        QVERIFY2(audio, qPrintable(error));
        QCOMPARE(audio->rate, 24000);
        QCOMPARE(audio->channels, 2);
        QVERIFY(audio->frames() > 0);
        // The engine must receive the UTF-8 text followed by one newline, with nothing escaped or
        // dropped.
        QCOMPARE(home.read("input"), text.toUtf8() + '\n');
        QVERIFY(!QFile::exists(planted));
        QVERIFY(voice.probe(&error));
    }

    void commandFailures_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("said");
        // The base command; each row adds the flag that makes the fake engine fail in one way.
        const QStringList engine { "/usr/bin/python3", fakeEngine() };
        QTest::newRow("exit code") << engine + QStringList { "--exit", "3" } << "failed with exit code 3";
        QTest::newRow("not a WAV") << engine + QStringList { "--garbage" } << "cannot be played: it is not a WAV file";
        QTest::newRow("crash") << engine + QStringList { "--crash" } << "crashed";
        // With the {wav} placeholder, an exit code of 0 without writing the file is still a
        // failure.
        QTest::newRow("no file written") << engine + QStringList { "--exit", "0", "--output", "{wav}" } << "wrote no sound file";
        QTest::newRow("missing program") << QStringList { "/nonexistent/engine" } << "could not be started";
        QTest::newRow("hangs") << engine + QStringList { "--hang" } << "did not finish within";
    }
    void commandFailures()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, said);
        CommandVoice voice(command);
        // The 1.5 s timeout is what ends the hang row; the 5000 ms bound below shows the process
        // was stopped soon after it.
        voice.setTimeout(std::chrono::milliseconds(1500));
        QElapsedTimer clock;
        clock.start();
        const std::atomic_bool never { false };
        const Spoken spoken = voice.speak("Hello there.", never);
        QCOMPARE(spoken.end, Spoken::End::Failed);
        QVERIFY2(spoken.error.contains(said), qPrintable(spoken.error));
        // A failed speak must hand back no clip.
        QVERIFY(spoken.wav.isEmpty());
        QVERIFY(clock.elapsed() < 5000);
    }

    // A cancel while the engine is still working ends it at once.
    void commandCancelled()
    {
        testing::TestHome home;
        // --hang makes the engine read its input and then never exit.
        CommandVoice voice({ "/usr/bin/python3", fakeEngine(), "--keep-input", home.file("input"), "--hang" });
        std::atomic_bool cancel { false };
        QElapsedTimer clock;
        Spoken spoken;
        // speak blocks, so it runs on its own thread. spoken is written there and read only after
        // join, which orders the two.
        std::thread speaker([&] { spoken = voice.speak("Hello there.", cancel); });
        // The engine has read the text and works on.
        QTRY_VERIFY_WITH_TIMEOUT(!home.read("input").isEmpty(), 5000);
        // The clock starts just before the flag is set, so it measures only the time taken to
        // stop.
        clock.start();
        cancel = true;
        speaker.join();
        QCOMPARE(spoken.end, Spoken::End::Cancelled);
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    }

    // No sound server, or one that never answers: Failed with a sentence a
    // user can act on, in bounded time, and no clip.
    void soundServerGone_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("said");
        QTest::newRow("no socket") << false << "The sound server is not running, so nothing could be played.";
        QTest::newRow("never answers") << true << "The sound server does not answer, so nothing could be played.";
    }
    void soundServerGone()
    {
        QFETCH(bool, listening);
        QFETCH(QString, said);
        testing::TestHome home;
        const QString socket = home.file("native");
        // Kept in an optional, so the no-socket row leaves nothing at the path.
        std::optional<SilentServer> server;
        if (listening) {
            server.emplace(socket);
            QVERIFY(server->ok());
        }
        // PULSE_SERVER, given in PulseAudio's unix:path form, points the sound code at this
        // socket.
        const ScopedEnv env("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        EspeakVoice voice;
        const std::atomic_bool never { false };
        QElapsedTimer clock;
        clock.start();
        const Spoken spoken = voice.speak("Build finished, all tests pass.", never);
        QCOMPARE(spoken.end, Spoken::End::Failed);
        // The whole sentence must match, since it is what the user reads.
        QCOMPARE(spoken.error, said);
        QVERIFY(spoken.wav.isEmpty());
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));

        QString error;
        // microphonePresent must reach the same missing or silent server, report false, and give
        // an error that starts with "The sound server".
        QVERIFY(!SoundServer::microphonePresent(&error));
        QVERIFY(error.startsWith("The sound server"));
    }

    // Without its voice data the engine would end the whole process; the
    // voice must instead fail with a sentence, and the daemon live on.
    void missingVoiceData()
    {
        testing::TestHome home;
        // mkpath creates an empty espeak-ng-data folder, so the data path exists but holds no
        // voice data.
        QVERIFY(QDir().mkpath(home.file("espeak-ng-data")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the child gets this variable; the test process keeps its own environment.
        env.insert("ESPEAK_DATA_PATH", home.path());
        child.setProcessEnvironment(env);
        // The test binary runs again with the flag main checks, so the engine runs in a separate
        // process that may die without ending the suite.
        child.start(QCoreApplication::applicationFilePath(), { "--speak-without-data" });
        QVERIFY(child.waitForFinished(20000));
        // A normal exit with code 0 shows the child reached speakWithoutData's return instead of
        // being ended by the engine.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Both the probe and the speak must report the same sentence, one line each.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("probe: The built-in voice could not start: its voice data (espeak-ng-data) is missing.\n"
                                "speak: The built-in voice could not start: its voice data (espeak-ng-data) is missing.\n"));
    }

    void nothingToSay()
    {
        EspeakVoice voice;
        const std::atomic_bool never { false };
        // \x01, \x02, the lone dots and the zero-width space all clean or split to nothing. With
        // no sentence to say, speak ends Finished rather than Failed and gives no clip.
        const Spoken spoken = voice.speak(QString::fromUtf8("\x01\x02 ... \u200B"), never);
        QCOMPARE(spoken.end, Spoken::End::Finished);
        QVERIFY(spoken.wav.isEmpty());
    }
};

// --speak-without-data: the child of missingVoiceData, with ESPEAK_DATA_PATH
// set to a folder that holds no voice data.
int speakWithoutData()
{
    EspeakVoice voice;
    QString error;
    // The probe runs first and the speak runs anyway, so both outcomes are printed.
    const bool probed = voice.probe(&error);
    const std::atomic_bool never { false };
    const Spoken spoken = voice.speak("Hello.", never);
    // qPrintable's temporary byte array lives until the end of the full expression, so passing its
    // pointer to printf is valid here.
    std::printf("probe: %s\nspeak: %s\n", probed ? "ok" : qPrintable(error),
                spoken.end == Spoken::End::Failed ? qPrintable(spoken.error) : "spoken");
    // Always returns 0; the parent judges by the printed lines.
    return 0;
}

int main(int argc, char** argv)
{
    // The application object is made first, so both the child path and the test run have one.
    QCoreApplication app(argc, argv);
    // Only exactly one argument equal to the flag picks the child path; any other arguments go to
    // qExec as Qt Test options.
    if (argc == 2 && qstrcmp(argv[1], "--speak-without-data") == 0)
        return speakWithoutData();
    SpeechTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_speech.moc"
