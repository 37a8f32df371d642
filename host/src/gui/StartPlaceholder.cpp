#include "StartPlaceholder.h"

#include <QPainter>
#include <QTimer>

namespace korvel {

namespace {
constexpr int kMarkSide = 96;
}

StartPlaceholder::StartPlaceholder(QWidget* parent)
    : QWidget(parent), m_mark(QStringLiteral(":/korvel/korvel.svg")) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StartPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background());
    const QRect mark((width() - kMarkSide) / 2, (height() - kMarkSide) / 2, kMarkSide, kMarkSide);
    m_mark.paint(&painter, mark);
    if (!m_painted) {
        m_painted = true;
        // Queued, so the frame reaches the screen before whoever listens starts heavy work.
        QTimer::singleShot(0, this, &StartPlaceholder::firstPainted);
    }
}

} // namespace korvel
