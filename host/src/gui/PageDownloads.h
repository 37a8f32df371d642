#pragma once

#include "AddressPolicy.h"

#include <QObject>

#include <functional>

class QWebEngineDownloadRequest;

namespace korvel {

class ClientPage;

/// Downloads the client page starts (files it made in memory, a copy from the service) are
/// saved in the user's downloads folder, as a browser would, under a name no other file has.
/// Any other download is cancelled.
class PageDownloads : public QObject {
    Q_OBJECT
public:
    /// `fileOrigins` holds the service's origin and the origins its file addresses lead to;
    /// `saved` hears the name of each file once it is complete.
    PageDownloads(const ClientPage* page, AddressPolicy fileOrigins,
                  std::function<void(const QString& fileName)> saved, QObject* parent = nullptr);

    /// For the profile's downloadRequested.
    void handle(QWebEngineDownloadRequest* request);

private:
    bool isAllowed(const QWebEngineDownloadRequest& request) const;
    void finished(const QWebEngineDownloadRequest& request, const QString& path,
                  const QString& origin) const;

    const ClientPage* m_page;
    AddressPolicy m_fileOrigins;
    std::function<void(const QString&)> m_saved;
};

} // namespace korvel
