// Linux: the package is the new self-contained host executable. It replaces the running
// one by an atomic rename in the same folder, so a failure leaves the old program whole,
// and the running process keeps its already-open image until it restarts.
#include "PlatformInstaller.h"

#include <QFileDevice>
#include <QSaveFile>

namespace korvel {

namespace {

class LinuxUpdateInstaller : public UpdateInstaller {
public:
    explicit LinuxUpdateInstaller(QString executablePath) : m_target(std::move(executablePath)) {}

    QString platformKey() const override { return QStringLiteral("linux-x86_64"); }

    std::optional<HostError> install(QIODevice& package, const QString&) override {
        QSaveFile file(m_target);
        if (!file.open(QIODevice::WriteOnly) || !copy(package, file)) {
            return failure(file.errorString());
        }
        // QSaveFile keeps the permissions of the file it replaces; make sure it can run.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        if (!file.commit()) {
            return failure(file.errorString());
        }
        return std::nullopt;
    }

private:
    HostError failure(const QString& reason) const {
        return {HostError::Kind::Io, QStringLiteral("cannot replace %1: %2").arg(m_target, reason)};
    }

    QString m_target;
};

} // namespace

std::unique_ptr<UpdateInstaller> createPlatformInstaller(const QString& executablePath) {
    return std::make_unique<LinuxUpdateInstaller>(executablePath);
}

} // namespace korvel
