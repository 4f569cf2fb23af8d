#include "voicestack/listen/SphinxRecognizer.h"

#include "voicestack/listen/HeardText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>

#include <cstring>
#include <utility>
#include <vector>

namespace voicestack {

namespace {

const char* const kSearch = "phrases";

// Speed settings for two shared cores: without the second (flat lexicon)
// pass and the lattice rescoring, and with fewer states searched per frame,
// the decoder runs about three times faster than its defaults, well inside
// real time. The general model is a rough reader either way; commands are
// heard through phrases, where these settings cost nothing.
const char* const kMaxStatesPerFrame = "3000";

} // namespace

SphinxRecognizer::SphinxRecognizer()
    : SphinxRecognizer(Options {})
{
}

SphinxRecognizer::SphinxRecognizer(Options options)
    : m_options(std::move(options))
{
}

SphinxRecognizer::~SphinxRecognizer()
{
    unload();
}

void SphinxRecognizer::unload()
{
    if (m_decoder)
        ps_free(m_decoder);
    if (m_config)
        cmd_ln_free_r(m_config);
    m_decoder = nullptr;
    m_config = nullptr;
}

QString SphinxRecognizer::grammarOf(const QStringList& phrases)
{
    static const QRegularExpression words(QStringLiteral("^[a-z']+( [a-z']+)*$"));
    QStringList alternatives;
    for (const QString& phrase : phrases) {
        const QString plain = phrase.simplified().toLower();
        if (!words.match(plain).hasMatch())
            return {};
        alternatives.append(plain);
    }
    if (alternatives.isEmpty())
        return {};
    return QStringLiteral("#JSGF V1.0;\ngrammar phrases;\npublic <said> = <phrase>+;\n<phrase> = %1;\n")
        .arg(alternatives.join(QStringLiteral(" | ")));
}

QString SphinxRecognizer::problem() const
{
    const QString folder = m_options.modelFolder;
    if (!QFileInfo(folder + QStringLiteral("/en-us")).isDir() || !QFileInfo::exists(folder + QStringLiteral("/en-us.lm.bin"))
        || !QFileInfo::exists(folder + QStringLiteral("/cmudict-en-us.dict")))
        return QStringLiteral("The PocketSphinx model for US English is not installed (pocketsphinx-en-us).");
    return {};
}

bool SphinxRecognizer::load(QString* error)
{
    if (m_decoder)
        return true;
    auto fail = [&](const QString& sentence) {
        if (error)
            *error = sentence;
        return false;
    };
    if (const QString missing = problem(); !missing.isEmpty())
        return fail(missing);
    const QString folder = m_options.modelFolder;
    const QByteArray acoustic = QFile::encodeName(folder + QStringLiteral("/en-us"));
    const QByteArray language = QFile::encodeName(folder + QStringLiteral("/en-us.lm.bin"));
    const QByteArray dictionary = QFile::encodeName(folder + QStringLiteral("/cmudict-en-us.dict"));

    QString grammar = m_options.grammar;
    if (!m_options.phrases.isEmpty()) {
        grammar = grammarOf(m_options.phrases);
        if (grammar.isEmpty())
            return fail(QStringLiteral("A phrase for PocketSphinx holds something other than words."));
    }
    // The library writes its progress to standard error unless told where
    // else; the daemon's own output is for sentences a user reads.
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                           "-dict", dictionary.constData(), "-logfn", "/dev/null", "-fwdflat", "no", "-bestpath",
                           "no", "-maxhmmpf", kMaxStatesPerFrame, nullptr);
    if (!m_config)
        return fail(QStringLiteral("PocketSphinx did not take its settings."));
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        unload();
        return fail(QStringLiteral("PocketSphinx could not load its model from %1.").arg(folder));
    }
    if (!grammar.isEmpty() && !useGrammar(grammar)) {
        unload();
        return fail(QStringLiteral("PocketSphinx cannot hear the phrases it was given: a word is not in its "
                                   "dictionary, or the grammar does not read."));
    }
    return true;
}

bool SphinxRecognizer::useGrammar(const QString& grammar)
{
    // The grammar becomes a finite-state search here rather than through
    // ps_set_jsgf_string(), which in this version of the library never
    // frees the parsed grammar.
    const QByteArray text = grammar.toUtf8();
    jsgf_t* parsed = jsgf_parse_string(text.constData(), nullptr);
    if (!parsed)
        return false;
    bool used = false;
    if (jsgf_rule_t* rule = jsgf_get_public_rule(parsed)) {
        fsg_model_t* search = jsgf_build_fsg(parsed, rule, ps_get_logmath(m_decoder), cmd_ln_float32_r(m_config, "-lw"));
        if (search) {
            // The decoder keeps a reference of its own.
            used = ps_set_fsg(m_decoder, kSearch, search) >= 0 && ps_set_search(m_decoder, kSearch) >= 0;
            fsg_model_free(search);
        }
    }
    jsgf_grammar_free(parsed);
    return used;
}

