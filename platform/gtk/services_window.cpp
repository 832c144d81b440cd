// Window and web-view commands for the pages ("plugin:window|...", "plugin:webview|...") and the
// drag-region page script. The native side of each window is hooked where it is made
// (window_hooks.cpp, from GtkShell::open_window).

#include <gio/gio.h>

#include <cmath>
#include <cstdlib>

#include "platform/bridge.hpp"
#include "platform/gtk/drag_region.hpp"
#include "platform/gtk/key_order.hpp"
#include "platform/gtk/services_gtk.hpp"
#include "platform/services/command_service.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::gtk {

using services::ArgError;
using services::CommandService;
using services::Json;
using services::json_string;

namespace {

// ---- shared ----------------------------------------------------------------------------------

GtkShell& gtk_shell(AppHandle& app) {
    // Every command that needs the shell gets it here, so a run without a window system ends in an
    // ArgError and the handlers never meet a null shell.
    GtkShell* shell = GtkShell::of(app);
    if (!shell) throw ArgError("no window system in this run");
    return *shell;
}

// The window a command acts on: `label` when given, else the calling one.
WindowHandles target(GtkShell& shell, const ServiceCall& call, const Json& args) {
    std::string label = call.window_label;
    // A null label counts as absent. A label of another type is refused, since falling back to the
    // calling window would act on a window the page did not mean.
    if (const auto it = args.find("label"); it != args.end() && !it->is_null()) {
        if (!it->is_string()) throw ArgError("invalid type for key label: expected a string");
        label = it->get<std::string>();
    }
    // The lookup is made afresh for each call, so a label whose window has closed gives an error
    // and not stale handles.
    const auto h = shell.find_window(label);
    if (!h) throw ArgError("window not found: " + label);
    return *h;
}

Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// The web view's place in its window, in physical pixels.
GtkAllocation view_allocation(const WindowHandles& h) {
    // GTK gives allocations in logical units, so all four values are multiplied by the
    // whole-number scale: 800 by 600 at scale 2 becomes 1600 by 1200.
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(h.view));
    GtkAllocation al{};
    gtk_widget_get_allocation(GTK_WIDGET(h.view), &al);
    return GtkAllocation{al.x * s, al.y * s, al.width * s, al.height * s};
}

GdkWindowState state_of(GtkWindow* w) {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    // A window that is not realized has no GdkWindow yet; the empty state makes is_minimized and
    // is_fullscreen answer false.
    return gw ? gdk_window_get_state(gw) : GdkWindowState(0);
}

Json monitor_json(GdkMonitor* m) {
    // No monitor becomes JSON null, so the callers can pass on a failed lookup without a check of
    // their own.
    if (!m) return nullptr;
    GdkRectangle r{};
    gdk_monitor_get_geometry(m, &r);
    // Geometry comes in logical units and is scaled by this monitor's own factor: a 1920 by 1080
    // area at x 1920 with scale 2 is told as 3840 by 2160 at x 3840.
    const int scale = gdk_monitor_get_scale_factor(m);
    // The model may be unknown, and a null char pointer must not be made into a JSON string, so
    // the name becomes null.
    const char* model = gdk_monitor_get_model(m);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", size_json(r.width * scale, r.height * scale)},
                {"position", position_json(r.x * scale, r.y * scale)},
                {"scaleFactor", scale}};
}

// Writes x and y only when it returns true. Display, seat and pointer can each be missing, so each
// step depends on the one before.
bool pointer_position(int& x, int& y) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return true;
}

