#pragma once

#include "BridgeFeature.h"

#include <QPointer>
#include <QWidget>

namespace korvel {

/// Native message, confirm, ask, open and save dialogs. They are window-modal but do not
/// block: the call is answered when the user closes the dialog.
class DialogsBridge : public BridgeFeature {
    Q_OBJECT
public:
    explicit DialogsBridge(QObject* parent = nullptr);

    void setWindow(QWidget* window) { m_window = window; }

private:
    void question(const BridgeCall& call, bool yesNo);
    void fileDialog(const BridgeCall& call, bool save);

    QPointer<QWidget> m_window;
};

} // namespace korvel
