#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;
struct _XDisplay;

/// Notes when top-level windows are mapped on the X display, to tell when a program's main
/// window (one of its top-level windows larger than a tray icon) first appeared. Events are
/// read as they arrive, from the event loop that the waits of the bench turn.
class WindowWatch : public QObject {
public:
    WindowWatch();
    ~WindowWatch() override;

    bool isOpen() const { return m_display != nullptr; }
    /// Forgets the windows seen so far, before the next launch.
    void clear();
    /// Epoch milliseconds at which the main window of `pid` was first seen mapped, or 0.
    double mainWindowMappedAt(qint64 pid);

private:
    struct Mapped {
        unsigned long window;
        double at;
    };
    void readEvents();
    bool isMainWindowOf(unsigned long window, qint64 pid) const;

    _XDisplay* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<Mapped> m_mapped;
};