// A list of boxes [x, y, width, height] of a drag-region report; at most a few hundred.
std::vector<PageBox> page_boxes(const Json& args, const char* name) {
    // Bounds what one report can make the host store. The size is checked before a single box is
    // converted.
    constexpr std::size_t kMaxBoxes = 512;
    const Json& list = services::arg(args, name);
    if (!list.is_array() || list.size() > kMaxBoxes)
        throw ArgError(std::string("invalid ") + name + ": expected a list of at most 512 boxes [x, y, width, height]");
    std::vector<PageBox> out;
    for (const Json& b : list) {
        if (!b.is_array() || b.size() != 4) throw ArgError(std::string("invalid box in ") + name + ": expected [x, y, width, height]");
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            // The type test comes first because reading a non-number as a double would throw a
            // JSON error instead of this ArgError. Only finite values get through.
            if (!b[i].is_number() || !std::isfinite(b[i].get<double>()))
                throw ArgError(std::string("invalid box in ") + name + ": expected four numbers");
            v[i] = b[i].get<double>();
        }
        out.push_back({v[0], v[1], v[2], v[3]});
    }
    return out;
}

// Task-bar progress through the desktop's launcher-entry signal; nothing when no session bus.
void send_launcher_progress(double fraction, bool visible) {
    // The bus is looked up once, at the first call, and the result is kept for the life of the
    // process, also when it is null; after a null result, later calls do nothing.
    static GDBusConnection* bus = [] () -> GDBusConnection* {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // A bus counts as present when its address is set or its usual socket exists in the
        // runtime folder. Empty variables count as unset.
        const bool have_bus = (address && *address) ||
                              (runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS));
        if (!have_bus) return nullptr;  // never start a bus just for this
        GError* error = nullptr;
        GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // On failure the connection is null, and only the error has to be freed.
        if (error) g_error_free(error);
        return c;
    }();
    if (!bus) return;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "progress", g_variant_new_double(fraction));
    // The fraction is sent even when the bar is to be hidden; this flag alone decides whether it
    // shows.
    g_variant_builder_add(&props, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    // Without a destination the signal goes to whoever listens on the bus. Building the value from
    // &props uses up the builder, so it needs no clearing.
    g_dbus_connection_emit_signal(bus, nullptr, "/com/veltrano/launcher", "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", "application://veltrano.desktop", &props), nullptr);
}

// ---- window ----------------------------------------------------------------------------------

