#!/usr/bin/env python3
"""Drives the window program with random input under an X server, as a user
in a hurry would, to find crashes and hangs. The same seed gives the same
actions.

    python3 tools/random_input.py --seed 7 --file scene.x --seconds 180 \\
        --display :71 [--import other.x ...] [--program build/asan/bin/vorever]

It copies the file and the imports, with the pictures of their folders
(those in sub-folders too, at the same relative paths, as textures name
them), into a private folder of its own and starts the program there on the
copy, so that nothing the program saves can replace them, with settings and
logs folders of its own there too. Then for the given
number of seconds it imports the other files (Ctrl+I and the file dialog),
clicks the reduction toolbar's buttons (those of the toolbar shown: the
progressive mesh's or the connectivity mesh's), runs the program's own
commands (below), opens the document's tools
(a click into the document, then its Tools menu from Alt+T), and sends
clicks, drags, held keys, menu commands, Ctrl+F4, Ctrl+Tab, new 3D view
windows and resizes of the main window. Now and then it works a file
through as a user does, each step once the job before it has ended: it
closes every document window, imports a file into a new one, and then
exports it into that folder under a new name, or makes its progressive
frame and a snapshot of it, or (its reduction method set to the
connectivity mesh) makes its connectivity frame, reduces it and takes a
snapshot of it: the toolbar's buttons start a job only for the frame that
a job has just selected, and while no job of the document runs. Every
action goes to the log (--log, default random_input_SEED.log in the working
folder) before it is sent, and the program's error output to a file beside
it (the log's name with .stderr for its extension), kept whatever the run's
outcome. At the end it closes the program from the keyboard (Alt+F, three
Escapes, Alt+F, X) and, when that does not end it, with File > Exit chosen
with the mouse, up to four times; the report and the log say which ended it
and how long the program took to end after that File > Exit.

The jobs that the program started are counted by kind from the traces that
each job writes in the program's temporary folder (which the driver puts in
its private folder; a trace's last line says that its job has ended), and
the report gives them beside the tries of each action that starts jobs: the
toolbar's buttons, the steps of working a file through, Ctrl+I and the
Tools menu (with how often it opened). A button that opens no file dialog
(disabled: no frame of its kind selected, or a job running) is noted in
the log.

The program's own commands come through its command channel (the
program's --commands option, host/command_channel.h: a pipe in the private
folder): the driver asks the program for every command it offers at that
moment, those of its registered menus, toolbars and accelerators and of the
message maps of its windows, documents and application (File > Exit left
out), each item of the Window menu, and each command and control
notification of each window's own message map (the tool pane's forms, the
lights manager's and the help windows' toolbars), and runs one drawn at
random among them, as a click on its item would; a file dialog that it
opens is answered as those of the toolbar's buttons are, any other dialog
closed with Escape. The report says how many of the commands offered it
reached, of how many registered.

The main window is found by its title, "Qorvex Vorever", wherever it opens
and whoever started it (a --program that runs the program under gdb will
do), and every click is placed from its geometry, read again after each
resize and every few seconds. A click that lands on no window of the
program is counted, and the report gives the count.

It reports:
  - a crash: the program ended on its own (a signal, or a sanitizer's
    report), with the last actions and the sanitizer's report or the end
    of its error output;
  - a hang: while input came, neither the screen changed nor the program
    used any processor time for 20 seconds; or the program did not end
    after File > Exit, neither from the keys nor from any of the four
    tries with the mouse (it is killed then);
  - an exit through File > Exit: the program ended on its own with status
    0 and no sanitizer's report, which only its own Exit command does (the
    random keys can reach it through the menu bar); no crash;
  - otherwise "clean".
The exit status is 0 when the run was clean, 1 for a crash, 2 for a hang
and 3 for an exit through File > Exit.

Needs xdotool, xwininfo and xprop, and ImageMagick's import on the X
server's display (a bare Xvfb is enough: the program places its main window
itself)."""

import argparse
import collections
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "asan", "bin", "vorever")

