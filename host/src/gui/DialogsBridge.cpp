/*
 * Answers the page's dialog calls with native Qt dialogs, parented to the window given through
 * setWindow and opened with open(), so each handler returns at once. Every dialog deletes itself
 * when closed, and the call is resolved from its finished signal. Message dialogs resolve with no
 * value, confirm and ask dialogs with a boolean, and file dialogs with null, one path or a list of
 * paths. A call without a `message` text makes its handler return without opening a dialog or
 * resolving the call itself.
 */
#include "DialogsBridge.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QMessageBox>

namespace korvel {

namespace {

// A missing or empty `title` takes the fallback; the file dialogs pass an empty fallback and so
// keep the dialog's own title.
QString titleOf(const BridgeCall& call, const QString& fallback) {
    const QString title = call.args().value(QLatin1String("title")).toString();
    return title.isEmpty() ? fallback : title;
}

// [{name: "PDF", extensions: ["pdf"]}] -> "PDF (*.pdf)"
QStringList nameFilters(const QJsonArray& filters) {
    QStringList result;
    for (const QJsonValue& filter : filters) {
        QStringList patterns;
        // A filter without `extensions` gives no patterns: {name: "Any"} becomes "Any ()".
        for (const QJsonValue& ext : filter[QLatin1String("extensions")].toArray()) {
            // Extensions are expected without their dot: "pdf" gives "*.pdf", while ".pdf" would
            // give "*..pdf".
            patterns << QStringLiteral("*.") + ext.toString();
        }
        result << QStringLiteral("%1 (%2)").arg(filter[QLatin1String("name")].toString(),
                                                patterns.join(QLatin1Char(' ')));
    }
    return result;
}

} // namespace

DialogsBridge::DialogsBridge(QObject* parent) : BridgeFeature(parent) {
    handle(QStringLiteral("messageDialog"), [this](const BridgeCall& call) {
        const auto message = call.text(QStringLiteral("message"));
        if (!message) {
            return;
        }
        // m_window is a QPointer, so once that window is gone the box is made without a parent
        // instead of on a dangling one.
        auto* box =
            new QMessageBox(QMessageBox::Information, titleOf(call, QStringLiteral("Korvel")),
                            *message, QMessageBox::Ok, m_window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        // The call is copied into the lambda, which lets it outlive this handler and be resolved
        // once the box closes.
        connect(box, &QMessageBox::finished, this, [call] { call.resolve(); });
    });
    handle(QStringLiteral("confirmDialog"),
           [this](const BridgeCall& call) { question(call, false); });
    handle(QStringLiteral("askDialog"), [this](const BridgeCall& call) { question(call, true); });
    handle(QStringLiteral("openDialog"),
           [this](const BridgeCall& call) { fileDialog(call, false); });
    handle(QStringLiteral("saveDialog"),
           [this](const BridgeCall& call) { fileDialog(call, true); });
}

void DialogsBridge::question(const BridgeCall& call, bool yesNo) {
    const auto message = call.text(QStringLiteral("message"));
    if (!message) {
        return;
    }
    // askDialog gets Yes and No, confirmDialog gets Ok and Cancel; either way the first button is
    // the default and the only one that answers true.
    const auto yes = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    const auto no = yesNo ? QMessageBox::No : QMessageBox::Cancel;
    auto* box = new QMessageBox(QMessageBox::Question, titleOf(call, QStringLiteral("Korvel")),
                                *message, yes | no, m_window);
    box->setDefaultButton(yes);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this,
            [call, yes](int result) { call.resolve(result == yes); });
    box->open();
}

void DialogsBridge::fileDialog(const BridgeCall& call, bool save) {
    const QJsonObject& args = call.args();
    auto* dialog = new QFileDialog(m_window, titleOf(call, QString()),
                                   args.value(QLatin1String("defaultPath")).toString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const bool directory = args.value(QLatin1String("directory")).toBool();
    const bool multiple = args.value(QLatin1String("multiple")).toBool();
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save wins over the other flags, and directory over multiple. With {directory: true,
    // multiple: true} in open mode, one folder is picked, yet the lambda below still answers it as
    // a one-entry list.
    dialog->setFileMode(save        ? QFileDialog::AnyFile
                        : directory ? QFileDialog::Directory
                        : multiple  ? QFileDialog::ExistingFiles
                                    : QFileDialog::ExistingFile);
    if (directory) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    const QStringList filters = nameFilters(args.value(QLatin1String("filters")).toArray());
    // With no filters the dialog keeps its own default filter.
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
    }
    connect(dialog, &QFileDialog::finished, this, [call, dialog, multiple, save](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // A cancelled dialog, or an accepted one with nothing selected, resolves null.
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            call.resolve(QJsonValue::Null);
        } else if (multiple && !save) {
            call.resolve(QJsonArray::fromStringList(chosen));
        } else {
            call.resolve(chosen.first());
        }
    });
    dialog->open();
}

} // namespace korvel