class WindowService : public CommandService {
public:
    // Commands are registered through two local helpers. `cmd` finds the shell and the target
    // window and sends the Reply that the function returns; `flag` builds on it for true-or-false
    // queries. The functions thus receive a window that was found and answer by returning, or
    // refuse by throwing ArgError.
    WindowService() : CommandService("window") {
        using Fn = std::function<Reply(GtkShell&, WindowHandles, const Json&)>;
        auto cmd = [this](std::string name, Fn fn) {
            on(std::move(name), [fn = std::move(fn)](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
                GtkShell& shell = gtk_shell(app);
                // The target is looked up before the function runs, so even commands that ignore
                // the window, such as "theme", fail when the label names none. The answer goes out
                // before this handler returns.
                r(fn(shell, target(shell, c, a), a));
            });
        };
        // Capturing cmd by reference is fine only because flag is used within this constructor.
        // The query itself is moved into the stored handler, which lives on.
        auto flag = [&](std::string name, std::function<bool(WindowHandles)> q) {
            cmd(std::move(name), [q = std::move(q)](GtkShell&, WindowHandles h, const Json&) {
                return Reply::json(q(h) ? "true" : "false");
            });
        };
        // These calls only ask the window manager, which may act later or not at all. The null
        // answer means that the request was made, so a page that needs the new state has to query
        // it.
        cmd("minimize", [](GtkShell&, WindowHandles h, const Json&) { gtk_window_iconify(h.window); return Reply::null(); });
        cmd("maximize", [](GtkShell&, WindowHandles h, const Json&) { gtk_window_maximize(h.window); return Reply::null(); });
        cmd("unmaximize", [](GtkShell&, WindowHandles h, const Json&) { gtk_window_unmaximize(h.window); return Reply::null(); });
        cmd("internal_toggle_maximize", [](GtkShell&, WindowHandles h, const Json&) {
            toggle_maximize(h.window);
            return Reply::null();
        });
        // The page script calls this whenever its measured layout differs from the last one sent.
        // Each report holds the complete region, and a bad box in either list throws before
        // anything is set.
        cmd("internal_set_drag_region", [](GtkShell&, WindowHandles h, const Json& a) {
            // {strips: [[x, y, width, height], ...], excluded: [...]}, CSS pixels in the view
            set_drag_region(h.view, page_boxes(a, "strips"), page_boxes(a, "excluded"));
            return Reply::null();
        });
        cmd("internal_pointer_seen", [](GtkShell&, WindowHandles h, const Json& a) {
            // {down?: boolean, x?: number, y?: number}: the first button's new state, where on the screen
            SeenPointer seen;
            // An absent or null `down` leaves the field empty, which pointer_seen takes as the
            // first press or release not seen yet, of either kind.
            if (const auto it = a.find("down"); it != a.end() && !it->is_null()) {
                if (!it->is_boolean()) throw ArgError("invalid type for key down: expected a boolean");
                seen.down = it->get<bool>();
            }
            const auto x = a.find("x"), y = a.find("y");
            // The point counts only when both coordinates are usable. Otherwise it is dropped
            // without an error, so the report still arrives and is matched by kind alone; refusing
            // it would leave keys held until the time limit.
            if (x != a.end() && y != a.end() && x->is_number() && y->is_number() && std::isfinite(x->get<double>()) &&
                std::isfinite(y->get<double>())) {
                seen.x_root = x->get<double>();
                seen.y_root = y->get<double>();
            }
            pointer_seen(h.view, seen);
            return Reply::null();
        });
        cmd("internal_keys_seen", [](GtkShell&, WindowHandles h, const Json& a) {
            // {count: number}: how many more key presses and releases the page has taken
            const auto it = a.find("count");
            // Only a non-negative whole number passes; -1, 1.5 and a missing count are refused.
            // The count is an increase since the last report, not a running total.
            if (it == a.end() || !it->is_number_unsigned()) throw ArgError("invalid type for key count: expected a whole number");
            keys_taken(h.view, it->get<unsigned long>());
            return Reply::null();
        });
        cmd("close", [](GtkShell& shell, WindowHandles h, const Json&) {
            // After the answer has gone: the window and its page go away with the close.
            const std::string label = shell.label_of(h.view);
            // The job looks the window up again by label when it runs. It holds the shell by
            // reference, so the shell must outlive the jobs posted to it.
            shell.post([&shell, label] { shell.close_window(label); });
            return Reply::null();
        });
        cmd("set_focus", [](GtkShell&, WindowHandles h, const Json&) { gtk_window_present(h.window); return Reply::null(); });
        cmd("title", [](GtkShell&, WindowHandles h, const Json&) {
            // GTK gives null for a window that never got a title; the page gets an empty text.
            const char* t = gtk_window_get_title(h.window);
            return Reply::json(json_string(t ? t : ""));
        });
        cmd("start_dragging", [](GtkShell&, WindowHandles h, const Json&) {
            // Only while the button is down: after its release the move would keep the pointer.
            // From the press, not from where the pointer is by the time the page asks: the window
            // follows the whole drag.
            int x = 0, y = 0;
            // The conditions run left to right: without a held button nothing happens, and the
            // pointer's present place is asked for only when no press is known. The page gets null
            // in either case.
            if (primary_button_held(h.window) && (last_press(h.view, x, y) || pointer_position(x, y)))
                gtk_window_begin_move_drag(h.window, 1, x, y, GDK_CURRENT_TIME);
            return Reply::null();
        });
        cmd("set_progress_bar", [](GtkShell&, WindowHandles, const Json& a) {
            // {status?: "none"|"normal"|"indeterminate"|"paused"|"error", progress?: 0..100}
            std::string status = services::opt_string(a, "status").value_or("normal");
            double progress = 0;
            if (const auto it = a.find("progress"); it != a.end() && !it->is_null()) {
                if (!it->is_number()) throw ArgError("invalid type for key progress: expected a number");
                // Percent becomes the fraction that the launcher expects: 25 gives 0.25, and 150
                // is cut to 100 and gives 1. Without a progress value the fraction stays 0.
                progress = std::clamp(it->get<double>(), 0.0, 100.0) / 100.0;
            }
            send_launcher_progress(progress, status != "none");
            return Reply::null();
        });
        cmd("set_size", [](GtkShell&, WindowHandles h, const Json& a) {
            const Json& w = services::arg(a, "width");
            const Json& hh = services::arg(a, "height");
            // Types are tested before values, so a text is refused here and never read as a
            // number. Anything below 1 is refused as well.
            if (!w.is_number() || !hh.is_number() || w.get<double>() < 1 || hh.get<double>() < 1)
                throw ArgError("invalid size: expected positive width and height");
            // Fractions are rounded to the nearest whole, 800.5 to 801. The size goes to GTK in
            // logical units, while outer_size multiplies by the scale: at scale 2 a width of 800
            // set here reads back as 1600.
            gtk_window_resize(h.window, static_cast<int>(std::lround(w.get<double>())), static_cast<int>(std::lround(hh.get<double>())));
            return Reply::null();
        });
        flag("is_maximized", [](WindowHandles h) { return gtk_window_is_maximized(h.window); });
        // Minimized and fullscreen are read from the GdkWindow's state bits; comparing with 0
        // turns the masked bit into a plain bool.
        flag("is_minimized", [](WindowHandles h) { return (state_of(h.window) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
        flag("is_fullscreen", [](WindowHandles h) { return (state_of(h.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
        flag("is_focused", [](WindowHandles h) { return gtk_window_is_active(h.window); });
        flag("is_decorated", [](WindowHandles h) { return gtk_window_get_decorated(h.window); });
        flag("is_resizable", [](WindowHandles h) { return gtk_window_get_resizable(h.window); });
        // GTK 3 windows have no separate setting for this, so a window counts as maximizable when
        // it can be resized.
        flag("is_maximizable", [](WindowHandles h) { return gtk_window_get_resizable(h.window); });
        // A constant, as GTK 3 has no setting that forbids minimizing.
        flag("is_minimizable", [](WindowHandles) { return true; });
        flag("is_closable", [](WindowHandles h) { return gtk_window_get_deletable(h.window); });
        flag("is_visible", [](WindowHandles h) { return gtk_widget_get_visible(GTK_WIDGET(h.window)); });
        flag("is_enabled", [](WindowHandles h) { return gtk_widget_is_sensitive(GTK_WIDGET(h.window)); });
        cmd("scale_factor", [](GtkShell&, WindowHandles h, const Json&) {
            return Reply::json(std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(h.window))));
        });
        // Measures the web view and not the window, so whatever else the window holds beside the
        // page is left out. The result is in physical pixels.
        cmd("inner_size", [](GtkShell&, WindowHandles h, const Json&) {
            const int s = gtk_widget_get_scale_factor(GTK_WIDGET(h.window));
            GtkAllocation a{};
            gtk_widget_get_allocation(GTK_WIDGET(h.view), &a);
            return Reply::json(size_json(a.width * s, a.height * s).dump());
        });
        cmd("outer_size", [](GtkShell&, WindowHandles h, const Json&) {
            const int s = gtk_widget_get_scale_factor(GTK_WIDGET(h.window));
            int w = 0, hh = 0;
            gtk_window_get_size(h.window, &w, &hh);
            return Reply::json(size_json(w * s, hh * s).dump());
        });
        // Shared by inner_position and outer_position, which therefore always give the same point.
        // It is captured by copy below because the handlers outlive this constructor.
        auto position = [](WindowHandles h) {
            const int s = gtk_widget_get_scale_factor(GTK_WIDGET(h.window));
            int x = 0, y = 0;
            gtk_window_get_position(h.window, &x, &y);
            return Reply::json(position_json(x * s, y * s).dump());
        };
        cmd("inner_position", [position](GtkShell&, WindowHandles h, const Json&) { return position(h); });
        cmd("outer_position", [position](GtkShell&, WindowHandles h, const Json&) { return position(h); });
        cmd("theme", [](GtkShell&, WindowHandles, const Json&) {
            // Starts as FALSE, so a run without GTK settings answers "light". The value is the
            // application's dark preference, not the name of the theme in use.
            gboolean dark = FALSE;
            if (GtkSettings* s = gtk_settings_get_default())
                g_object_get(s, "gtk-application-prefer-dark-theme", &dark, nullptr);
            return Reply::json(dark ? "\"dark\"" : "\"light\"");
        });
        cmd("get_all_windows", [](GtkShell& shell, WindowHandles, const Json&) {
            return Reply::json(Json(shell.window_labels()).dump());
        });
        cmd("cursor_position", [](GtkShell&, WindowHandles, const Json&) {
            int x = 0, y = 0;
            // No pointer is a state of the machine and not a bad argument, so it is returned as an
            // error reply rather than thrown.
            if (!pointer_position(x, y)) return Reply::error("no pointer device");
            return Reply::json(position_json(x, y).dump());
        });
        cmd("current_monitor", [](GtkShell&, WindowHandles h, const Json&) {
            // A window that is not realized has no GdkWindow, and then the answer is null, as it
            // is without a display.
            GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(h.window));
            GdkDisplay* d = gdk_display_get_default();
            return Reply::json(monitor_json(gw && d ? gdk_display_get_monitor_at_window(d, gw) : nullptr).dump());
        });
        cmd("primary_monitor", [](GtkShell&, WindowHandles, const Json&) {
            GdkDisplay* d = gdk_display_get_default();
            // GDK may know of no primary monitor; monitor_json turns that into null too.
            return Reply::json(monitor_json(d ? gdk_display_get_primary_monitor(d) : nullptr).dump());
        });
        cmd("available_monitors", [](GtkShell&, WindowHandles, const Json&) {
            // Starts as an array, so a run without a display answers an empty list and not null.
            Json out = Json::array();
            if (GdkDisplay* d = gdk_display_get_default())
                for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) out.push_back(monitor_json(gdk_display_get_monitor(d, i)));
            return Reply::json(out.dump());
        });
        cmd("monitor_from_point", [](GtkShell&, WindowHandles, const Json& a) {
            const Json& x = services::arg(a, "x");
            const Json& y = services::arg(a, "y");
            if (!x.is_number() || !y.is_number()) throw ArgError("invalid point: expected numbers x and y");
            GdkDisplay* d = gdk_display_get_default();
            // The casts cut fractions toward zero, 99.9 to 99. For a point outside every monitor
            // GDK gives a nearby one, so null comes back only when there is no monitor or no
            // display.
            return Reply::json(monitor_json(d ? gdk_display_get_monitor_at_point(d, static_cast<int>(x.get<double>()),
                                                                                  static_cast<int>(y.get<double>()))
                                              : nullptr)
                                   .dump());
        });
    }

    // Tells the host where the window's drag regions are (elements that carry the attribute,
    // without what lies over them and takes their presses), whenever the layout may have
    // changed: the host moves the window on a drag there and toggles maximize on a double click
    // itself, also while the page's thread is busy. A press there does not move the focus.
    std::string page_script() const override {
        // The attribute's name is spliced in from the shared constant, so page and host cannot
        // disagree on it. The script ends at once on a page without the bridge. `sent` keeps the
        // last report's text, so an unchanged layout costs no message, and `soon` folds a burst of
        // changes into one measurement after 250 ms. The hit tests end exactly one pixel inside
        // the right edge: a strip from 0 to 100 is probed at 1, 13, 25 and so on to 97, then at
        // 99. `downTold` stops a mousedown from repeating the press that its pointerdown has
        // already told.
        return std::string(R"JS((() => {
  const bridge = window.__VELTRANO_BRIDGE__;
  if (!bridge) return;
  const attribute = )JS") + js_string_literal(kDragRegionAttribute) + R"JS(;
  document.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target instanceof Element && e.target.hasAttribute(attribute)) e.preventDefault();
  }, true);
  // Where the strips are, and the boxes of the elements that lie over them (their buttons, the
  // menus, an open dialog): found by hit tests along each strip, every 12 px on two rows (about
  // 5 ms for the main window's strip).
  const step = 12;
  const box = (r) => [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.right) - Math.floor(r.left), Math.ceil(r.bottom) - Math.floor(r.top)];
  const measure = () => {
    const strips = [];
    const excluded = [];
    const over = new Set();
    for (const strip of document.querySelectorAll('[' + attribute + ']')) {
      const r = strip.getBoundingClientRect();
      if (r.width < 1 || r.height < 1) continue;
      strips.push(box(r));
      const rows = [...new Set([r.top + r.height / 2, r.bottom - Math.min(3, r.height / 2)])];
      for (let x = r.left + 1; ; x = Math.min(x + step, r.right - 1)) {
        for (const y of rows) {
          const hit = document.elementFromPoint(x, y);
          if (hit && hit !== strip && !over.has(hit)) {
            over.add(hit);
            excluded.push(box(hit.getBoundingClientRect()));
          }
        }
        if (x >= r.right - 1) break;
      }
    }
    return { strips, excluded };
  };
  let sent = '';
  let timer = 0;
  const report = () => {
    if (timer) clearTimeout(timer);
    timer = 0;
    const region = measure();
    const text = JSON.stringify(region);
    if (text === sent) return;
    sent = text;
    bridge.invoke('plugin:window|internal_set_drag_region', region).catch(() => {});
  };
  const soon = () => { if (!timer) timer = setTimeout(report, 250); };
  const marks = (node) => node instanceof Element && (node.hasAttribute(attribute) || node.querySelector('[' + attribute + ']') !== null);
  new MutationObserver((records) => {
    // A strip that comes or goes is told at once; everything else a little later, once.
    if (records.some((m) => [...m.addedNodes, ...m.removedNodes].some(marks))) report();
    else soon();
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  for (const type of ['resize', 'load']) window.addEventListener(type, soon);
  for (const type of ['transitionend', 'animationend', 'toggle', 'close']) document.addEventListener(type, soon, true);
  document.fonts?.addEventListener('loadingdone', soon);
  // The host holds keys typed behind a click until the page has seen the click's press and
  // release (pointer events, which come also where mouse events do not: on disabled controls).
  // The first button pressed or let go while another one is held comes as a pointer move with
  // other buttons, so every change of the first button in `buttons` counts, and so does every
  // press and release of it (a release alone, after the press closed the view's own menu).
  // After a move of the window the page never gets the release (the window manager has it), so
  // the next press comes as a `mousedown` without a `pointerdown`: that counts too.
  let primary = false;
  let downTold = false;
  const tell = (down, e) => {
    primary = down;
    downTold = down;
    bridge.invoke('plugin:window|internal_pointer_seen', { down, x: e.screenX, y: e.screenY }).catch(() => {});
  };
  const seen = (e) => {
    if (!e.isTrusted || e.pointerType !== 'mouse') return;
    const down = (e.buttons & 1) !== 0;
    if (down !== primary || ((e.type === 'pointerdown' || e.type === 'pointerup') && e.button === 0)) tell(down, e);
  };
  for (const type of ['pointerdown', 'pointerup', 'pointermove']) window.addEventListener(type, seen, true);
  // The host also holds a click typed right behind keys until the page has taken them: every
  // trusted key press and release the page gets is told, those of one task in one message.
  let keysSeen = 0;
  const keySeen = (e) => {
    if (!e.isTrusted) return;
    if (keysSeen++ > 0) return;
    queueMicrotask(() => {
      const count = keysSeen;
      keysSeen = 0;
      bridge.invoke('plugin:window|internal_keys_seen', { count }).catch(() => {});
    });
  };
  for (const type of ['keydown', 'keyup']) window.addEventListener(type, keySeen, true);
  window.addEventListener('mousedown', (e) => {
    if (!e.isTrusted || e.button !== 0) return;
    if (!downTold) tell(true, e);
    downTold = false;
  }, true);
})();)JS";
    }
};