# The main window's title, as the start of a regular expression.
TITLE = "^Qorvex Vorever"
# Places in the main window, from its top left corner: its menu titles and
# its toolbar's buttons (import, progressive mesh, apply, export). File is
# taken where its title lies both beside and without the icon that a
# maximised document window puts before it.
MENUS = {"File": (32, 9), "View": (58, 9), "Window": (111, 9), "Help": (163, 9)}
# The last item of the open File menu.
EXIT_ITEM = (60, 52)
# The reduction toolbar's buttons: that of the progressive mesh, and that of
# the connectivity mesh (a document of that reduction method active), told
# apart by the turbo button, which the second alone has at TURBO.
TOOLBARS = {
    "progressive": {"import": (23, 35), "progressive mesh": (50, 35), "snapshot": (75, 35), "export": (100, 35)},
    "connectivity": {"import": (56, 35), "connectivity mesh": (81, 35), "reduce": (107, 35), "snapshot": (131, 35),
                     "export": (157, 35), "turbo": (189, 35)},
}
TURBO = (180, 28, 20, 16)
# The reduction method's choices in the tool pane of a document window that
# fills the documents' area (the only one, its file imported as it opens):
# where it has a title bar of its own, then where it is maximised (a new
# window is when the one closed before it was), its title bar gone and its
# pane 24 pixels higher.
METHOD_RADIOS = {"progressive": [(29, 153), (25, 129)], "connectivity": [(158, 153), (154, 129)]}
# The least size of the main window at which that pane shows them there.
WORKING_SIZE = (900, 700)
# The documents' area shows its own grey, and nothing else, with no window
# open (give or take a step of the X server's colours).
EMPTY_AREA = (159, 159, 159)
# The area of the documents: below the bars, above the status bar.
MDI_TOP, MDI_BOTTOM = 50, 45
HANG_SECONDS = 20
KEYS = ["Up", "Down", "Left", "Right"]
OTHER_KEYS = ["Escape", "Return", "Tab", "space", "Delete", "Home", "End", "Prior", "Next", "F1", "a", "5"]
# Files copied with a copied input: the pictures its textures name.
PICTURES = (".bmp", ".dds", ".jpg", ".jpeg", ".png", ".ppm", ".tga")
# The kinds of job, by the start of the title that a job's trace begins with.
JOB_KINDS = [
    ("Importing the x file", "import .x"), ("Importing the 3ds file", "import .3ds"),
    ("Exporting the x file", "export .x"), ("Exporting the 3ds file", "export .3ds"),
    ("Creating a connectivity frame", "connectivity frame"), ("Creating a progressive frame", "progressive frame"),
    ("Creating a retained mode frame", "snapshot"), ("Apply the display options", "display options"),
    ("Reducing the triangles count", "reduction"), ("Do it all", "do it all"),
]
# The last line of a job's trace, once the job has ended.
JOB_ENDED = re.compile(r"^(Completed|Failed|Stopped) at ")
# How long a job of the small inputs may take, at the most, under the
# sanitizers on a loaded machine.
JOB_SECONDS = 120
# The sanitizers' reports begin with one of these lines.
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: |runtime error: |^WARNING: ThreadSanitizer", re.M)


