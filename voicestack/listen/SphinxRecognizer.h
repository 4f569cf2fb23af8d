#pragma once

#include "voicestack/listen/Recognizer.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

struct cmd_ln_s;
struct ps_decoder_s;

namespace voicestack {

// PocketSphinx with Debian's US English model (pocketsphinx-en-us): the
// engine that is always there, offline, on the CPU.
//
// It decodes speech only. Sound the voice activity detector calls silence is
// kept for a moment (the start of a word comes before the detector is sure)
// and otherwise skipped; each segment of speech is one utterance whose words
// are settled, and move from partial to committed, when the segment ends.
// Words in progress are read back every 100 ms of sound.
//
// The model is loaded once, on the first begin() or by load(), and kept:
// loading takes most of a second and about 100 MB.
class SphinxRecognizer : public Recognizer {
public:
    static constexpr const char* kDefaultModel = "/usr/share/pocketsphinx/model/en-us";
    // What is kept of the sound before speech is confirmed.
    static constexpr int kLeadInBytes = kRate * 2 * 4 / 10;
    static constexpr int kHypothesisBytes = kRate * 2 / 10;
    // The first segment heard after loading is kept up to this length, to be
    // heard again (see endUtterance()); a longer one is heard only once.
    static constexpr int kMaxRetainedBytes = kRate * 2 * 20;

    struct Options {
        // Holds the acoustic model folder "en-us", "en-us.lm.bin" and
        // "cmudict-en-us.dict", as the Debian package lays them out.
        QString modelFolder = QString::fromLatin1(kDefaultModel);
        // When not empty, only these phrases are heard, in any order and
        // number: commands such as "run the tests" or "stop". Their words
        // must be in the model's dictionary.
        QStringList phrases;
        // Or a whole grammar in the JSpeech Grammar Format; phrases win.
        QString grammar;
    };

    SphinxRecognizer();
    explicit SphinxRecognizer(Options options);
    ~SphinxRecognizer() override;
    SphinxRecognizer(const SphinxRecognizer&) = delete;
    SphinxRecognizer& operator=(const SphinxRecognizer&) = delete;

    bool load(QString* error) override;
    QString problem() const override;

    QString name() const override { return QStringLiteral("PocketSphinx"); }
    bool begin(QString* error) override;
    bool feed(QByteArrayView samples, bool speech, QString* error) override;
    const Hearing& hearing() const override { return m_hearing; }
    std::optional<QString> finish(const std::atomic_bool& cancel, QString* error) override;
    void cancel() override;

    // A grammar that hears any sequence of the phrases; empty when a phrase
    // holds something other than letters, apostrophes and spaces.
    static QString grammarOf(const QStringList& phrases);

private:
    void unload();
    bool useGrammar(const QString& grammar);
    bool startUtterance(QString* error);
    bool process(QByteArrayView samples, QString* error);
    void endUtterance();
    void readHypothesis();

    Options m_options;
    cmd_ln_s* m_config = nullptr;
    ps_decoder_s* m_decoder = nullptr;
    bool m_inUtterance = false;
    QByteArray m_leadIn;
    std::vector<qint16> m_samples;
    bool m_adapted = false;
    QByteArray m_segment;
    // Whether m_segment holds all of the segment so far.
    bool m_segmentWhole = true;
    qsizetype m_sinceHypothesis = 0;
    Hearing m_hearing;
};

} // namespace voicestack