// ---- webview ---------------------------------------------------------------------------------

bool valid_label(const std::string& label) {
    // Labels are 1 to 128 bytes long; an empty one is refused because it could not name a window.
    if (label.empty() || label.size() > 128) return false;
    // Tests bytes against plain ASCII ranges, so the result does not depend on the locale and any
    // byte of a non-ASCII letter fails: "main-2" passes, "main 2" does not.
    for (char c : label)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_'))
            return false;
    return true;
}

// An absent or null size takes the fallback; another type is refused, so a page's mistake is not
// hidden behind the default.
double size_arg(const Json& a, const char* name, double fallback) {
    const auto it = a.find(name);
    if (it == a.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw ArgError(std::string("invalid type for key ") + name + ": expected a number");
    return it->get<double>();
}

// Registers its handlers with `on` directly, without the window service's helper: creating and
// listing act on no existing window, and only the two geometry queries look up a target.
class WebviewService : public CommandService {
public:
    WebviewService() : CommandService("webview") {
        on("create_webview_window", [](AppHandle& app, const ServiceCall&, const Json& a, Respond& r) {
            GtkShell& shell = gtk_shell(app);
            config::WindowDefinition def;
            // The label is the one required argument, and it is checked before anything is built
            // from the rest.
            def.label = services::arg_string(a, "label");
            if (!valid_label(def.label))
                throw ArgError("invalid window label: letters, digits, '-', '/', ':' and '_' only");
            def.title = services::opt_string(a, "title").value_or("");
            def.decorations = services::opt_bool(a, "decorations", true);
            def.resizable = services::opt_bool(a, "resizable", true);
            // A window opens at 800 by 600 unless the page says otherwise.
            def.width = size_arg(a, "width", 800);
            def.height = size_arg(a, "height", 600);
            def.page = services::opt_string(a, "url").value_or("/");
            // Works on a copy, so def.page keeps the text as the page gave it, for the error
            // message below.
            std::string url = def.page;
            // A path is one of our pages; any full address must be on our private scheme.
            if (url.find("://") == std::string::npos) {
                while (!url.empty() && url.front() == '/') url.erase(0, 1);
                // All leading slashes are gone by now, so "/" gives the private root itself and
                // "//settings" the same address as "settings".
                url = std::string(kPrivateRoot) + url;
            }
            // Tested on the finished address, after both branches, so a path that was completed
            // above has to pass as well as a full address from the page.
            if (!is_private_origin(url)) return r(Reply::error("a window may only show the program's own pages: " + def.page));
            auto opened = shell.open_window(def, url);
            // open_window returns a variant; a string in it is the reason for the failure, and it
            // is passed to the page as the error.
            if (auto* error = std::get_if<std::string>(&opened)) return r(Reply::error(*error));
            r(Reply::null());
        });
        on("get_all_webviews", [](AppHandle& app, const ServiceCall&, const Json&, Respond& r) {
            Json out = Json::array();
            // Each window holds one web view under the same label, so the window's label fills
            // both fields.
            for (const auto& label : gtk_shell(app).window_labels())
                out.push_back(Json{{"label", label}, {"windowLabel", label}});
            r(Reply::json(out.dump()));
        });
        on("webview_size", [](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
            // Goes through target like the window commands, so a page may name another window with
            // `label`. The size is in physical pixels.
            const GtkAllocation al = view_allocation(target(gtk_shell(app), c, a));
            r(Reply::json(size_json(al.width, al.height).dump()));
        });
        on("webview_position", [](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
            const GtkAllocation al = view_allocation(target(gtk_shell(app), c, a));
            r(Reply::json(position_json(al.x, al.y).dump()));
        });
    }
};

}  // namespace

std::unique_ptr<Service> make_window_service() { return std::make_unique<WindowService>(); }
std::unique_ptr<Service> make_webview_service() { return std::make_unique<WebviewService>(); }

}  // namespace veltrano::platform::gtk
