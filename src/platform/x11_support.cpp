#include "platform/x11_support.h"

#ifdef VARNEL_HAVE_XCB

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/print.h"

namespace varnel::platform::x11 {

namespace {

// Lock (caps lock) and Mod2 (num lock on every common layout) must not keep a hotkey from firing, so
// each grab is made for every combination of them the hotkey does not ask for itself.
constexpr std::uint16_t kLockMask = 2;
constexpr std::uint16_t kNumLockMask = 16;

xcb_connection_t* connection() {
#if QT_CONFIG(xcb)
    if (auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        return x->connection();
    }
#endif
    return nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : XCB_NONE;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) {
        return XCB_NONE;
    }
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

std::vector<std::uint8_t> keyCodesFor(xcb_connection_t* c, std::uint32_t keySym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::vector<std::uint8_t> codes;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, std::uint8_t(count)), nullptr);
    if (!reply) {
        return codes;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        // The unshifted and shifted symbols of the key; later columns belong to other groups.
        for (int column = 0; column < std::min(perCode, 2); ++column) {
            if (syms[code * perCode + column] == keySym) {
                codes.push_back(std::uint8_t(first + code));
                break;
            }
        }
    }
    std::free(reply);
    return codes;
}

// The key codes the server maps to a modifier (its mask: 1 Shift, 2 Lock, 4 Control, 8 Mod1 ...).
std::vector<std::uint8_t> modifierKeyCodes(xcb_connection_t* c, std::uint16_t modifierMask) {
    std::vector<std::uint8_t> codes;
    int row = 0;
    while (row < 8 && modifierMask != (1u << row)) {
        ++row;
    }
    xcb_get_modifier_mapping_reply_t* reply =
        row < 8 ? xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr) : nullptr;
    if (!reply) {
        return codes;
    }
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int i = 0; i < perModifier; ++i) {
        const xcb_keycode_t code = table[row * perModifier + i];
        if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end()) {
            codes.push_back(code);
        }
    }
    std::free(reply);
    return codes;
}

const std::uint16_t kLockVariants[] = {0, kLockMask, kNumLockMask, kLockMask | kNumLockMask};

} // namespace

bool available() {
    return connection() != nullptr;
}

bool windowManagerRunning() {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    // The root window's event masks of all clients together: only a window manager selects the
    // redirection (and only one client at a time can).
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, rootWindow(c)), nullptr);
    if (!reply) {
        return false;
    }
    const bool redirected = (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(reply);
    return redirected;
}

bool setSkipTaskbar(QWindow& window, bool skip) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    const xcb_window_t id = xcb_window_t(window.winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_NONE || skipTaskbar == XCB_NONE) {
        return false;
    }
    if (window.isVisible()) {
        // A mapped window: the window manager owns its state and is asked to change it.
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof(event));
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _NET_WM_STATE_REMOVE
        event.data.data32[1] = skipTaskbar;
        event.data.data32[3] = 1; // a normal application asks
        xcb_send_event(c, 0, rootWindow(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // A withdrawn window: the state is read when it is mapped again (Qt keeps atoms it finds there).
        std::vector<xcb_atom_t> atoms;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                const int n = xcb_get_property_value_length(reply) / 4;
                for (int i = 0; i < n; ++i) {
                    if (values[i] != skipTaskbar) {
                        atoms.push_back(values[i]);
                    }
                }
            }
            std::free(reply);
        }
        if (skip) {
            atoms.push_back(skipTaskbar);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            std::uint32_t(atoms.size()), atoms.data());
    }
    xcb_flush(c);
    return true;
}

KeyGrabber::KeyGrabber() = default;

