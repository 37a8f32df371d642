// Windows: the package is an MSI installer. The verified bytes are written to a folder
// of our own under the user's temporary folder and handed to msiexec in passive mode;
// the running host then ends so the installer can replace its files, and the
// installer's last action starts Korvel again.
#include "PlatformInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvel {

namespace {

class WindowsUpdateInstaller : public UpdateInstaller {
public:
    QString platformKey() const override { return QStringLiteral("windows-x86_64"); }

    std::optional<HostError> install(QIODevice& package, const QString& version) override {
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                   .filePath(QStringLiteral("korvel-update-") + version);
        if (!QDir().mkpath(folder)) {
            return failure(QStringLiteral("cannot create ") + folder);
        }
        const QString installer = QDir(folder).filePath(QStringLiteral("Korvel-setup.msi"));
        QSaveFile file(installer);
        if (!file.open(QIODevice::WriteOnly) || !copy(package, file) || !file.commit()) {
            return failure(file.errorString());
        }
        const QStringList arguments{QStringLiteral("/i"), QDir::toNativeSeparators(installer),
                                    QStringLiteral("/passive"), QStringLiteral("/norestart")};
        if (!QProcess::startDetached(QStringLiteral("msiexec.exe"), arguments)) {
            return failure(QStringLiteral("msiexec could not be started"));
        }
        QCoreApplication::exit(0);
        return std::nullopt;
    }

private:
    static HostError failure(const QString& reason) {
        return {HostError::Kind::Io, QStringLiteral("cannot install the update: ") + reason};
    }
};

} // namespace

std::unique_ptr<UpdateInstaller> createPlatformInstaller(const QString&) {
    return std::make_unique<WindowsUpdateInstaller>();
}

} // namespace korvel
