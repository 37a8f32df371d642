// Drags files from another X client onto a window and drops them, the way a file manager does:
// the XDND protocol, offering the files as text/uri-list. Prints "accepted" once the window has
// taken the drop and finished with it, or "refused" when it would not take the files at that
// point (the drag then leaves). Exit codes: 0 accepted, 3 refused, 1 failure, 2 usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr long kXdndVersion = 5;

struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList;

    explicit Atoms(Display* display)
        : aware(XInternAtom(display, "XdndAware", False)),
          enter(XInternAtom(display, "XdndEnter", False)),
          position(XInternAtom(display, "XdndPosition", False)),
          status(XInternAtom(display, "XdndStatus", False)),
          leave(XInternAtom(display, "XdndLeave", False)),
          drop(XInternAtom(display, "XdndDrop", False)),
          finished(XInternAtom(display, "XdndFinished", False)),
          selection(XInternAtom(display, "XdndSelection", False)),
          actionCopy(XInternAtom(display, "XdndActionCopy", False)),
          uriList(XInternAtom(display, "text/uri-list", False)) {}
};

std::string fileUri(const char* path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : std::string(path)) {
        if (std::isalnum(c) || std::string("/-._~").find(char(c)) != std::string::npos) {
            uri += char(c);
        } else {
            uri += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return uri;
}

class Drag {
public:
    Drag(Display* display, Window target, std::string uris)
        : m_display(display), m_atoms(display), m_target(target), m_uris(std::move(uris)) {
        m_source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, m_source, PropertyChangeMask);
        m_time = serverTime();
        XSetSelectionOwner(display, m_atoms.selection, m_source, m_time);
    }

    bool targetIsAware() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool aware =
            XGetWindowProperty(m_display, m_target, m_atoms.aware, 0, 1, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            count == 1;
        if (data) {
            XFree(data);
        }
        return aware;
    }

    void enter() { send(m_atoms.enter, kXdndVersion << 24, long(m_atoms.uriList), 0, 0); }

    /// Moves over `x`, `y` (root coordinates) and answers whether the window would take the drop.
    bool moveTo(int x, int y, bool& answered) {
        send(m_atoms.position, 0, (long(x) << 16) | y, long(m_time), long(m_atoms.actionCopy));
        XEvent status{};
        answered = awaitMessage(m_atoms.status, status);
        return answered && (status.xclient.data.l[1] & 1) != 0;
    }

    void leave() { send(m_atoms.leave, 0, 0, 0, 0); }

    /// Drops and waits until the window has read the files and said it is done.
    bool drop() {
        send(m_atoms.drop, 0, long(m_time), 0, 0);
        XEvent finished{};
        return awaitMessage(m_atoms.finished, finished);
    }

private:
    // Selection requests are answered with the server's clock, so the drag needs a real one.
    Time serverTime() {
        XChangeProperty(m_display, m_source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event{};
        XWindowEvent(m_display, m_source, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    void send(Atom type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(m_source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(m_display, m_target, False, NoEventMask, &event);
        XFlush(m_display);
    }

    // The window asks for the files whenever it likes, also while it still decides.
    void answerSelectionRequest(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == m_atoms.uriList && request.property != None) {
            XChangeProperty(m_display, request.requestor, request.property, m_atoms.uriList, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(m_uris.data()),
                            int(m_uris.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    bool awaitMessage(Atom type, XEvent& message) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XNextEvent(m_display, &message);
                if (message.type == SelectionRequest) {
                    answerSelectionRequest(message.xselectionrequest);
                } else if (message.type == ClientMessage && message.xclient.message_type == type) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    Display* m_display;
    Atoms m_atoms;
    Window m_target;
    Window m_source = None;
    Time m_time = CurrentTime;
    std::string m_uris;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: drop_files <window id> <x> <y> <file>...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    std::string uris;
    for (int i = 4; i < argc; ++i) {
        uris += fileUri(argv[i]) + "\r\n";
    }
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), std::atoi(argv[2]),
                          std::atoi(argv[3]), &x, &y, &child);

    Drag drag(display, target, uris);
    if (!drag.targetIsAware()) {
        std::fprintf(stderr, "the window takes no drops (no XdndAware)\n");
        return 1;
    }
    drag.enter();
    // A few moves, as a hand makes: the page decides on each one, the last answer counts.
    bool answered = false;
    bool accepted = false;
    for (int step = 3; step >= 0; --step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        accepted = drag.moveTo(x - step, y - step, answered);
        if (!answered) {
            std::fprintf(stderr, "the window did not answer the drag\n");
            return 1;
        }
    }
    if (!accepted) {
        drag.leave();
        std::puts("refused");
        return 3;
    }
    if (!drag.drop()) {
        std::fprintf(stderr, "the window did not finish the drop\n");
        return 1;
    }
    std::puts("accepted");
    return 0;
}
