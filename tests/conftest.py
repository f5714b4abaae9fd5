"""Shared fixtures for the tests that run the real programs as a user meets them."""
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

BIN_DIR = Path(os.environ.get("K7KIT_BIN_DIR", Path(__file__).resolve().parent.parent / "build" / "bin"))


def program(name):
    path = BIN_DIR / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return str(path)


def console_env(**extra):
    """An environment without any display: the programs fall back to the console."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


def run(name, *args, cwd, env=None, timeout=60, input_bytes=None):
    return subprocess.run([program(name), *args], cwd=cwd, env=env or console_env(),
                          capture_output=True, timeout=timeout, input=input_bytes)


class XSession:
    """An Xvfb display with a small window manager, for driving real windows."""

    def __init__(self, window_manager="fluxbox"):
        self.runtime = tempfile.mkdtemp(prefix="xdg-")
        self.home = tempfile.mkdtemp(prefix="home-")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display_file:
            number = display_file.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = console_env(DISPLAY=f":{number}", XDG_RUNTIME_DIR=self.runtime, HOME=self.home)
        self.wm = subprocess.Popen([window_manager], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while subprocess.run(["wmctrl", "-m"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                raise RuntimeError(f"{window_manager} did not start")
            time.sleep(0.1)

    def tool(self, *args, timeout=15, check=True):
        """Runs an X tool against this display and returns its standard output as text."""
        done = subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{args} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    def wait_for_window(self, name, timeout=15):
        """The id of the first visible window whose WM_NAME is exactly `name`."""
        out = self.tool("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{name}$",
                        timeout=timeout)
        return out.split()[0]

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)


class AnotherUser:
    """Runs the programs without root's rights (as nobody, when the tests run as root), in a folder
    under the system's temporary folder that such a user can reach."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="k7kit-other-user-"))
        os.chmod(self.folder, 0o755)

    def run(self, name, *args, cwd=None, env=None):
        command = [program(name), *args]
        if os.geteuid() == 0:
            # The build may sit where that user cannot reach it: run a copy from here.
            copy = self.folder / name
            shutil.copy(command[0], copy)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", str(copy), *args]
        return subprocess.run(command, cwd=cwd or self.folder, env=env or console_env(),
                              capture_output=True, timeout=60)


@pytest.fixture
def another_user():
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        pytest.skip("root reads and writes everywhere, and setpriv is missing to drop that right")
    user = AnotherUser()
    yield user
    shutil.rmtree(user.folder, ignore_errors=True)


@pytest.fixture
def small_disk(tmp_path):
    """A folder on a tmpfs of 64 KB, where a large image cannot fit."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    disk = tmp_path / "disk"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(disk)],
                      capture_output=True).returncode:
        pytest.skip("this machine does not allow mounting a tmpfs")
    yield disk
    subprocess.run(["umount", str(disk)], check=True)


@pytest.fixture(scope="session")
def x_session():
    for tool in ("Xvfb", "fluxbox", "xdotool", "xprop", "wmctrl", "xwininfo"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
    session = XSession()
    yield session
    session.close()
