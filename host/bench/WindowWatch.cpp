#include "WindowWatch.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// The tray icon is a small top-level window of the same process; the main window is not.
constexpr int kMinimumMainWindowSide = 200;

// A window may be gone by the time it is looked at; that is no reason to end the bench.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

WindowWatch::WindowWatch() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) {
        return;
    }
    XSetErrorHandler(ignoreError);
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XFlush(m_display);
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

WindowWatch::~WindowWatch() {
    m_notifier.reset();
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

void WindowWatch::clear() {
    readEvents();
    m_mapped.clear();
}

double WindowWatch::mainWindowMappedAt(qint64 pid) {
    readEvents();
    for (const Mapped& mapped : m_mapped) {
        if (isMainWindowOf(mapped.window, pid)) {
            return mapped.at;
        }
    }
    return 0;
}

void WindowWatch::readEvents() {
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Stamped on reading: the socket is read as soon as it turns readable. Whose window
        // it is is asked later, as the launcher learns the process id only after the start.
        if (event.type == MapNotify) {
            m_mapped.push_back({event.xmap.window, double(QDateTime::currentMSecsSinceEpoch())});
        }
    }
}

bool WindowWatch::isMainWindowOf(unsigned long window, qint64 pid) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes) ||
        attributes.width < kMinimumMainWindowSide || attributes.height < kMinimumMainWindowSide) {
        return false;
    }
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (pidAtom == None ||
        XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) != Success ||
        !data) {
        return false;
    }
    const bool ours =
        count == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    return ours;
}
