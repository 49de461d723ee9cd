#!/usr/bin/env python3
"""Drives the window program with random input under an X server, as a user
in a hurry would, to find crashes and hangs. The same seed gives the same
actions.

    python3 tools/random_input.py --seed 7 --file scene.x --seconds 180 \\
        --display :71 [--import other.x ...] [--program build/asan/bin/vorever]

It starts the program on the file, then for the given number of seconds
imports the other files (Ctrl+I and the file dialog), starts jobs (the
reduction toolbar's buttons and the document's tools), and sends clicks,
drags, held keys, menu commands, Ctrl+F4, Ctrl+Tab, new 3D view windows and
resizes of the main window. Every action goes to the log (--log, default
random_input_SEED.log in the working folder) before it is sent. At the end
it closes the program from the keyboard (Alt+F, three Escapes, Alt+F, X)
and, when that does not end it, with File > Exit chosen with the mouse; the
report says which did.

It reports:
  - a crash: the program ended on its own (a signal, or a sanitizer's
    report), with the last actions and the end of its error output;
  - a hang: while input came, neither the screen changed nor the program
    used any processor time for 20 seconds;
  - otherwise "clean". The exit status is 0 only when the run was clean.

Needs xdotool and ImageMagick's import on the X server's display (a bare
Xvfb is enough: the program places its main window itself)."""

import argparse
import hashlib
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "asan", "bin", "vorever")

# The main window as the program places it: at the top left, 1024 x 720.
WIDTH, HEIGHT = 1024, 720
# Places of the main window's menu titles and of its toolbar's buttons
# (import, progressive mesh, apply, export), and the area of the documents.
# File is taken where its title lies both beside and without the icon that
# a maximised document window puts before it.
MENUS = {"File": (32, 9), "View": (58, 9), "Window": (111, 9), "Help": (163, 9)}
# The last item of the open File menu.
EXIT_ITEM = (60, 52)
TOOLBAR = [(23, 35), (50, 35), (75, 35), (100, 35)]
MDI_AREA = (0, 50, WIDTH, HEIGHT - 45)
HANG_SECONDS = 20
KEYS = ["Up", "Down", "Left", "Right"]
OTHER_KEYS = ["Escape", "Return", "Tab", "space", "Delete", "Home", "End", "Prior", "Next", "F1", "a", "5"]


