#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace korvel {

/// What the main window shows from its first frame until the client has painted: the
/// client's own background with the product's mark, so the window never flashes blank.
class StartPlaceholder : public QWidget {
    Q_OBJECT
public:
    /// The background of the client's light theme, which the sign-in page is drawn on.
    static QColor background() { return QColor(0xff, 0xff, 0xff); }

    explicit StartPlaceholder(QWidget* parent);

signals:
    /// Emitted once, after the placeholder's first frame has been drawn.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_mark;
    bool m_painted = false;
};

} // namespace korvel
