/*
 * Tests ChooseDisplayPlatform, which picks the platform string handed to Qt or explains why no
 * display server is reachable, using FakeServers probes that answer from sets filled per case. It
 * also checks how WaylandSocketPath builds socket paths and how FromProcess reads -platform from
 * argv. Finally, it exercises the real probes against a local Unix socket and, when one is
 * installed, an Xvfb server.
 */
#include "platform/display_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "support/temp_folder.h"

using namespace rodent;
using rodent::test::TempFolder;

namespace {

// Probes that answer from sets of reachable displays and sockets.
struct FakeServers {
  // Keyed by the DISPLAY value; wayland is keyed by the socket path that WaylandSocketPath
  // computes.
  std::set<std::string> x11;
  std::set<std::string> wayland;
  // Every probe call, prefixed with its kind, in call order.
  std::vector<std::string> tried;
  // The lambdas capture this, so the FakeServers must outlive the returned probes; in the loop
  // both live for one iteration.
  DisplayProbes Probes() {
    return {[this](const std::string& d) {
              tried.push_back("x11 " + d);
              return x11.count(d) != 0;
            },
            [this](const std::string& p) {
              tried.push_back("wayland " + p);
              return wayland.count(p) != 0;
            }};
  }
};

}  // namespace

// The expected platform is empty whenever QT_QPA_PLATFORM or -platform is set, or when nothing is
// usable. Reasons for several failed servers are joined with "; ". An inherited wayland_socket
// counts as usable without any probe.
TEST(DisplayCheck, ChoosesTheReachablePlatformsOrSaysWhyNone) {
  struct Case {
    const char* what;
    DisplayEnvironment env;
    bool x11_up, wayland_up;
    bool usable;
    const char* platform;  // handed to Qt
    const char* problem;
  } cases[] = {
      {"nothing set", {}, false, false, false, "",
       "DISPLAY is not set; no Wayland compositor (XDG_RUNTIME_DIR is not set)"},
      {"X11 session", {.display = ":0", .xdg_runtime_dir = "/run/user/1"}, true, false, true, "xcb", ""},
      {"DISPLAY names a dead server", {.display = ":7", .xdg_runtime_dir = "/run/user/1"}, false, false, false, "",
       "cannot connect to the X server \":7\"; no Wayland compositor (WAYLAND_DISPLAY is not set)"},
      {"Wayland session with Xwayland: Wayland first",
       {.xdg_session_type = "wayland", .display = ":0", .wayland_display = "wayland-1", .xdg_runtime_dir = "/run/user/1"},
       true, true, true, "wayland;xcb", ""},
      {"Wayland under GNOME: X11 through Xwayland first",
       {.xdg_session_type = "wayland", .xdg_current_desktop = "ubuntu:GNOME", .display = ":0",
        .wayland_display = "wayland-1", .xdg_runtime_dir = "/run/user/1"},
       true, true, true, "xcb;wayland", ""},
      {"Wayland only, no Xwayland",
       {.xdg_session_type = "wayland", .wayland_display = "wayland-1", .xdg_runtime_dir = "/run/user/1/"}, false, true,
       true, "wayland", ""},
      {"Wayland compositor gone",
       {.wayland_display = "wayland-1", .xdg_runtime_dir = "/run/user/1"}, false, false, false, "",
       "DISPLAY is not set; cannot connect to the Wayland compositor at /run/user/1/wayland-1"},
      {"X11 session type but X is down, Wayland still there",
       {.xdg_session_type = "x11", .display = ":0", .wayland_display = "/tmp/w", .xdg_runtime_dir = "/run/user/1"},
       false, true, true, "wayland", ""},
      {"inherited Wayland connection", {.wayland_socket = "5"}, false, false, true, "wayland", ""},
      {"QT_QPA_PLATFORM=offscreen needs no server", {.qt_qpa_platform = "offscreen"}, false, false, true, "", ""},
      {"QT_QPA_PLATFORM=xcb with X down",
       {.qt_qpa_platform = "xcb", .display = ":0", .wayland_display = "wayland-1", .xdg_runtime_dir = "/r"}, false, true,
       false, "", "cannot connect to the X server \":0\" (platform \"xcb\" chosen by QT_QPA_PLATFORM)"},
      {"QT_QPA_PLATFORM list, second reachable",
       {.qt_qpa_platform = "wayland;xcb:nograb", .display = ":0"}, true, false, true, "", ""},
      {"-platform wins over QT_QPA_PLATFORM",
       {.platform_argument = "xcb", .qt_qpa_platform = "offscreen"}, false, false, false, "",
       "DISPLAY is not set (platform \"xcb\" chosen by -platform)"},
      {"-platform names a server-less plugin", {.platform_argument = "minimal"}, false, false, true, "", ""},
  };
  for (const auto& c : cases) {
    FakeServers servers;
    // Only this case's own DISPLAY and computed socket path are reachable; every other probe
    // fails.
    if (c.x11_up) servers.x11.insert(c.env.display);
    if (c.wayland_up) servers.wayland.insert(WaylandSocketPath(c.env));
    const DisplayChoice choice = ChooseDisplayPlatform(c.env, servers.Probes());
    EXPECT_EQ(choice.usable, c.usable) << c.what;
    EXPECT_EQ(choice.platform, c.platform) << c.what;
    EXPECT_EQ(choice.problem, c.problem) << c.what;
  }
}

