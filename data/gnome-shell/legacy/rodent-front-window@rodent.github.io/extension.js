// Tells Rodent which window is in front (GNOME Shell 43 and 44): on each
// change of the focused window, while Rodent runs (owns its name on the
// session bus), it calls Rodent's ActiveWindowChanged(u pid, s appId).
// Nothing else.
const {Gio, GLib, Shell} = imports.gi;

const BUS_NAME = 'io.github.rodent.Rodent';
const OBJECT_PATH = '/io/github/rodent/Rodent';
const INTERFACE = 'io.github.rodent.FrontWindow';

class RodentFrontWindow {
    enable() {
        this._rodentThere = false;
        this._focusId = global.display.connect('notify::focus-window', () => this._report());
        // Rodent starting later hears the window in front at once.
        this._watchId = Gio.bus_watch_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameWatcherFlags.NONE,
            () => {
                this._rodentThere = true;
                this._report();
            },
            () => {
                this._rodentThere = false;
            });
    }

    disable() {
        global.display.disconnect(this._focusId);
        Gio.bus_unwatch_name(this._watchId);
        this._focusId = 0;
        this._watchId = 0;
        this._rodentThere = false;
    }

    _report() {
        if (!this._rodentThere)
            return;
        const window = global.display.focus_window;
        let pid = 0;
        let app = '';
        if (window) {
            pid = Math.max(window.get_pid(), 0);
            // A window of no known .desktop file gets a made-up app
            // ("window:N"): the window's own id names it then (its Wayland
            // app id, or its X11 class).
            const shellApp = Shell.WindowTracker.get_default().get_window_app(window);
            const id = shellApp && !shellApp.is_window_backed() ? shellApp.get_id() : null;
            app = id ? id.replace(/\.desktop$/, '') : (window.get_wm_class() ?? '');
        }
        Gio.DBus.session.call(BUS_NAME, OBJECT_PATH, INTERFACE, 'ActiveWindowChanged',
            new GLib.Variant('(us)', [pid, app]), null, Gio.DBusCallFlags.NO_AUTO_START, -1, null, null);
    }
}

function init() {
    return new RodentFrontWindow();
}
