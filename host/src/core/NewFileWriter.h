#pragma once

#include "HostError.h"

#include <QFile>

#include <memory>

namespace korvel {

/// A file the page asks the host to create. It is written under a hidden temporary name in
/// its folder and takes its own name only once complete, and never in place of another file:
/// the page can add files to a folder but cannot overwrite, truncate or remove any.
class NewFileWriter {
public:
    /// Refused unless `pathOrFileUrl` passes PathRules::newFilePath, its folder exists and
    /// neither it nor any folder above it is a symbolic link, and nothing has its name yet.
    static Expected<std::shared_ptr<NewFileWriter>> open(const QString& pathOrFileUrl);
    ~NewFileWriter();

    QIODevice* device() { return &m_partial; }
    const QString& target() const { return m_target; }
    /// Gives the finished file its name; fails when a file of that name appeared meanwhile.
    std::optional<HostError> commit();

private:
    NewFileWriter(QString target, const QString& partialPath);

    QString m_target;
    QFile m_partial;
    bool m_committed = false;
};

} // namespace korvel