TEST(DisplayCheck, WaylandSocketPaths) {
  // WAYLAND_DISPLAY defaults to "wayland-0" and is joined to XDG_RUNTIME_DIR with exactly one
  // slash. An absolute name is used as is, and a relative name without a runtime folder gives "".
  EXPECT_EQ(WaylandSocketPath({.xdg_runtime_dir = "/run/user/5"}), "/run/user/5/wayland-0");
  EXPECT_EQ(WaylandSocketPath({.wayland_display = "wl-9", .xdg_runtime_dir = "/run/user/5/"}), "/run/user/5/wl-9");
  EXPECT_EQ(WaylandSocketPath({.wayland_display = "/tmp/sock"}), "/tmp/sock");
  EXPECT_EQ(WaylandSocketPath({.wayland_display = "wl-9"}), "");
}

TEST(DisplayCheck, PlatformArgumentAndEnvironmentOfTheProcess) {
  const char* argv[] = {"rodent", "--emulate", "-platform", "offscreen", "-hide", "--platform", "minimal"};
  // Both -platform and --platform are read, and 7 is the array's length.
  DisplayEnvironment env = DisplayEnvironment::FromProcess(7, argv);
  EXPECT_EQ(env.platform_argument, "minimal");  // the last one, as Qt reads it
  const char* trailing[] = {"rodent", "-platform"};  // no value: nothing chosen
  EXPECT_EQ(DisplayEnvironment::FromProcess(2, trailing).platform_argument, "");
}

// Only a listening socket counts: one that is merely bound, a missing path, or a path longer than
// sun_path all fail.
TEST(DisplayCheck, RealWaylandProbeConnectsToAListeningSocketOnly) {
  TempFolder t;
  const std::string path = t.str() + "wayland-test";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The last byte of sun_path stays zero from the value-initialisation, so the copied path is
  // always terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const DisplayProbes probes = SystemDisplayProbes();
  EXPECT_FALSE(probes.wayland(path));  // bound, not listening
  ASSERT_EQ(listen(fd, 4), 0);
  EXPECT_TRUE(probes.wayland(path));
  close(fd);
  EXPECT_FALSE(probes.wayland(t.str() + "missing"));
  EXPECT_FALSE(probes.wayland("/" + std::string(200, 'x')));  // longer than a socket path can be
}

TEST(DisplayCheck, RealX11ProbeAgainstXvfb) {
  const DisplayProbes probes = SystemDisplayProbes();
  // An unused display number and a malformed name must fail even on machines without Xvfb.
  EXPECT_FALSE(probes.x11(":9731"));  // no server there
  EXPECT_FALSE(probes.x11("not a display"));
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  // Xvfb picks a free display and writes its number to the pipe.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child hands the pipe's write end to Xvfb as descriptor 3 for -displayfd and silences
    // stderr. If exec fails, _exit(127) keeps the child from running test code.
    dup2(pipe_fds[1], 3);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "64x64x24", nullptr);
    _exit(127);
  }
  // The parent closes its copy of the write end, so read() returns end-of-file if Xvfb exits
  // without writing.
  close(pipe_fds[1]);
  char buf[16] = {};
  ssize_t n = 0;
  // Reads until a newline, end-of-file, or 15 bytes; buf starts zeroed, so strchr and atoi always
  // see a terminated string.
  for (ssize_t r; n < static_cast<ssize_t>(sizeof buf - 1) && (r = read(pipe_fds[0], buf + n, sizeof buf - 1 - n)) > 0;) {
    n += r;
    if (std::strchr(buf, '\n')) break;
  }
  close(pipe_fds[0]);
  // For output "99\n", number is 99 and the probe tries ":99"; no output gives -1.
  const int number = n > 0 ? std::atoi(buf) : -1;
  if (number >= 0) {
    EXPECT_TRUE(probes.x11(":" + std::to_string(number)));
  }
  // Xvfb is stopped and reaped before the final assertion, so a failed start still cleans up the
  // child.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_GE(number, 0) << "Xvfb did not start";
}