KeyGrabber::~KeyGrabber() {
    ungrabAll();
    if (m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool KeyGrabber::grab(const std::vector<KeyPress>& presses, std::function<void()> onPressed) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    std::vector<Grab> wanted;
    for (const KeyPress& press : presses) {
        if (press.modifierKeys) {
            // Every key this keyboard maps to the modifier (Control_L and Control_R for Control).
            for (std::uint8_t code : modifierKeyCodes(c, press.modifierKeys)) {
                wanted.push_back(Grab{code, press.held, onPressed, true});
            }
            continue;
        }
        const std::vector<std::uint8_t> codes = keyCodesFor(c, press.keySym);
        if (codes.empty()) {
            return false;
        }
        // Shift_L to Hyper_R: the key symbols of the modifiers' own keys.
        const bool modifierKey = press.keySym >= 0xffe1 && press.keySym <= 0xffee;
        wanted.push_back(Grab{codes.front(), press.held, onPressed, modifierKey});
    }
    const xcb_window_t root = rootWindow(c);
    std::vector<std::pair<std::uint8_t, std::uint16_t>> grabbed;
    bool refused = false;
    for (const Grab& g : wanted) {
        for (std::uint16_t extra : kLockVariants) {
            const std::pair<std::uint8_t, std::uint16_t> combination{g.keyCode, g.modifiers | extra};
            // A combination grabbed already stays as it is, here and when this call is undone: a grab
            // by the same client only replaces its own (CTRL+SHIFT with the left and with the right
            // Shift both grab Ctrl with Shift's mask).
            const bool ours = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const Grab& other) {
                return other.keyCode == combination.first &&
                       std::any_of(std::begin(kLockVariants), std::end(kLockVariants),
                                   [&](std::uint16_t lock) {
                                       return std::uint16_t(other.modifiers | lock) == combination.second;
                                   });
            });
            if (ours || std::find(grabbed.begin(), grabbed.end(), combination) != grabbed.end()) {
                continue;
            }
            xcb_generic_error_t* error =
                xcb_request_check(c, xcb_grab_key_checked(c, 1, root, combination.second, combination.first,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error) {
                std::free(error);
                refused = true;
                break;
            }
            grabbed.push_back(combination);
        }
        if (refused) {
            break;
        }
    }
    if (refused) {
        for (const auto& [code, mask] : grabbed) {
            xcb_ungrab_key(c, code, root, mask);
        }
        xcb_flush(c);
        return false;
    }
    if (!m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    for (Grab& g : wanted) {
        m_grabs.push_back(std::move(g));
    }
    xcb_flush(c);
    return true;
}

void KeyGrabber::ungrabAll() {
    xcb_connection_t* c = connection();
    if (c) {
        const xcb_window_t root = rootWindow(c);
        for (const Grab& g : m_grabs) {
            for (std::uint16_t extra : kLockVariants) {
                xcb_ungrab_key(c, g.keyCode, root, g.modifiers | extra);
            }
        }
        xcb_flush(c);
    }
    m_grabs.clear();
}

bool KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || m_grabs.empty()) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const std::uint16_t relevant = 1 | 4 | 8 | 64; // shift, control, alt, super
    for (const Grab& g : m_grabs) {
        const std::uint16_t wanted = g.modifiers & relevant;
        const bool lockMatches = !(g.modifiers & kLockMask) || (press->state & kLockMask);
        if (press->detail == g.keyCode && (press->state & relevant) == wanted && lockMatches) {
            if (g.modifierKey) {
                // A grabbed press holds the whole keyboard until its key is released. Shift or Ctrl is
                // held on through other programs' chords (Ctrl+Shift+T), whose keys would all come
                // here and be lost: the keyboard goes back at once.
                if (xcb_connection_t* c = connection()) {
                    xcb_ungrab_keyboard(c, press->time);
                    xcb_flush(c);
                }
            }
            // After the event has been handled: a handler may change the grabs.
            QTimer::singleShot(0, QCoreApplication::instance(), g.onPressed);
            return true;
        }
    }
    return false;
}

} // namespace varnel::platform::x11

#endif // VARNEL_HAVE_XCB
