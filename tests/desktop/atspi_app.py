# Shared by the screen-reader walks: the running window program on the
# accessibility bus.
import time

import pyatspi


def find_app():
    """The program "rodent" among the bus's applications, None after 5 s."""
    for _ in range(50):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "rodent":
                return app
        time.sleep(0.1)
    return None
