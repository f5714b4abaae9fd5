"""lumivet's window as a user meets it: the real program under Xvfb with fluxbox."""
import re
import subprocess
import time

import pytest

from conftest import program

CLIENT_AREA = (192, 176, 491, 267)  # x, y, width, height on the screen
EXIT_BUTTON = (188, 237, 96, 27)    # within the client area

FAULTY = b"10 A\r\n20 B\r\n15 C\r\n20 D\r\n"
FAULTY_LOG = ("Started.\n"
              "Error#1:line 2: line #. [ 20] already exists.\n"
              "Error#2:line 4: line #. [ 20] already exists.\n"
              "Error#3:line 3: line #.[ 20<< 15] not greater than previous one\n"
              "\n"
              "EOF.: OK.\n")
SOUND = b"10 CLS\r\n20 END\r\n"


class Lumivet:
    """The real lumivet on one listing, started under the session's display."""

    def __init__(self, session, folder, listing, name="prog.bas"):
        if listing is not None:
            (folder / name).write_bytes(listing)
        self.session = session
        self.process = subprocess.Popen([program("lumivet"), name], cwd=folder, env=session.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = session.wait_for_window("Lumivet")

    def client_area(self):
        info = self.session.tool("xwininfo", "-id", self.window)
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def properties(self):
        return self.session.tool("xprop", "-id", self.window)

    def keys(self, *keys):
        self.session.tool("xdotool", "windowactivate", "--sync", self.window)
        self.session.tool("xdotool", "key", "--clearmodifiers", *keys)
        time.sleep(0.2)

    def copy_log(self):
        self.keys("ctrl+a", "ctrl+c")
        return self.session.tool("xclip", "-o", "-selection", "clipboard")

    def click_exit_button(self):
        x, y, _, _ = self.client_area()
        bx, by, bw, bh = EXIT_BUTTON
        # No --sync: it waits for a motion that never comes when the pointer is there already.
        self.session.tool("xdotool", "mousemove", str(x + bx + bw // 2), str(y + by + bh // 2),
                          "sleep", "0.2", "click", "1")

    def ended(self, timeout=10):
        """The exit status once the program ends; None when it is still running after `timeout`."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def lumivet(x_session, tmp_path):
    started = []

    def start(listing, name="prog.bas"):
        started.append(Lumivet(x_session, tmp_path, listing, name))
        return started[-1]

    yield start
    for program_run in started:
        program_run.stop()


def test_the_client_area_lies_at_its_place_with_its_size(lumivet):
    assert lumivet(FAULTY).client_area() == CLIENT_AREA


def test_the_hints_say_fixed_size_no_minimize_or_maximize_and_no_taskbar_button(lumivet):
    properties = lumivet(FAULTY).properties()
    assert "program specified minimum size: 491 by 267" in properties
    assert "program specified maximum size: 491 by 267" in properties
    assert re.search(r"_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR", properties)
    assert 'WM_NAME(STRING) = "Lumivet"' in properties
    # Motif hints: functions and decorations without minimize (0x8, 0x20) or maximize (0x10, 0x40).
    flags, functions, decorations = (int(v, 16) for v in
                                     re.search(r"_MOTIF_WM_HINTS\S* = (\w+), (\w+), (\w+)", properties).groups())
    assert flags & 0x3 == 0x3 and functions & 0x18 == 0 and decorations & 0x60 == 0
    # The window manager drew the same conclusion: it offers no resize, minimize or maximize.
    actions = re.search(r"_NET_WM_ALLOWED_ACTIONS\(ATOM\) = (.*)", properties).group(1)
    assert "_NET_WM_ACTION_CLOSE" in actions
    for action in ("RESIZE", "MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"):
        assert f"_NET_WM_ACTION_{action}" not in actions


def test_the_text_box_holds_the_whole_log(lumivet):
    run = lumivet(FAULTY + b"30 " + "è".encode() * 138 + b"\r\n")
    long_line = "Ligne 30 Trop longue: (141 caractères) [>140]\n"
    assert run.copy_log() == FAULTY_LOG.replace("Started.\n", "Started.\n" + long_line)


def test_enter_breaks_the_line_escape_does_nothing_and_tab_moves_the_focus(lumivet):
    run = lumivet(FAULTY)
    run.keys("Return", "Escape")  # the caret starts at the beginning of the log
    assert run.ended(timeout=0.5) is None
    run.keys("Tab", "Tab", "Z")   # to the button and back to the text box
    assert run.copy_log() == "\nZ" + FAULTY_LOG
    run.keys("Tab", "space")      # the button has the focus: space presses it
    assert run.ended() == 1


@pytest.mark.parametrize("listing, status", [(FAULTY, 1), (SOUND, 0)], ids=["findings", "no finding"])
def test_the_exit_button_ends_the_program_with_its_status(lumivet, listing, status):
    run = lumivet(listing)
    run.click_exit_button()
    assert run.ended() == status


def test_the_close_box_ends_the_program_with_its_status(lumivet, x_session):
    run = lumivet(FAULTY)
    x_session.tool("wmctrl", "-c", "Lumivet")  # WM_DELETE_WINDOW, as the close box sends it
    assert run.ended() == 1


def test_a_listing_that_cannot_be_opened_shows_an_error_box_and_no_report(lumivet):
    run = lumivet(None)
    properties = run.properties()  # the one window of that name is the modal box, not the report
    assert "_NET_WM_STATE_MODAL" in properties
    assert "491 by 267" not in properties
    run.keys("Return")
    assert run.ended() == 2