bool SphinxRecognizer::begin(QString* error)
{
    if (!load(error))
        return false;
    cancel();
    return true;
}

bool SphinxRecognizer::startUtterance(QString* error)
{
    if (ps_start_utt(m_decoder) < 0) {
        if (error)
            *error = QStringLiteral("PocketSphinx could not start listening.");
        return false;
    }
    m_inUtterance = true;
    m_sinceHypothesis = 0;
    // The lead-in holds the start of the first word, heard before the
    // detector was sure it was speech.
    const QByteArray leadIn = std::exchange(m_leadIn, {});
    return process(leadIn, error);
}

bool SphinxRecognizer::process(QByteArrayView samples, QString* error)
{
    const qsizetype count = samples.size() / 2;
    if (count == 0)
        return true;
    // The decoder reads native 16-bit integers; the sound is little-endian,
    // as is every machine this runs on, but the copy keeps it aligned.
    m_samples.resize(size_t(count));
    std::memcpy(m_samples.data(), samples.data(), size_t(count) * 2);
    if (ps_process_raw(m_decoder, m_samples.data(), size_t(count), FALSE, FALSE) < 0) {
        if (error)
            *error = QStringLiteral("PocketSphinx failed on the sound it was given.");
        return false;
    }
    if (!m_adapted && m_segmentWhole) {
        if (m_segment.size() + samples.size() <= kMaxRetainedBytes)
            m_segment.append(samples.data(), samples.size());
        else
            m_segmentWhole = false;
    }
    m_sinceHypothesis += samples.size();
    if (m_sinceHypothesis >= kHypothesisBytes) {
        m_sinceHypothesis = 0;
        readHypothesis();
    }
    return true;
}

void SphinxRecognizer::readHypothesis()
{
    int32 score = 0;
    const char* words = ps_get_hyp(m_decoder, &score);
    m_hearing.partial = HeardText::clean(QString::fromUtf8(words ? words : ""));
}

void SphinxRecognizer::endUtterance()
{
    if (!m_inUtterance)
        return;
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    readHypothesis();
    if (!m_adapted) {
        // The decoder takes the microphone's average colour of sound (its
        // cepstral mean) from each utterance it has finished; until then it
        // starts from the model's, and its first words can come out wrong
        // or not at all. So the first segment it hears is heard a second
        // time, with the mean it has just learned: if it was kept whole, as
        // a part would lose the words of the rest.
        m_adapted = true;
        const QByteArray segment = std::exchange(m_segment, {});
        const bool whole = std::exchange(m_segmentWhole, true);
        const QString firstHearing = m_hearing.partial;
        if (whole && ps_start_utt(m_decoder) == 0) {
            process(segment, nullptr);
            ps_end_utt(m_decoder);
            readHypothesis();
            // A start too short to learn from can come out as nothing the
            // second time; the words the user saw are kept then.
            if (m_hearing.partial.isEmpty())
                m_hearing.partial = firstHearing;
        }
    }
    m_hearing.committed = HeardText::join(m_hearing.committed, m_hearing.partial);
    m_hearing.partial.clear();
}

bool SphinxRecognizer::feed(QByteArrayView samples, bool speech, QString* error)
{
    if (!m_decoder) {
        if (error)
            *error = QStringLiteral("PocketSphinx was not started.");
        return false;
    }
    if (speech) {
        if (!m_inUtterance && !startUtterance(error))
            return false;
        return process(samples, error);
    }
    if (m_inUtterance) {
        // The piece that ends a segment still belongs to it.
        const bool ok = process(samples, error);
        endUtterance();
        return ok;
    }
    m_leadIn.append(samples.data(), samples.size());
    if (m_leadIn.size() > kLeadInBytes)
        m_leadIn.remove(0, m_leadIn.size() - kLeadInBytes);
    return true;
}

std::optional<QString> SphinxRecognizer::finish(const std::atomic_bool&, QString* error)
{
    if (!m_decoder) {
        if (error)
            *error = QStringLiteral("PocketSphinx was not started.");
        return std::nullopt;
    }
    endUtterance();
    m_leadIn.clear();
    return m_hearing.committed;
}

void SphinxRecognizer::cancel()
{
    if (m_decoder && m_inUtterance)
        ps_end_utt(m_decoder);
    m_inUtterance = false;
    m_leadIn.clear();
    m_segment.clear();
    m_segmentWhole = true;
    m_hearing = {};
}

} // namespace voicestack
