#include "TellwickMeter/ScanIndex.h"

#include "platform/SmallFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <unordered_map>

namespace meter {

namespace {

constexpr quint32 kMagic = 0x54574d49; // "TWMI"
constexpr quint32 kVersion = 1;
constexpr qint64 kMaxIndexBytes = qint64(1) << 30;
constexpr int kChecksumBytes = 32;

} // namespace

ScanIndex::ScanIndex(QString path)
    : m_path(std::move(path))
{
}

QString ScanIndex::defaultPath(const QString& homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral(".cache/tellwick/meter-index"));
}

QByteArray ScanIndex::context(const SpendBook& book, const LogScanner& scanner) const
{
    // Sums made under other prices, another zone or other folders would be
    // wrong now: any of these changing voids the whole index.
    QByteArray context = book.prices().fingerprint();
    context += '\0' + book.zone().id() + '\0';
    for (const AgentFolder& folder : scanner.folders())
        context += folder.path.toUtf8() + '\0' + folder.label.toUtf8() + '\0';
    return context;
}

bool ScanIndex::save(const SpendBook& book, const LogScanner& scanner) const
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << kMagic << kVersion << context(book, scanner);

        // Files in a fixed order; keys name their file by its place in it.
        std::unordered_map<SpendBook::FileId, quint32> ordinal;
        const auto& files = scanner.files();
        out << quint32(files.size());
        for (const auto& [path, state] : files) {
            ordinal[state.id] = quint32(ordinal.size());
            const SpendBook::FileSums* sums = book.fileSums(state.id);
            int folder = -1;
            for (std::size_t i = 0; i < scanner.folders().size(); ++i) {
                if (scanner.accountOf(int(i)) == state.account)
                    folder = int(i);
            }
            out << QByteArray::fromStdString(path) << qint32(folder) << state.device << state.inode << state.offset
                << state.skipping << state.headHash << state.headLength << scanner.tailHash(path, state.offset)
                << (sums ? sums->lastTimeMs : qint64(0));
            out << quint32(sums ? sums->cells.size() : 0);
            if (sums) {
                for (const auto& [where, cell] : sums->cells) {
                    out << QByteArray::fromStdString(book.dayKeys()[std::size_t(where.first)])
                        << QByteArray::fromStdString(book.modelKeys()[std::size_t(where.second)]) << cell.cost
                        << cell.turns;
                }
            }
        }
        out << quint64(book.keys().size());
        book.keys().forEach([&](quint64 key, quint32 owner) {
            const auto it = ordinal.find(owner);
            out << key << (it == ordinal.end() ? quint32(0xffffffff) : it->second);
        });
        if (out.status() != QDataStream::Ok)
            return false;
    }
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (!platform::makePrivateFolder(QFileInfo(m_path).absolutePath()))
        return false;
    return platform::writeFileAtomically(m_path, bytes, platform::FailureReport::Once);
}

bool ScanIndex::load(SpendBook& book, LogScanner& scanner) const
{
    const auto bytes = platform::readSmallFile(m_path, kMaxIndexBytes);
    if (!bytes || bytes->size() < kChecksumBytes)
        return false;
    const QByteArray body = bytes->first(bytes->size() - kChecksumBytes);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes->last(kChecksumBytes))
        return false;

    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    QByteArray saved;
    in >> magic >> version >> saved;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || saved != context(book, scanner))
        return false;

    // Read everything first, so that a file that ends early changes nothing.
    struct Entry {
        std::string path;
        qint32 folder = -1;
        LogScanner::FileState state;
        quint64 tailHash = 0;
        qint64 lastTimeMs = 0;
        std::vector<std::tuple<std::string, std::string, SpendBook::Cell>> cells;
    };
    quint32 fileCount = 0;
    in >> fileCount;
    std::vector<Entry> entries;
    for (quint32 i = 0; i < fileCount && in.status() == QDataStream::Ok; ++i) {
        Entry entry;
        QByteArray path;
        quint32 cellCount = 0;
        in >> path >> entry.folder >> entry.state.device >> entry.state.inode >> entry.state.offset
            >> entry.state.skipping >> entry.state.headHash >> entry.state.headLength >> entry.tailHash
            >> entry.lastTimeMs >> cellCount;
        entry.path = path.toStdString();
        for (quint32 c = 0; c < cellCount && in.status() == QDataStream::Ok; ++c) {
            QByteArray day;
            QByteArray model;
            SpendBook::Cell cell;
            in >> day >> model >> cell.cost >> cell.turns;
            entry.cells.emplace_back(day.toStdString(), model.toStdString(), cell);
        }
        if (entry.folder < 0 || entry.folder >= qint32(scanner.folders().size()) || entry.state.offset < 0)
            return false;
        entries.push_back(std::move(entry));
    }
    quint64 keyCount = 0;
    in >> keyCount;
    std::vector<std::pair<quint64, quint32>> keys;
    for (quint64 i = 0; i < keyCount && in.status() == QDataStream::Ok; ++i) {
        quint64 key = 0;
        quint32 owner = 0;
        in >> key >> owner;
        keys.emplace_back(key, owner);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;

    // Accounts in the order of the folders, as a scan would add them.
    for (int folder = 0; folder < int(scanner.folders().size()); ++folder) {
        for (const Entry& entry : entries) {
            if (entry.folder == folder) {
                scanner.accountFor(folder);
                break;
            }
        }
    }
    std::vector<SpendBook::FileId> ids;
    for (Entry& entry : entries) {
        entry.state.account = scanner.accountFor(entry.folder);
        entry.state.id = book.openFile(entry.state.account);
        book.restoreFile(entry.state.id, entry.lastTimeMs, entry.cells);
        scanner.restoreFile(entry.path, entry.state, entry.tailHash);
        ids.push_back(entry.state.id);
    }
    for (const auto& [key, owner] : keys) {
        if (owner < ids.size())
            book.restoreKey(key, ids[owner]);
    }
    return true;
}

} // namespace meter
