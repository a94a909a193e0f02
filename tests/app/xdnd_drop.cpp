// Drops files on an X window the way a file manager does (the XDND protocol, version 5):
// enter, two positions, then the drop whatever the window answered (a clumsy hand lets go
// anyway), serving the file list if the window asks for it. Prints one JSON line of what the
// window did, for the application tests.
//
//   sivra-xdnd-drop <window id> <root x> <root y> <file>...
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Every atom is interned with only_if_exists False, so each name gets an atom even on a server
// where no client has used it yet.
struct Atoms {
    Atom aware, selection, enter, position, status, leave, drop, finished, copy, uri_list, targets;
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), selection(XInternAtom(d, "XdndSelection", False)),
          enter(XInternAtom(d, "XdndEnter", False)), position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)), leave(XInternAtom(d, "XdndLeave", False)),
          drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)), uri_list(XInternAtom(d, "text/uri-list", False)),
          targets(XInternAtom(d, "TARGETS", False)) {}
};

// Builds a format-32 client message and sends it with an empty event mask, which Xlib delivers to
// the client that created `target`; the flush puts it on the wire before the caller starts waiting
// for answers.
void send_message(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

// The window's XdndAware version, or -1 when the property is missing or does not hold exactly one
// item; Xlib hands format-32 data back as an array of longs, hence the unsigned long read.
long aware_version(Display* d, Window w, Atom aware) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = -1;
    if (XGetWindowProperty(d, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1)
        version = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    // Freed whenever Xlib returned data, even when the count was wrong and the version was left at
    // -1.
    if (data) XFree(data);
    return version;
}

// Keeps letters, digits and / - _ . ~ and escapes every other byte, multi-byte UTF-8 included,
// e.g. a space becomes "%20" and "é" (bytes C3 A9) becomes "%C3%A9".
std::string percent_encoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <window id> <root x> <root y> <file>...\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "sivra-xdnd-drop: no X display\n");
        return 1;
    }
    // Base 0 accepts decimal as well as 0x-prefixed hexadecimal window ids.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const long x = std::strtol(argv[2], nullptr, 10), y = std::strtol(argv[3], nullptr, 10);
    std::string uri_list;
    for (int i = 4; i < argc; ++i) uri_list += "file://" + percent_encoded(argv[i]) + "\r\n";

    const Atoms a(d);
    const long aware = aware_version(d, target, a.aware);
    // The lower of the window's version and 5, or 5 when it is not aware: aware 3 gives 3, aware 7
    // gives 5, -1 gives 5.
    const long version = aware < 0 ? 5 : (aware < 5 ? aware : 5);
    // A 1x1 window that is never mapped; it only names the drag source in the messages and owns
    // the selection.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(d, source, PropertyChangeMask);
    // Owning XdndSelection makes the target's requests for the dropped data arrive here as
    // SelectionRequest events.
    XSetSelectionOwner(d, a.selection, source, CurrentTime);

    std::vector<int> statuses; // 1 accepted, 0 refused, one per position
    bool requested = false, finished = false, finished_accepted = false;
    // One deadline for both waits together, so a silent window ends the run about 30 seconds after
    // this point.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for the next XDND answer or selection request until `done` says enough.
    auto pump = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (!XPending(d)) {
                // Ten milliseconds between looks at an empty queue.
                struct timespec pause{0, 10'000'000};
                nanosleep(&pause, nullptr);
                continue;
            }
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == a.status) {
                // Bit 0 of the status's second word is the accept flag, so each position adds one
                // 1 or 0.
                statuses.push_back(static_cast<int>(e.xclient.data.l[1] & 1));
            } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
                finished = true;
                finished_accepted = (e.xclient.data.l[1] & 1) != 0;
            } else if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = d;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                // A reply with property None tells the requestor that any other target is refused.
                reply.xselection.property = None;
                if (r.target == a.uri_list) {
                    requested = true;
                    XChangeProperty(d, r.requestor, r.property, a.uri_list, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uri_list.data()),
                                    static_cast<int>(uri_list.size()));
                    reply.xselection.property = r.property;
                } else if (r.target == a.targets) {
                    // The TARGETS answer names the two targets this source serves.
                    const Atom offered[] = {a.targets, a.uri_list};
                    XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered), 2);
                    reply.xselection.property = r.property;
                }
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            }
        }
    };

    // The version sits in the top byte of the second word; its bit 0 stays clear, so the message
    // itself lists the offered types, here only text/uri-list.
    send_message(d, target, a.enter, static_cast<long>(source), version << 24, static_cast<long>(a.uri_list), 0, 0);
    for (int i = 0; i < 2; ++i) {
        const std::size_t before = statuses.size();
        // The root position packs x in the high 16 bits and y in the low ones: x 100, y 200 gives
        // 6553800; y is masked so a negative y cannot spill into x's bits.
        send_message(d, target, a.position, static_cast<long>(source), 0, (x << 16) | (y & 0xffff), CurrentTime,
                     static_cast<long>(a.copy));
        // Returns once one more status has arrived, or at the deadline if the window never
        // answers.
        pump([&] { return statuses.size() > before; });
    }
    // Sent whatever the statuses said, accepted or not.
    send_message(d, target, a.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
    pump([&] { return finished; });

    std::string list = "[";
    for (std::size_t i = 0; i < statuses.size(); ++i) list += (i ? "," : "") + std::to_string(statuses[i]);
    list += "]";
    // aware is printed as read, so -1 marks a window without XdndAware.
    std::printf("{\"aware\":%ld,\"statuses\":%s,\"requested\":%s,\"finished\":%s,\"finishedAccepted\":%s}\n", aware,
                list.c_str(), requested ? "true" : "false", finished ? "true" : "false",
                finished_accepted ? "true" : "false");
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return 0;
}
