#pragma once

#include "AssetTable.h"

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace korvel {

/// Serves the embedded client on its origin. Addresses outside /assets/ that name no
/// file answer the entry page, so the client's history-style routes survive a reload.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    SchemeHandler(AssetTable assets, QUrl origin, QString entryPage, QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    /// The entry that answers `path`, or nothing.
    const AssetEntry* resolve(const QString& path) const;

private:
    AssetTable m_assets;
    QUrl m_origin;
    QString m_entryPage;
};

} // namespace korvel
