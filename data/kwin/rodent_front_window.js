// Rodent's KWin script: tells Rodent which window is in front, so that a
// mouse profile can follow the application. Rodent loads it through KWin's
// scripting interface while it runs and unloads it when it ends. It only
// reports: the process id and the desktop file name (else the resource
// class) of the window that became active, pid 0 and "" for none.

function rodentReport(window) {
    var pid = 0;
    var app = "";
    if (window) {
        if (typeof window.pid === "number" && window.pid > 0) pid = window.pid;
        app = String(window.desktopFileName || window.resourceClass || "");
    }
    callDBus("io.github.rodent.Rodent", "/io/github/rodent/Rodent", "io.github.rodent.FrontWindow",
             "ActiveWindowChanged", pid, app);
}

if (workspace.windowActivated) {
    // Plasma 6
    workspace.windowActivated.connect(rodentReport);
    rodentReport(workspace.activeWindow);
} else {
    // Plasma 5
    workspace.clientActivated.connect(rodentReport);
    rodentReport(workspace.activeClient);
}
