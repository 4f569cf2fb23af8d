#pragma once

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <optional>

namespace voicestack {

// What a recognizer has made of a dictation so far: words it has settled
// (they no longer change) and words it is still working on.
struct Hearing {
    QString committed;
    QString partial;

    bool operator==(const Hearing&) const = default;
};

// Speech to text, streaming: one dictation at a time, fed as it is
// captured. A recognizer is used from one thread at a time; it may be kept
// and used for one dictation after another, so that a model is loaded once.
// Every failure is one sentence a user can act on, and the recognizer can be
// begun again afterwards.
class Recognizer {
public:
    // The format every recognizer reads: 16 kHz mono signed 16-bit
    // little-endian samples.
    static constexpr int kRate = 16000;

    virtual ~Recognizer() = default;

    // What a user calls it: "PocketSphinx", or the configured program's name.
    virtual QString name() const = 0;

    // What stops it from working, found without running it (a model that
    // is not installed); empty when nothing does.
    virtual QString problem() const { return {}; }

    // Loads what it needs ahead of the first dictation, so that a dictation
    // hears from its first moment; begin() loads it too when this was not
    // called.
    virtual bool load(QString* error)
    {
        Q_UNUSED(error);
        return true;
    }

    // Starts a dictation, throwing away anything left of an earlier one.
    virtual bool begin(QString* error) = 0;

    // Takes the next piece of sound. `speech` says whether the voice
    // activity detector hears speech in it; a recognizer may skip what is
    // not, and settles the words of a segment when speech stops.
    virtual bool feed(QByteArrayView samples, bool speech, QString* error) = 0;

    virtual const Hearing& hearing() const = 0;

    // Ends the dictation and returns its whole text: nothing, with a
    // sentence in `error`, when the recognizer failed. A cancel (the user
    // cleared the dictation while it was being finished) gives nothing and
    // no error.
    virtual std::optional<QString> finish(const std::atomic_bool& cancel, QString* error) = 0;

    // Throws the dictation away at once.
    virtual void cancel() = 0;
};

} // namespace voicestack
