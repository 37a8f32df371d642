#include "NewFileWriter.h"

#include "PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace korvel {

namespace {

HostError cannotWrite(const QString& path, const QString& reason) {
    return {HostError::Kind::Io, QStringLiteral("Cannot write %1: %2").arg(path, reason)};
}

// A symbolic link anywhere above the file would let the write land outside the folder that was
// named; the canonical path differs from the named one exactly then. Windows junctions are not
// resolved by it and are looked for on their own.
bool reachedWithoutLinks(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
#ifdef Q_OS_WIN
    for (QString above = QDir::cleanPath(folder); !QDir(above).isRoot();) {
        if (QFileInfo(above).isJunction()) {
            return false;
        }
        const QString parent = QFileInfo(above).path();
        if (parent == above) {
            break;
        }
        above = parent;
    }
    return canonical.compare(QDir::cleanPath(folder), Qt::CaseInsensitive) == 0;
#else
    return canonical == QDir::cleanPath(folder);
#endif
}

} // namespace

Expected<std::shared_ptr<NewFileWriter>> NewFileWriter::open(const QString& pathOrFileUrl) {
    const auto path = PathRules::newFilePath(pathOrFileUrl);
    if (!path.ok()) {
        return path.error();
    }
    const QString target = path.value();
    const QFileInfo folder(QFileInfo(target).path());
    if (!folder.isDir()) {
        return cannotWrite(target, QStringLiteral("the folder does not exist"));
    }
    if (!reachedWithoutLinks(folder.filePath())) {
        return cannotWrite(target, QStringLiteral("the folder is reached through a link"));
    }
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        return cannotWrite(target, QStringLiteral("a file of that name exists"));
    }
    const QString partial =
        QDir(folder.filePath())
            .filePath(QStringLiteral(".korvel-%1.part")
                          .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
    std::shared_ptr<NewFileWriter> writer(new NewFileWriter(target, partial));
    // NewOnly creates the file or fails; it never opens what is already there.
    if (!writer->m_partial.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return cannotWrite(target, writer->m_partial.errorString());
    }
    return writer;
}

NewFileWriter::NewFileWriter(QString target, const QString& partialPath)
    : m_target(std::move(target)), m_partial(partialPath) {}

NewFileWriter::~NewFileWriter() {
    if (!m_committed && m_partial.isOpen()) {
        m_partial.remove();
    }
}

std::optional<HostError> NewFileWriter::commit() {
    m_partial.close();
    if (m_partial.error() != QFileDevice::NoError) {
        const QString reason = m_partial.errorString();
        m_partial.remove();
        return cannotWrite(m_target, reason);
    }
    // QFile::rename never replaces an existing file.
    if (!m_partial.rename(m_target)) {
        const QString reason = QFileInfo::exists(m_target)
                                   ? QStringLiteral("a file of that name exists")
                                   : m_partial.errorString();
        m_partial.remove();
        return cannotWrite(m_target, reason);
    }
    m_committed = true;
    return std::nullopt;
}

} // namespace korvel