class Driver:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.env = dict(os.environ, DISPLAY=args.display, LIBGL_ALWAYS_SOFTWARE="1",
                        DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0")
        self.env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        self.log = open(args.log or f"random_input_{args.seed}.log", "w", buffering=1)
        self.actions = []
        self.process = None
        self.err = None
        self.last_screen = None
        self.last_change = time.monotonic()
        self.last_cpu = None
        self.last_cpu_change = time.monotonic()

    # ---- the program --------------------------------------------------------

    def start(self):
        self.err = tempfile.TemporaryFile()
        self.process = subprocess.Popen([self.args.program, self.args.file], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self.err, start_new_session=True)
        self.note(f"start {self.args.program} {self.args.file} (pid {self.process.pid})")

    def alive(self):
        return self.process.poll() is None

    def error_tail(self, lines=60):
        self.err.seek(0)
        text = self.err.read().decode(errors="replace").splitlines()
        return "\n".join(text[-lines:])

    def cpu_ticks(self):
        try:
            with open(f"/proc/{self.process.pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            # utime and stime are the 14th and 15th fields of the whole line.
            return int(fields[11]) + int(fields[12])
        except OSError:
            return None

    def screen(self):
        shot = subprocess.run(["import", "-display", self.args.display, "-window", "root", "rgb:-"],
                              capture_output=True, env=self.env)
        return hashlib.sha1(shot.stdout).hexdigest() if shot.returncode == 0 else None

    def watch(self):
        """True while the program runs and shows life."""
        if not self.alive():
            return False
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

    def point(self):
        left, top, right, bottom = MDI_AREA
        return self.rng.randrange(left, right), self.rng.randrange(top, bottom)

    def click(self):
        x, y = self.point()
        button = self.rng.choice([1, 1, 1, 3])
        self.note(f"click {button} at {x},{y}")
        self.xdo("mousemove", x, y, "click", button)

    def double_click(self):
        x, y = self.point()
        self.note(f"double click at {x},{y}")
        self.xdo("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)

    def drag(self):
        (x0, y0), (x1, y1) = self.point(), self.point()
        steps = self.rng.randrange(2, 12)
        self.note(f"drag from {x0},{y0} to {x1},{y1} in {steps} steps")
        self.xdo("mousemove", x0, y0, "mousedown", 1)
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
        self.xdo("mousemove", *MENUS[title], "click", 1)
        self.pause()
        for _ in range(downs):
            self.xdo("key", "Down")
        self.xdo("key", finish)
        if finish == "Right":
            self.xdo("key", "Down", "Return")

    def child_menu(self):
        # The active document window's own menu bar (View, Tools) and its
        # toolbar row, somewhere below the main window's bars.
        x, y = self.rng.randrange(5, 700), self.rng.randrange(55, 130)
        self.note(f"click on a window's bars at {x},{y}, Down, Return")
        self.xdo("mousemove", x, y, "click", 1)
        self.pause()
        self.xdo("key", "Down", "Return")

    def toolbar(self):
        index = self.rng.randrange(len(TOOLBAR))
        self.note(f"toolbar button {index}")
        self.xdo("mousemove", *TOOLBAR[index], "click", 1)
        if index in (0, 3):
            # Import and export open a file dialog: answer or close it.
            self.pause(0.5, 1.5)
            self.answer_dialog()

    def answer_dialog(self):
        if self.rng.random() < 0.5 and self.args.imports:
            path = self.rng.choice(self.args.imports)
            self.note(f"dialog: type {path}, Return")
            self.xdo("type", "--delay", 5, path)
            self.xdo("key", "Return")
        else:
            self.note("dialog: Escape")
            self.xdo("key", "Escape")

    def import_file(self):
        self.note("Ctrl+I")
        self.focus()
        self.xdo("key", "ctrl+i")
        self.pause(0.5, 1.5)
        self.answer_dialog()

    def focus(self):
        # Without a window manager the keyboard follows a click.
        self.xdo("mousemove", WIDTH - 20, HEIGHT - 60, "click", 1)

    def close_window(self):
        self.note("Ctrl+F4")
        self.xdo("key", "ctrl+F4")

    def next_window(self):
        self.note("Ctrl+Tab")
        self.xdo("key", "ctrl+Tab")

    def new_3d_view_window(self):
        self.note("Window > New 3D View Window")
        self.xdo("mousemove", *MENUS["Window"], "click", 1)
        self.pause()
        self.xdo("key", "Down", "Return")

    def tool(self):
        # Tools of the document window: the tasks and reduction views, or
        # the jobs that their buttons start.
        self.note("Alt+T, a tool")
        self.xdo("key", "alt+t")
        self.pause()
        for _ in range(self.rng.randrange(0, 4)):
            self.xdo("key", "Down")
        self.xdo("key", "Return")

    def resize(self):
        width, height = self.rng.randrange(300, 1500), self.rng.randrange(200, 950)
        self.note(f"resize the main window to {width}x{height}")
        windows = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid), "--name", "Vorever"],
                                 capture_output=True, text=True, env=self.env).stdout.split()
        for window in windows[:1]:
            self.xdo("windowsize", window, width, height)

    def exit_by_keys(self):
        """True once Alt+F, three Escapes, Alt+F and X have ended the program;
        the screen is kept when they have not."""
        self.note("Alt+F, Escape x3, Alt+F, X")
        self.focus()
        for keys in ["alt+f", "Escape", "Escape", "Escape", "alt+f", "x"]:
            self.xdo("key", keys)
            time.sleep(0.4)
        try:
            self.process.wait(timeout=15)
            return True
        except subprocess.TimeoutExpired:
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
            self.xdo("mousemove", *MENUS["File"], "click", 1)
            time.sleep(1)
            self.xdo("mousemove", *EXIT_ITEM, "click", 1)
            try:
                self.process.wait(timeout=15)
                return True
            except subprocess.TimeoutExpired:
                continue
        if self.args.log:
            subprocess.run(["import", "-display", self.args.display, "-window", "root",
                            os.path.splitext(self.args.log)[0] + "_exit.png"], env=self.env)
        return False

    ACTIONS = [
        ("click", 30), ("double_click", 4), ("drag", 12), ("held_keys", 8), ("key", 8), ("menu", 8),
        ("child_menu", 6), ("toolbar", 6), ("import_file", 3), ("close_window", 3), ("next_window", 5),
        ("new_3d_view_window", 4), ("tool", 4), ("resize", 3),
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
        self.last_change = self.last_cpu_change = time.monotonic()
        next_watch = 0.0
        while time.monotonic() < end:
            if time.monotonic() >= next_watch:
                if not self.watch():
                    return self.report_crash()
                if self.hung():
                    return self.report_hang()
                next_watch = time.monotonic() + 5.0
            getattr(self, self.rng.choices(names, weights)[0])()
            if self.rng.random() < 0.05:
                # Now and then a window with nothing open: the program's own
                # state settles while no input comes.
                self.note("wait")
                time.sleep(self.rng.uniform(1, 4))
            self.pause(0.02, 0.3)
        if not self.watch():
            return self.report_crash()
        by_keys = self.exit_by_keys()
        if not by_keys:
            self.note("the keys did not end the program")
        if not by_keys and not self.exit_by_menu():
            self.note("File > Exit did not end the program within a minute")
            self.kill()
            print(f"seed {self.args.seed}: clean, but File > Exit did not end the program")
            return 0
        if self.process.returncode != 0:
            return self.report_crash()
        ended = "Alt+F, Escape x3, Alt+F, X" if by_keys else "File > Exit with the mouse (the keys did not)"
        print(f"seed {self.args.seed}: clean ({len(self.actions)} actions, {self.args.seconds} s); ended by {ended}")
        return 0

    def report_crash(self):
        code = self.process.returncode
        if code == 0:
            print(f"seed {self.args.seed}: ENDED (the program ended by itself with status 0)")
        else:
            how = f"signal {-code}" if code is not None and code < 0 else f"exit status {code}"
            print(f"seed {self.args.seed}: CRASH ({how})")
        print("last actions:\n  " + "\n  ".join(self.actions[-25:]))
        print("error output (end):\n" + self.error_tail())
        return 1

    def report_hang(self):
        print(f"seed {self.args.seed}: HANG (no redraw and no processor time for {HANG_SECONDS} s)")
        print("last actions:\n  " + "\n  ".join(self.actions[-25:]))
        # The stacks of every thread, for the report.
        stacks = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 20"],
                                capture_output=True, text=True)
        print(stacks.stdout[-20000:])
        self.kill()
        return 2

    def kill(self):
        if self.process is not None and self.alive():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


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
    try:
        return driver.run()
    finally:
        driver.kill()


if __name__ == "__main__":
    sys.exit(main())