def parse_geometry(text):
    """(x, y, width, height) of `xdotool getwindowgeometry --shell`'s
    output; None when a value is missing."""
    values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    try:
        return tuple(int(values[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))
    except (KeyError, ValueError):
        return None


class Driver:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        # The private folder: the copies of the inputs, the exports, the
        # program's temporary folder, where its jobs write their traces, and
        # its settings and logs folders (each run starts from the program's
        # own settings, and none changes the user's).
        self.folder = tempfile.mkdtemp(prefix="random_input_")
        self.temporary = os.path.join(self.folder, "tmp")
        os.mkdir(self.temporary)
        self.env = dict(os.environ, DISPLAY=args.display, LIBGL_ALWAYS_SOFTWARE="1",
                        DBUS_SESSION_BUS_ADDRESS="disabled:", TMPDIR=self.temporary,
                        XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                        XDG_STATE_HOME=os.path.join(self.folder, "state"))
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0")
        self.env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        self.log_path = args.log or f"random_input_{args.seed}.log"
        self.log = open(self.log_path, "w", buffering=1)
        self.err_path = os.path.splitext(self.log_path)[0] + ".stderr"
        self.actions = []
        self.process = None
        self.err = None
        self.last_screen = None
        self.last_change = time.monotonic()
        self.last_cpu = None
        self.last_cpu_change = time.monotonic()
        self.file, self.imports = self.copy_inputs()
        self.exports = 0
        self.last_export = ""
        self.last_import = ""
        # The main window, its geometry and the screen's size.
        self.window = None
        self.pid = None
        self.geometry = None
        self.screen_size = self.display_size()
        self.root = self.xdo_output("search", "--maxdepth", 0, "--name", "").strip()
        self.sent = 0
        self.clicks = 0
        self.clicks_off = 0
        self.started = None
        # When the last File > Exit was sent, and how long after it the
        # program ended.
        self.exit_sent = None
        self.exit_seconds = None
        # The tries of the actions that start jobs, and the jobs started, by
        # kind (the traces seen, by path); those of the program's start apart.
        self.tries = collections.Counter()
        self.jobs = collections.Counter()
        self.jobs_at_start = collections.Counter()
        self.traces = set()
        # The traces whose jobs have ended.
        self.ended = set()
        # The command channel: the pipe, its writing end once the program
        # reads it, and the commands offered (by what they run) and reached.
        self.channel = os.path.join(self.folder, "commands")
        os.mkfifo(self.channel, 0o600)
        self.channel_fd = None
        self.listings = 0
        self.offered = set()
        self.reached = set()
        self.command_sends = 0
        self.window_choices = 0

    def copy_inputs(self):
        """The copies of the file and of the imports in the private folder:
        each folder of inputs becomes a folder of its own there, with the
        pictures of the folder and of its sub-folders at their paths."""
        copies = {}
        folders = {}

        def copy(path):
            if path not in copies:
                source = os.path.dirname(path)
                if source not in folders:
                    folders[source] = os.path.join(self.folder, f"in{len(folders)}")
                    os.mkdir(folders[source])
                    for below, _, names in os.walk(source):
                        for name in names:
                            if name.lower().endswith(PICTURES) and os.path.isfile(os.path.join(below, name)):
                                target = os.path.join(folders[source], os.path.relpath(below, source))
                                os.makedirs(target, exist_ok=True)
                                shutil.copyfile(os.path.join(below, name), os.path.join(target, name))
                copies[path] = os.path.join(folders[source], os.path.basename(path))
                shutil.copyfile(path, copies[path])
            return copies[path]

        return copy(self.args.file), [copy(path) for path in self.args.imports]

    # ---- the program --------------------------------------------------------

    def start(self):
        self.err = open(self.err_path, "w+b")
        self.process = subprocess.Popen([self.args.program, self.file, "--commands", self.channel], env=self.env,
                                        cwd=self.folder,
                                        stdout=subprocess.DEVNULL, stderr=self.err, start_new_session=True)
        self.started = time.monotonic()
        self.note(f"start {self.args.program} {self.file} (pid {self.process.pid}) on a "
                  f"{self.screen_size[0]}x{self.screen_size[1]} screen; its error output goes to {self.err_path}")

    def alive(self):
        return self.process.poll() is None

    def error_output(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def error_report(self, lines=60):
        """The sanitizer's report when there is one (up to 200 lines), else
        the end of the error output."""
        text = self.error_output()
        found = SANITIZER_REPORT.search(text)
        if found:
            start = text.rfind("\n", 0, found.start()) + 1
            return "\n".join(text[start:].splitlines()[:200])
        return "\n".join(text.splitlines()[-lines:])

    def cpu_ticks(self):
        try:
            with open(f"/proc/{self.pid or self.process.pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            # utime and stime are the 14th and 15th fields of the whole line.
            return int(fields[11]) + int(fields[12])
        except OSError:
            return None

    def region(self, dx, dy, width, height):
        """The pixels (r, g, b) of the part of the main window at dx, dy,
        row by row."""
        x, y = self.at(dx, dy)
        shot = subprocess.run(["import", "-display", self.args.display, "-window", "root", "-crop",
                               f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"], capture_output=True, env=self.env)
        data = shot.stdout if shot.returncode == 0 else b""
        return [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]

    def screen(self):
        shot = subprocess.run(["import", "-display", self.args.display, "-window", "root", "rgb:-"],
                              capture_output=True, env=self.env)
        return hashlib.sha1(shot.stdout).hexdigest() if shot.returncode == 0 else None

    def watch(self):
        """True while the program runs and shows life."""
        if not self.alive():
            return False
        self.find_window()
        now = time.monotonic()
        shot = self.screen()
        if shot != self.last_screen:
            self.last_screen, self.last_change = shot, now
        cpu = self.cpu_ticks()
        if cpu != self.last_cpu:
            self.last_cpu, self.last_cpu_change = cpu, now
        return True

    def hung(self):
        now = time.monotonic()
        return now - self.last_change > HANG_SECONDS and now - self.last_cpu_change > HANG_SECONDS

    def count_jobs(self, jobs):
        """Counts in jobs the jobs whose traces appeared in the program's
        temporary folder since the last look (a trace goes with its
        document); their kinds."""
        found = []
        for below, _, names in os.walk(self.temporary):
            for name in names:
                path = os.path.join(below, name)
                if not re.fullmatch(r"job_\d+\.txt", name) or path in self.traces:
                    continue
                try:
                    with open(path, errors="replace") as trace:
                        title = trace.readline().strip()
                except OSError:
                    continue
                if not title:
                    continue  # not written yet
                self.traces.add(path)
                kind = next((kind for start, kind in JOB_KINDS if title.startswith(start)), title)
                jobs[kind] += 1
                found.append(kind)
                self.note(f"  a job started: {title}")
        return found

    def jobs_running(self):
        """Whether a job whose trace was seen has not ended: its trace's last
        line says how it ended (a trace that is gone went with its
        document)."""
        running = False
        for path in self.traces - self.ended:
            try:
                with open(path, errors="replace") as trace:
                    lines = trace.read().splitlines()
            except OSError:
                self.ended.add(path)
                continue
            if lines and JOB_ENDED.match(lines[-1]):
                self.ended.add(path)
            else:
                running = True
        return running

    def wait_for_jobs(self, seconds=JOB_SECONDS):
        """True once every job seen has ended (the new ones counted)."""
        deadline = time.monotonic() + seconds
        while True:
            self.count_jobs(self.jobs)
            if not self.jobs_running():
                return True
            if time.monotonic() >= deadline or not self.alive():
                self.note(f"  a job still runs after {seconds} s")
                return False
            time.sleep(0.5)

    def wait_for_job(self, kind, seconds=10):
        """True once a job of kind has started (a job's trace appears the
        moment it starts); the jobs found meanwhile are counted."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if kind in self.count_jobs(self.jobs):
                return True
            time.sleep(0.2)
        self.note(f"  no {kind} job started")
        return False

    # ---- the main window ----------------------------------------------------

    def xdo_output(self, *words):
        try:
            done = subprocess.run(["xdotool", *map(str, words)], env=self.env, capture_output=True, text=True,
                                  timeout=30)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout if done.returncode == 0 else ""

    def display_size(self):
        words = self.xdo_output("getdisplaygeometry").split()
        return (int(words[0]), int(words[1])) if len(words) == 2 else (1024, 768)

    def window_geometry(self, window):
        return parse_geometry(self.xdo_output("getwindowgeometry", "--shell", window))

    def find_window(self):
        """Reads the main window's geometry again, finding the window by its
        title when it is not known yet or has gone; notes a change."""
        geometry = self.window_geometry(self.window) if self.window else None
        if geometry is None:
            self.window = None
            found = []
            for window in self.xdo_output("search", "--onlyvisible", "--name", TITLE).split():
                size = self.window_geometry(window)
                if size is not None:
                    found.append((size[2] * size[3], window, size))
            if not found:
                return
            # The largest: a dialog of the program is smaller than its window.
            _, self.window, geometry = max(found)
            self.pid = int(self.xdo_output("getwindowpid", self.window).strip() or 0) or None
            self.note(f"the main window is {self.window} (pid {self.pid})")
        if geometry != self.geometry:
            self.geometry = geometry
            x, y, width, height = geometry
            self.note(f"the main window is {width}x{height} at {x},{y}")

    def at(self, dx, dy):
        """The point dx, dy from the main window's top left corner, kept on
        the part of the window that the screen shows."""
        x, y, width, height = self.geometry or (0, 0, *self.screen_size)
        right = min(x + width, self.screen_size[0]) - 1
        bottom = min(y + height, self.screen_size[1]) - 1
        return max(x, min(x + dx, right)), max(y, min(y + dy, bottom))

    def size(self):
        return (self.geometry or (0, 0, *self.screen_size))[2:]

    # ---- sending input ------------------------------------------------------

    def note(self, text):
        line = f"{time.strftime('%H:%M:%S')} {text}"
        self.actions.append(line)
        self.log.write(line + "\n")

    def xdo(self, *words):
        subprocess.run(["xdotool", *map(str, words)], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def pause(self, low=0.05, high=0.4):
        time.sleep(self.rng.uniform(low, high))

    def move(self, x, y, *then):
        """Moves the pointer to x, y, then sends the xdotool words `then`;
        counts a place where the pointer meets no window of the program but
        the bare root window."""
        location = dict(line.split("=", 1) for line in
                        self.xdo_output("mousemove", x, y, "getmouselocation", "--shell", *then).splitlines()
                        if "=" in line)
        self.clicks += 1
        if location.get("WINDOW") == self.root:
            self.clicks_off += 1
            self.note(f"  {x},{y} is on the root window")

    def point(self):
        width, height = self.size()
        return self.at(self.rng.randrange(0, width),
                       self.rng.randrange(MDI_TOP, max(MDI_TOP + 1, height - MDI_BOTTOM)))

    def click(self):
        x, y = self.point()
        button = self.rng.choice([1, 1, 1, 3])
        self.note(f"click {button} at {x},{y}")
        self.move(x, y, "click", button)

    def double_click(self):
        x, y = self.point()
        self.note(f"double click at {x},{y}")
        self.move(x, y, "click", "--repeat", 2, "--delay", 80, 1)

    def drag(self):
        (x0, y0), (x1, y1) = self.point(), self.point()
        steps = self.rng.randrange(2, 12)
        self.note(f"drag from {x0},{y0} to {x1},{y1} in {steps} steps")
        self.move(x0, y0, "mousedown", 1)
        for step in range(1, steps + 1):
            self.xdo("mousemove", x0 + (x1 - x0) * step // steps, y0 + (y1 - y0) * step // steps)
            time.sleep(0.03)
        self.xdo("mouseup", 1)

    def held_keys(self):
        keys = self.rng.sample(KEYS, self.rng.randrange(1, 3))
        seconds = self.rng.uniform(0.1, 1.5)
        self.note(f"hold {'+'.join(keys)} for {seconds:.2f} s")
        for key in keys:
            self.xdo("keydown", key)
        time.sleep(seconds)
        for key in reversed(keys):
            self.xdo("keyup", key)

    def key(self):
        key = self.rng.choice(OTHER_KEYS)
        self.note(f"key {key}")
        self.xdo("key", key)

    def menu(self):
        title = self.rng.choice(list(MENUS))
        downs = self.rng.randrange(0, 8)
        finish = self.rng.choice(["Return", "Return", "Escape", "Right"])
        if (title == "File" and finish == "Return") or (title == "Help" and finish == "Right"):
            # File > Exit would end the run (Right from Help wraps to File).
            finish = "Escape"
        self.note(f"menu {title}, Down x{downs}, {finish}")
        self.move(*self.at(*MENUS[title]), "click", 1)
        self.pause()
        for _ in range(downs):
            self.xdo("key", "Down")
        self.xdo("key", finish)
        if finish == "Right":
            self.xdo("key", "Down", "Return")
        self.leave_menu_bar(escaped=finish == "Escape")

    def child_menu(self):
        # The active document window's own menu bar (View, Tools) and its
        # toolbar row, somewhere below the main window's bars.
        x, y = self.at(self.rng.randrange(5, 700), self.rng.randrange(55, 130))
        self.note(f"click on a window's bars at {x},{y}, Down, Return")
        self.move(x, y, "click", 1)
        self.pause()
        self.xdo("key", "Down", "Return")

    def toolbar_shown(self):
        """The reduction toolbar that the main window shows: the
        connectivity mesh's has a turbo button (dark strokes on the bar's
        light grey) where the other has none."""
        strokes = sum(1 for pixel in self.region(*TURBO) if min(pixel) < 200)
        return "connectivity" if strokes > 5 else "progressive"

    def toolbar(self):
        buttons = TOOLBARS[self.toolbar_shown()]
        name = self.rng.choice(list(buttons))
        self.note(f"toolbar button {name}")
        self.tries[f"toolbar {name}"] += 1
        self.move(*self.at(*buttons[name]), "click", 1)
        if name in ("import", "export"):
            # Import and export open a file dialog: answer or close it.
            self.answer_dialog(export=name == "export")

    def open_dialogs(self):
        """The program's dialogs shown now: windows of their own with a
        title, but its main window, its menus and its tooltips (which no
        window manager places)."""
        shown = set()
        for window in self.xdo_output("search", "--onlyvisible", "--maxdepth", 1, "--name", ".").split():
            if window in (self.root, self.window):
                continue
            info = subprocess.run(["xwininfo", "-id", window], env=self.env, capture_output=True, text=True).stdout
            if "Override Redirect State: yes" not in info:
                shown.add(window)
        return shown

    def wait_for_dialog(self, seconds=3.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.open_dialogs():
                return True
            time.sleep(0.1)
        return False

    def answer_dialog(self, export=False, always=False):
        """Answers an import dialog with one of the imports, an export
        dialog with a new name in the private folder, or closes it (unless
        always); false when no dialog opened (its button or key did nothing:
        disabled while no frame of its kind is selected or a job runs)."""
        if not self.wait_for_dialog():
            self.note("  no file dialog opened")
            return False
        self.pause(0.2, 0.6)
        if always or self.rng.random() < 0.5:
            if export:
                self.exports += 1
                path = os.path.join(self.folder, f"export{self.exports}{self.rng.choice(['.x', '.3ds'])}")
                self.last_export = path
            else:
                path = self.rng.choice(self.imports)
                self.last_import = path
            self.note(f"dialog: type {path}, Return")
            self.xdo("type", "--delay", 5, path)
            self.xdo("key", "Return")
        else:
            self.note("dialog: Escape")
            self.xdo("key", "Escape")
        return True

    def import_file(self):
        self.note("Ctrl+I")
        self.tries["Ctrl+I"] += 1
        self.focus()
        self.xdo("key", "ctrl+i")
        self.answer_dialog()

    def document_window_at(self, step=16):
        """A point of a window in the documents' area, the first from the
        top left on a grid (a title bar, mostly, past the icon at its left
        end, which opens the window's menu); None when the area shows
        none."""
        left, top = 80, MDI_TOP + 10
        width, height = self.size()
        area_width, area_height = max(width - left - 10, 1), max(height - top - MDI_BOTTOM - 10, 1)
        area = self.region(left, top, area_width, area_height)
        for y in range(0, area_height, step):
            for x in range(0, area_width, step):
                at = y * area_width + x
                if at < len(area) and any(abs(a - b) > 3 for a, b in zip(area[at], EMPTY_AREA)):
                    return left + x, top + y
        return None

    def work_a_file(self):
        """Works a file through as a user does, each step once the jobs
        before it have ended: every document window closed, a file imported
        into a new one (which fills the documents' area, its frame
        selected), then its export, its progressive frame and a snapshot of
        it, or its connectivity frame, its reduction and a snapshot."""
        road = self.rng.choice(["export", "progressive", "connectivity"])
        self.note(f"work a file through: {road}")
        self.tries[f"working a file through: {road}"] += 1
        if not self.wait_for_jobs():
            return
        self.find_window()
        if self.window is None:
            return
        width, height = self.size()
        if width < WORKING_SIZE[0] or height < WORKING_SIZE[1]:
            x, y, _, _ = self.geometry
            size = (max(width, min(WORKING_SIZE[0], self.screen_size[0] - max(x, 0))),
                    max(height, min(WORKING_SIZE[1], self.screen_size[1] - max(y, 0))))
            self.note(f"  resize the main window to {size[0]}x{size[1]}")
            self.xdo("windowsize", self.window, *size)
            time.sleep(1)
            self.find_window()
        # Each window activated by a click into it (its title bar, mostly),
        # then closed.
        for _ in range(30):
            place = self.document_window_at()
            if place is None:
                break
            x, y = self.at(*place)
            self.note(f"  click 1 at {x},{y}, Ctrl+F4")
            self.move(x, y, "click", 1)
            self.xdo("key", "ctrl+F4")
            time.sleep(0.5)
        else:
            self.note("  the document windows did not all close")
            return
        self.note("  Ctrl+I")
        self.focus()
        self.xdo("key", "ctrl+i")
        if not self.answer_dialog(always=True):
            return
        if not self.wait_for_job("import .3ds" if self.last_import.lower().endswith(".3ds") else "import .x"):
            return
        if not self.wait_for_jobs():
            return
        method = "connectivity" if road == "connectivity" else "progressive"
        # The method's toolbar shows once its choice is clicked.
        for place in METHOD_RADIOS[method]:
            self.note(f"  the reduction method: {method}, at {place[0]},{place[1]}")
            self.move(*self.at(*place), "click", 1)
            time.sleep(1)
            if self.toolbar_shown() == method:
                break
        else:
            self.note(f"  no toolbar of the {method} mesh shown")
            return
        buttons = TOOLBARS[method]
        steps = {"export": [("export", "export")],
                 "progressive": [("progressive mesh", "progressive frame"), ("snapshot", "snapshot")],
                 "connectivity": [("connectivity mesh", "connectivity frame"), ("reduce", "reduction"),
                                  ("snapshot", "snapshot")]}[road]
        for button, kind in steps:
            self.note(f"  toolbar button {button}")
            self.tries[f"toolbar {button} (working a file through)"] += 1
            self.move(*self.at(*buttons[button]), "click", 1)
            if button == "export":
                if not self.answer_dialog(export=True, always=True):
                    return
                kind = "export .3ds" if self.last_export.endswith(".3ds") else "export .x"
            if not self.wait_for_job(kind) or not self.wait_for_jobs():
                return

    def send_channel(self, line):
        """Writes a line to the command channel; false while the program
        does not read it (not started yet, or gone)."""
        if self.channel_fd is None:
            try:
                self.channel_fd = os.open(self.channel, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return False
        try:
            os.write(self.channel_fd, (line + "\n").encode())
            return True
        except OSError:
            os.close(self.channel_fd)
            self.channel_fd = None
            return False

    def offered_commands(self, seconds=5.0):
        """The commands that the program offers now, each as the line that
        runs it and a title; empty when it did not answer in time (a dialog
        of its own is up, or it is busy)."""
        self.listings += 1
        serial = str(self.listings)
        if not self.send_channel(f"list {serial}"):
            return []
        path = self.channel + ".list"
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                with open(path) as listing:
                    lines = listing.read().splitlines()
            except OSError:
                lines = []
            if lines and lines[0] == serial:
                offered = []
                for line in lines[1:]:
                    words = line.split(" ", 2)
                    if words[0] == "window":
                        offered.append((" ".join(words[:2]), line))
                    elif words:
                        offered.append((line, line))
                return offered
            time.sleep(0.1)
        return []

    @staticmethod
    def command_key(line):
        """What a command runs, whichever window offers it: a command by
        its id, a window's own command or notification by its message, code
        and id, an item of the Window menu by its place."""
        words = line.split()
        if words[0] == "entry":
            return ("entry", *words[2:])
        return tuple(words)

    def command(self):
        offered = self.offered_commands()
        if not offered:
            self.note("command: the program offered none (a dialog of its own up, or busy)")
            return
        self.offered.update(self.command_key(run) for run, _ in offered)
        # The kind first (the commands through the main window, the Window
        # menu's items, the windows' own), so that the many windows' own do
        # not crowd out the others.
        kinds = {}
        for run, title in offered:
            kinds.setdefault(run.split()[0], []).append((run, title))
        weights = {"command": 5, "window": 2, "entry": 3}
        names = sorted(kinds)
        kind = self.rng.choices(names, [weights.get(name, 1) for name in names])[0]
        run, title = self.rng.choice(kinds[kind])
        self.note(f"command {title}")
        if not self.send_channel(f"run {run}"):
            self.note("  the program does not read its command channel")
            return
        self.command_sends += 1
        self.reached.add(self.command_key(run))
        if run.startswith("window "):
            self.window_choices += 1
        # A command may open a dialog: a file dialog is answered as the
        # toolbar's are, any other closed.
        words = run.split()
        if self.wait_for_dialog(1.0):
            if words[:2] in (["command", "32833"], ["command", "32937"]):
                self.answer_dialog()
            elif words[:2] == ["command", "32864"]:
                self.answer_dialog(export=True)
            else:
                self.note("  a dialog opened: Escape")
                self.xdo("key", "Escape")

    def focus(self):
        # Without a window manager the keyboard follows a click.
        width, height = self.size()
        self.move(*self.at(width - 20, height - 60), "click", 1)

    def close_window(self):
        self.note("Ctrl+F4")
        self.xdo("key", "ctrl+F4")

    def next_window(self):
        self.note("Ctrl+Tab")
        self.xdo("key", "ctrl+Tab")

    def new_3d_view_window(self):
        self.note("Window > New 3D View Window")
        self.move(*self.at(*MENUS["Window"]), "click", 1)
        self.pause()
        self.xdo("key", "Down", "Return")
        self.leave_menu_bar()

    def tool(self):
        # Tools of the document window: the tasks and reduction views, or
        # the jobs that their buttons start. The keyboard goes to a document
        # window once a click has gone into it: first into the document where
        # a maximised one shows its 3D view (the main window's bottom right),
        # then, when Alt+T opened no Tools menu there, somewhere else in the
        # documents' area, then in the next window (Ctrl+Tab: a 3D view
        # window has no Tools menu). Where Alt+T opens no Tools menu (no
        # document), Down and Return would go to the main window's menu bar,
        # whose File menu ends with Exit: they are not sent then.
        downs = self.rng.randrange(0, 4)
        self.tries["Tools menu"] += 1
        width, height = self.size()
        for place in [self.at(width - 20, height - 60), self.point(), None]:
            if place is None:
                self.note(f"Ctrl+Tab, Alt+T, Down x{downs}, Return")
                self.xdo("key", "ctrl+Tab")
            else:
                self.note(f"click 1 at {place[0]},{place[1]}, Alt+T, Down x{downs}, Return")
                self.move(*place, "click", 1)
            self.pause()
            before = self.open_menus()
            self.xdo("key", "alt+t")
            if self.wait_for_menu(before):
                break
            self.note("  no Tools menu opened")
            self.leave_menu_bar(escaped=True)
        else:
            return
        self.tries["Tools menu opened"] += 1
        for _ in range(downs):
            self.xdo("key", "Down")
        self.xdo("key", "Return")
        self.leave_menu_bar()

    def open_menus(self):
        """The program's menus shown now: windows of their own that no
        window manager places (a menu opened by a key may have no type)."""
        shown = set()
        for window in self.xdo_output("search", "--onlyvisible", "--maxdepth", 1, "--name", "").split():
            if window in (self.root, self.window):
                continue
            info = subprocess.run(["xwininfo", "-id", window], env=self.env, capture_output=True, text=True).stdout
            if "Override Redirect State: yes" not in info:
                continue
            kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], env=self.env,
                                  capture_output=True, text=True).stdout
            if "TOOLTIP" not in kind:
                shown.add(window)
        return shown

    def wait_for_menu(self, before, seconds=2.5):
        """True once a menu that was not among `before` shows; a busy
        program takes the best part of a second to open one."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.open_menus() - before:
                return True
            time.sleep(0.1)
        return False

    def leave_menu_bar(self, escaped=False):
        """Closes the menus that are still open, and takes the keyboard off
        the menu bars: an Escape that closes a menu leaves its menu bar
        taking the keys, where Down or Return would open a menu again."""
        for _ in range(4):
            # The program answers the keys sent so far first.
            time.sleep(0.5)
            if not self.open_menus():
                break
            self.note("  a menu is open: Escape")
            self.xdo("key", "Escape")
            escaped = True
        if escaped:
            self.note("  Escape, off the menu bar")
            self.xdo("key", "Escape")

    def resize(self):
        self.find_window()
        if self.window is None:
            self.note("resize: no main window")
            return
        # A size that the screen shows whole where the window stands.
        x, y, _, _ = self.geometry
        width = self.rng.randrange(300, max(301, self.screen_size[0] - max(x, 0) + 1))
        height = self.rng.randrange(200, max(201, self.screen_size[1] - max(y, 0) + 1))
        self.note(f"resize the main window to {width}x{height}")
        before = self.geometry
        self.xdo("windowsize", self.window, width, height)
        # The program may keep a smallest size of its own: the clicks go by
        # the size it took.
        deadline = time.monotonic() + 2
        while self.window_geometry(self.window) == before and time.monotonic() < deadline:
            time.sleep(0.1)
        self.find_window()

    def wait_for_exit(self, seconds=15):
        """True once the program has ended within `seconds` of the File >
        Exit just sent; notes how long it took."""
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return False
        self.exit_seconds = time.monotonic() - self.exit_sent
        self.note(f"the program ended {self.exit_seconds:.1f} s after File > Exit "
                  f"(exit status {self.process.returncode})")
        return True

    def exit_by_keys(self):
        """True once Alt+F, three Escapes, Alt+F and X have ended the program;
        the screen is kept when they have not."""
        self.note("Alt+F, Escape x3, Alt+F, X")
        self.focus()
        for keys in ["alt+f", "Escape", "Escape", "Escape", "alt+f"]:
            self.xdo("key", keys)
            time.sleep(0.4)
        self.exit_sent = time.monotonic()
        self.xdo("key", "x")
        if self.wait_for_exit():
            return True
        if self.args.log:
            subprocess.run(["import", "-display", self.args.display, "-window", "root",
                            os.path.splitext(self.args.log)[0] + "_keys.png"], env=self.env)
        return False

    def exit_by_menu(self):
        """True once File > Exit, chosen with the mouse, has ended the program;
        a dialog left open is closed first, and the menu tried again."""
        for attempt in range(4):
            self.note("Escape x3, File > Exit with the mouse")
            for _ in range(3):
                self.xdo("key", "Escape")
            self.find_window()
            self.move(*self.at(*MENUS["File"]), "click", 1)
            time.sleep(1)
            self.exit_sent = time.monotonic()
            self.move(*self.at(*EXIT_ITEM), "click", 1)
            if self.wait_for_exit():
                return True
        if self.args.log:
            subprocess.run(["import", "-display", self.args.display, "-window", "root",
                            os.path.splitext(self.args.log)[0] + "_exit.png"], env=self.env)
        return False

    ACTIONS = [
        ("click", 30), ("double_click", 4), ("drag", 12), ("held_keys", 8), ("key", 8), ("menu", 8),
        ("child_menu", 6), ("toolbar", 6), ("import_file", 3), ("close_window", 3), ("next_window", 5),
        ("new_3d_view_window", 4), ("tool", 4), ("resize", 3), ("work_a_file", 4), ("command", 20),
    ]

    def run(self):
        self.start()
        end = time.monotonic() + self.args.seconds
        names = [name for name, _ in self.ACTIONS]
        weights = [weight for _, weight in self.ACTIONS]
        # The program draws its window and imports its file first.
        started = time.monotonic()
        while time.monotonic() - started < self.args.warmup and self.watch():
            time.sleep(1)
        self.count_jobs(self.jobs_at_start)
        self.last_change = self.last_cpu_change = time.monotonic()
        next_watch = 0.0
        while time.monotonic() < end:
            if time.monotonic() >= next_watch:
                if not self.watch():
                    return self.report_end()
                if self.hung():
                    return self.report_hang()
                next_watch = time.monotonic() + 5.0
            getattr(self, self.rng.choices(names, weights)[0])()
            self.sent += 1
            self.count_jobs(self.jobs)
            if self.rng.random() < 0.05:
                # Now and then a window with nothing open: the program's own
                # state settles while no input comes.
                self.note("wait")
                time.sleep(self.rng.uniform(1, 4))
            self.pause(0.02, 0.3)
        if not self.watch():
            return self.report_end()
        self.count_jobs(self.jobs)
        by_keys = self.exit_by_keys()
        if not by_keys:
            self.note("the keys did not end the program")
        if not by_keys and not self.exit_by_menu():
            self.note("File > Exit did not end the program, from the keys nor from four tries with the mouse")
            return self.report_hang("File > Exit did not end the program, from the keys nor from four tries "
                                    "with the mouse; it was killed")
        if self.process.returncode != 0 or SANITIZER_REPORT.search(self.error_output()):
            return self.report_crash()
        ended = "Alt+F, Escape x3, Alt+F, X" if by_keys else "File > Exit with the mouse (the keys did not)"
        print(f"seed {self.args.seed}: clean ({self.summary()}); ended by {ended}, "
              f"{self.exit_seconds:.1f} s after its File > Exit")
        print(self.jobs_report())
        return 0

    def summary(self):
        return (f"{self.sent} actions in {time.monotonic() - self.started:.0f} s, "
                f"{self.clicks} pointer moves, {self.clicks_off} off the program's windows")

    def jobs_report(self):
        """The jobs started, by kind, and the tries of the actions that
        start them."""
        def listed(counter):
            return ", ".join(f"{count} {name}" for name, count in sorted(counter.items())) or "none"
        return (f"jobs started: {listed(self.jobs)} (at the start: {listed(self.jobs_at_start)}); "
                f"tries: {listed(self.tries)}\n"
                f"commands: {len(self.reached & self.offered)} reached of {len(self.offered)} offered "
                f"({self.command_sends} sent, {self.window_choices} of them choices of the Window menu)")

    def report_end(self):
        """The program ended on its own: a crash, or its own Exit command."""
        if self.process.returncode == 0 and not SANITIZER_REPORT.search(self.error_output()):
            print(f"seed {self.args.seed}: EXIT through File > Exit, no crash ({self.summary()})")
            print(self.jobs_report())
            print("last actions:\n  " + "\n  ".join(self.actions[-25:]))
            return 3
        return self.report_crash()

    def report_crash(self):
        code = self.process.returncode
        how = f"signal {-code}" if code is not None and code < 0 else f"exit status {code}"
        print(f"seed {self.args.seed}: CRASH ({how}; {self.summary()})")
        print(self.jobs_report())
        print("last actions:\n  " + "\n  ".join(self.actions[-25:]))
        if self.exit_seconds is not None:
            print(f"it ended {self.exit_seconds:.1f} s after File > Exit")
        print(f"error output (the sanitizer's report, or the end; the whole in {self.err_path}):\n"
              + self.error_report())
        return 1

    def report_hang(self, why=None):
        why = why or f"no redraw and no processor time for {HANG_SECONDS} s"
        print(f"seed {self.args.seed}: HANG ({why}; {self.summary()})")
        print(self.jobs_report())
        print("last actions:\n  " + "\n  ".join(self.actions[-25:]))
        # The stacks of every thread, for the report: the program's, else
        # those of what was started (the program may be gone from under it).
        for pid in dict.fromkeys([self.pid, self.process.pid]):
            if pid is not None and os.path.exists(f"/proc/{pid}"):
                stacks = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 20"],
                                        capture_output=True, text=True)
                print(stacks.stdout[-20000:])
                break
        self.kill()
        print(f"error output (the end; the whole in {self.err_path}):\n" + self.error_report())
        return 2

    def kill(self):
        if self.channel_fd is not None:
            os.close(self.channel_fd)
            self.channel_fd = None
        if self.process is not None and self.alive():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def remove_folder(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--file", required=True, help="the file the program opens")
    parser.add_argument("--seconds", type=float, required=True, help="how long input is sent")
    parser.add_argument("--display", default=os.environ.get("DISPLAY", ":0"))
    parser.add_argument("--import", dest="imports", action="append", default=[],
                        help="a file the import dialogs are answered with (repeatable)")
    parser.add_argument("--program", default=DEFAULT_PROGRAM)
    parser.add_argument("--warmup", type=float, default=15, help="seconds left to the first import")
    parser.add_argument("--log", help="the log of the actions")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.file = os.path.abspath(args.file)
    args.imports = [os.path.abspath(path) for path in args.imports] or [args.file]
    driver = Driver(args)
    status = 1
    try:
        status = driver.run()
        return status
    finally:
        driver.kill()
        if status in (0, 3):
            driver.remove_folder()
        else:
            print(f"the copies of the inputs and the exports are kept in {driver.folder}")


if __name__ == "__main__":
    sys.exit(main())
