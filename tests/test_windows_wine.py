"""The Windows programs as a Windows user meets them, under Wine with Xvfb.

A small Windows program, wine_driver.exe (tests/wine/driver.cpp), stands in for the user: it starts a
program with an exact command line, reads each message box (title, text, buttons) and presses OK,
reads the report window and works it with the keyboard, and sets file attributes. The console
programs, k7cat.exe, k7tok.exe, k7wav.exe, k7bin.exe and k7disk.exe, are run by Wine directly, their standard output and error
captured, or by the driver with a Windows pipe for their standard input. The tests skip,
with the reason, when Wine or the cross build (bash tools/windows-build.sh) is missing; with
K7KIT_REQUIRE_WINE=1 (CI) they fail instead.

Where Wine differs from Windows, the test says so.
"""
import os
import shutil
import struct
import subprocess
import tempfile
from pathlib import Path

import pytest

import disk_reference
import k7_reference
import k7_tokenized_reference as tokenized
import test_k7cat_extract as extract
from conftest import run
from k7_sound_reference import silence_over, write_wav
from test_converters import HELLO_IMAGES, LISTING, hello, machine, names  # noqa: F401 (fixtures)

WIN_BIN_DIR = Path(os.environ.get("K7KIT_WIN_BIN_DIR",
                                  Path(__file__).resolve().parent.parent / "build-win" / "bin"))
EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
PROGRAMS = ("bandrel_mo5.exe", "bandrel_to7.exe", "lumivet.exe")
CONSOLE_PROGRAMS = ("k7cat.exe", "k7tok.exe", "k7wav.exe", "k7bin.exe", "k7disk.exe")
# shell32 splits the wide command line into arguments.
SYSTEM_LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "bcrypt.dll", "shell32.dll"}
WINDOWED, CONSOLE = 2, 3  # the PE header's Subsystem

# The report window's settings in twips, and the window styles they come with.
CLIENT_AREA, STATUS_RECT, COMMAND1_RECT = (2880, 2640, 7365, 4005), (30, 45, 7260, 3390), (2820, 3555, 1440, 405)
WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_TABSTOP = 0x00020000, 0x00010000, 0x00010000
WS_VSCROLL, WS_HSCROLL = 0x00200000, 0x00100000
WS_EX_DLGMODALFRAME, WS_EX_TOOLWINDOW, WS_EX_APPWINDOW = 0x1, 0x80, 0x40000
ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_READONLY, ES_WANTRETURN = 0x4, 0x40, 0x80, 0x800, 0x1000
BS_TYPEMASK, BS_PUSHBUTTON = 0xF, 0x0
IDOK, IDCANCEL = 1, 2

FAULTY = b"10 A\r\n20 B\r\n15 C\r\n20 D\r\n"
CLEAN = b"10 CLS\r\n20 END\r\n"


def usage(machine):
    m = machine.upper()
    return ("Aide :", f"BANDREL_{m} NOMDUFICHIERTEXT.TXT\r\nDonne -> NOMDUFICHIER_{m}.K7")


def locked(name):
    return ("Aide :", f"Le fichier {name}\r\nest vérouillé par une autre application")


def unavailable(reason):
    if os.environ.get("K7KIT_REQUIRE_WINE") == "1":
        pytest.fail(reason)
    pytest.skip(reason)


def unescape(field):
    out, chars = [], iter(field)
    for c in chars:
        out.append({"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}[next(chars)] if c == "\\" else c)
    return "".join(out)


class Wine:
    """A Wine prefix of its own on the session's display, and the driver that works in it."""

    def __init__(self, x_session):
        self.x_session = x_session
        self.prefix = tempfile.mkdtemp(prefix="k7kit-wine-")
        self.env = dict(x_session.env, WINEPREFIX=self.prefix, WINEDEBUG="-all", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8", WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko offers

    def start(self):
        # One server for the whole session, so that each program starts in a fraction of a second.
        subprocess.run(["wineserver", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)
        shutil.rmtree(self.prefix, ignore_errors=True)

    @staticmethod
    def windows_path(path):
        return "Z:" + str(path).replace("/", "\\")  # Wine's drive Z: is the Linux root

    def map_drive(self, letter, folder):
        """Drive `letter`: becomes `folder`, as a drive of its own."""
        device = Path(self.prefix) / "dosdevices" / f"{letter.lower()}:"
        if device.is_symlink():
            device.unlink()
        device.symlink_to(folder)

    def driver(self, *args, cwd, command_line="", timeout=120):
        """Runs the driver; its facts as a list of (name, fields)."""
        done = subprocess.run(["wine", str(WIN_BIN_DIR / "wine_driver.exe"), *args], cwd=cwd, env=self.env,
                              input=command_line.encode(), capture_output=True, timeout=timeout)
        facts = [(line.split("\t")[0], [unescape(f) for f in line.split("\t")[1:]])
                 for line in done.stdout.decode().splitlines()]
        errors = [fields for name, fields in facts if name == "error"]
        assert done.returncode == 0 and not errors, (errors, done.stderr.decode(errors="replace"))
        return facts

    def set_attribute(self, flag, name, cwd):
        """Makes the file `name` hidden (+h), system (+s) or read-only (+r), as attrib does."""
        facts = dict(self.driver("attrib", flag, name, cwd=cwd))
        bit = {"+r": 0x1, "+h": 0x2, "+s": 0x4}[flag]
        if not int(facts["attributes"][0], 16) & bit:
            # Wine keeps hidden and system in an extended attribute of the Linux file.
            pytest.skip(f"this file system does not keep the attribute {flag} (no user extended attributes)")

    def command_line(self, program_file, arguments):
        line = f'"{self.windows_path(WIN_BIN_DIR / program_file)}"'
        return f"{line} {arguments}" if arguments else line

    def run(self, program_file, arguments, cwd, hold=None):
        """Runs the program as a user would; (exit status, [(box title, box text)])."""
        facts = self.driver("run", *(["--hold", hold] if hold else []), cwd=cwd,
                            command_line=self.command_line(program_file, arguments))
        boxes = [fields for name, fields in facts if name == "box"]
        for title, text, buttons, icon in boxes:
            assert (buttons, icon) == ("OK", "icon"), title  # one OK button, and an icon
        status = [int(fields[0]) for name, fields in facts if name == "exit"]
        return status[0], [(title, text) for title, text, _, _ in boxes]

    def console(self, program_file, *args, cwd, input_bytes=b""):
        """Runs a console program with these arguments, as from a command prompt; its completed process."""
        command = ["wine", str(WIN_BIN_DIR / program_file), *args]
        done = subprocess.run(command, cwd=cwd, env=self.env, input=input_bytes, capture_output=True, timeout=120)
        if done.returncode == 1 and done.stdout == done.stderr == b"":
            # Status 1 with nothing written is Wine failing to start the program (seen a few times
            # on a loaded machine, its messages silenced by WINEDEBUG): every program here says why
            # it ends with 1. Started once more, so that a real fault still fails the test.
            done = subprocess.run(command, cwd=cwd, env=self.env, input=input_bytes, capture_output=True,
                                  timeout=120)
        return done

    def piped(self, program_file, arguments, file, cwd):
        """Runs a console program whose standard input is a Windows pipe that the bytes of `file`
        are written into, as `type FILE | PROGRAM ARGUMENTS` would; its completed process."""
        return subprocess.run(["wine", str(WIN_BIN_DIR / "wine_driver.exe"), "pipe", file], cwd=cwd, env=self.env,
                              input=self.command_line(program_file, arguments).encode(), capture_output=True,
                              timeout=120)


@pytest.fixture(scope="session")
def wine(x_session):
    if os.environ.get("K7KIT_SANITIZED") == "1":
        pytest.skip("the Windows programs are tested in the plain build's run")
    if shutil.which("wine") is None or shutil.which("wineboot") is None:
        unavailable("Wine is not installed (Debian: wine wine64)")
    missing = [name for name in (*PROGRAMS, *CONSOLE_PROGRAMS, "wine_driver.exe")
               if not (WIN_BIN_DIR / name).exists()]
    if missing:
        unavailable(f"{', '.join(missing)} not in {WIN_BIN_DIR}: run bash tools/windows-build.sh")
    session = Wine(x_session)
    try:
        session.start()
        yield session
    finally:
        session.close()


def convert(wine, machine, arguments, cwd, hold=None):
    return wine.run(f"bandrel_{machine}.exe", arguments, cwd, hold)


@pytest.mark.parametrize("program_file, subsystem", [*((name, WINDOWED) for name in PROGRAMS),
                                                     *((name, CONSOLE) for name in CONSOLE_PROGRAMS)])
def test_programs_are_windowed_or_console_and_need_only_the_system(program_file, subsystem):
    path = WIN_BIN_DIR / program_file
    if not path.exists():
        unavailable(f"{path} is not built: run bash tools/windows-build.sh")
    image = path.read_bytes()
    header = struct.unpack_from("<I", image, 0x3C)[0]
    assert image[header:header + 4] == b"PE\0\0"
    # The optional header follows the signature (4 bytes) and the file header (20); Subsystem is at 68.
    assert struct.unpack_from("<H", image, header + 24 + 68)[0] == subsystem, (
        "a windowed program opens no console beside it; a console program writes to the one it runs in")
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if objdump:
        dump = subprocess.run([objdump, "-p", str(path)], capture_output=True, text=True, check=True).stdout
        libraries = {line.split(":")[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
        assert libraries <= SYSTEM_LIBRARIES, "one file to copy: no runtime library beside it"


def test_worked_example_is_written_silently(wine, machine, hello):
    assert convert(wine, machine, "hello.txt", hello) == (0, [])
    assert (hello / f"HELLO_{machine.upper()}.K7").read_bytes() == HELLO_IMAGES[machine]
    assert names(hello) == [f"HELLO_{machine.upper()}.K7", "hello.txt"]


@pytest.mark.parametrize("arguments, layout, attribute", [
    ("", {}, None),
    ("none.txt", {}, None),
    ("folder", {"folder/": None}, None),
    ("empty.txt", {"empty.txt": b""}, None),
    ("MES LISTES.TXT", {"MES.TXT": LISTING}, None),
    ("/?", {}, None),
    ('""', {}, None),
    ("   ", {}, None),
    ("NUL", {}, None),
    # Wine counts every name that starts with a dot as hidden too (.txt gives this box), which
    # Windows does not.
    ("hidden.txt", {"hidden.txt": LISTING}, "+h"),
    ("system.txt", {"system.txt": LISTING}, "+s"),
    # GetLongPathNameA sees the name in the ANSI code page (Windows-1252 here), which cannot spell
    # it. The Linux build converts it.
    ("日本.txt", {"日本.txt": LISTING}, None),
], ids=["no argument", "nothing at the path", "a folder", "0-byte file", "two words naming nothing",
        "an option-like text", "only quotes", "only spaces", "a device", "a hidden file", "a system file",
        "a name outside the ANSI code page"])
def test_usage_box_and_status_1(wine, machine, tmp_path, arguments, layout, attribute):
    for name, content in layout.items():
        if content is None:
            (tmp_path / name).mkdir()
        else:
            (tmp_path / name).write_bytes(content)
            if attribute:
                wine.set_attribute(attribute, name, tmp_path)
    before = names(tmp_path)
    assert convert(wine, machine, arguments, tmp_path) == (1, [usage(machine)])
    assert names(tmp_path) == before


@pytest.mark.parametrize("arguments, folder", [
    ('"MES LISTES\\hello.txt"', "MES LISTES"),
    ("MES LISTES\\hello.txt", "MES LISTES"),
    ('MES"LISTES\\hello.txt', "MESLISTES"),
    ('"{here}\\MES LISTES\\hello.txt"', "MES LISTES"),
    ("MES LISTES/hello.txt", "MES LISTES"),
], ids=["quoted path with spaces", "two words forming a path", "quote inside the path",
        "dropped on the icon: the whole path in quotes", "forward slashes"])
def test_paths_from_the_command_line(wine, machine, tmp_path, arguments, folder):
    (tmp_path / folder).mkdir()
    (tmp_path / folder / "hello.txt").write_bytes(LISTING)
    arguments = arguments.format(here=wine.windows_path(tmp_path))
    assert convert(wine, machine, arguments, tmp_path) == (0, [])
    assert (tmp_path / f"HELLO_{machine.upper()}.K7").read_bytes() == HELLO_IMAGES[machine]


def test_a_short_path_names_the_image_after_the_long_name(wine, machine, tmp_path):
    # The Linux file system keeps no short names: Wine makes them up from a hash of the long name
    # (MES_~UFK\PROG~C2L.BAS), where NTFS keeps those Windows chose when the file was made
    # (MESLIS~1\PROGRA~1.BAS), if the volume makes short names at all. Either way the long form is
    # found again.
    (tmp_path / "MES LISTES").mkdir()
    (tmp_path / "MES LISTES" / "Programme du jeu.bas").write_bytes(LISTING)
    facts = wine.driver("short", "MES LISTES\\Programme du jeu.bas", cwd=tmp_path)
    short = dict(facts)["short"][0]
    assert " " not in short and "~" in short and short.upper().endswith(".BAS")

    assert convert(wine, machine, short, tmp_path) == (0, [])
    image = f"PROGRAMME DU JEU_{machine.upper()}.K7"
    assert names(tmp_path) == sorted(["MES LISTES", image])
    linux = tmp_path / "linux"
    linux.mkdir()
    (linux / "Programme du jeu.bas").write_bytes(LISTING)
    assert run(f"bandrel_{machine}", "Programme du jeu.bas", cwd=linux).returncode == 0
    assert (tmp_path / image).read_bytes() == (linux / image).read_bytes()
    assert b"PROGRAMMBAS" in (tmp_path / image).read_bytes()[:40]


def test_the_long_form_holds_254_characters_at_most(wine, machine, tmp_path):
    # A drive of its own keeps the whole path (drive included) within the system's 260 characters.
    wine.map_drive("K", tmp_path)
    segments = ["d" * 49] * 4
    (tmp_path.joinpath(*segments)).mkdir(parents=True)
    for length, outcome in ((254, (0, [])), (255, (1, [usage(machine)]))):
        name = "h" * (length - len("K:\\") - 4 * 50 - len(".txt")) + ".txt"
        path = "K:\\" + "\\".join(segments + [name])
        assert len(path) == length
        (tmp_path.joinpath(*segments) / name).write_bytes(LISTING)
        work = tmp_path / f"work{length}"
        work.mkdir()
        assert convert(wine, machine, path, work) == outcome, length
        assert names(work) == ([f"{name[:-4].upper()}_{machine.upper()}.K7"] if outcome[0] == 0 else [])


def test_an_older_image_is_replaced_in_the_current_directory(wine, machine, tmp_path):
    (tmp_path / "listes").mkdir()
    (tmp_path / "listes" / "hello.txt").write_bytes(LISTING)
    (tmp_path / "work").mkdir()
    older = tmp_path / "work" / f"HELLO_{machine.upper()}.K7"
    older.write_bytes(b"x" * 10000)
    assert convert(wine, machine, "..\\listes\\hello.txt", tmp_path / "work") == (0, [])
    assert older.read_bytes() == HELLO_IMAGES[machine]
    assert names(tmp_path / "work") == [older.name]
    assert names(tmp_path / "listes") == ["hello.txt"]


@pytest.mark.parametrize("how", ["read-only", "held open without sharing"])
def test_an_older_image_that_cannot_be_replaced_is_kept(wine, machine, hello, how):
    older = hello / f"HELLO_{machine.upper()}.K7"
    older.write_bytes(b"older image")
    if how == "read-only":
        # Wine keeps this attribute as the Unix permissions: the file loses every write bit.
        wine.set_attribute("+r", older.name, hello)
    # The driver holds the file open, sharing nothing, until the converter has ended.
    hold = older.name if how == "held open without sharing" else None
    outcome = convert(wine, machine, "hello.txt", hello, hold)
    # Only the MO5 converter guards the replacement of the older image.
    expected = (2, [locked(older.name)]) if machine == "mo5" else (1, [usage(machine)])
    assert outcome == expected
    assert older.read_bytes() == b"older image"
    assert names(hello) == sorted([older.name, "hello.txt"])


@pytest.mark.parametrize("how", ["full", "read-only"])
def test_a_disk_that_refuses_the_image_gives_the_locked_file_box(wine, machine, tmp_path, small_disk, how):
    disk = small_disk
    (tmp_path / "big.txt").write_bytes(b"10 PRINT \"A LINE OF TEXT\"\r\n" * 20000)
    layout = []
    if how == "full":
        (disk / f"BIG_{machine.upper()}.K7").write_bytes(b"older image")
        layout = [f"BIG_{machine.upper()}.K7"]
    else:
        subprocess.run(["mount", "-o", "remount,ro", str(disk)], check=True)
    outcome = convert(wine, machine, wine.windows_path(tmp_path / "big.txt"), disk)
    assert outcome == (2, [locked(f"BIG_{machine.upper()}.K7")])
    assert names(disk) == layout
    if layout:
        assert (disk / layout[0]).read_bytes() == b"older image"


def listings_to_compare():
    """Listings whose images both builds must write alike: the examples, the block boundaries, every
    line-end pattern, every byte value, and names that test the upper-casing and the cassette name."""
    listings = {path.name: path.read_bytes() for path in EXAMPLES.iterdir() if path.is_file()}
    for size in (1, 253, 254, 255, 256, 508, 510, 2000):
        listings[f"size{size}.bas"] = (b"10 PRINT\r" * size)[: max(size - 2, 0)] + b"\r\n"
    listings["line ends.txt"] = b"\r\n\r\n10 A\n20 B\r\r\r30 C\r\n\r\n40 D"
    listings["bytes.bin"] = bytes(range(256)) * 3
    listings["été.txt"] = LISTING
    listings["Programme.bas"] = LISTING
    listings["a.b.txt"] = LISTING
    return listings


def test_images_match_the_linux_build(wine, machine, tmp_path):
    for name, content in listings_to_compare().items():
        folders = {}
        for build in ("linux", "windows"):
            folder = folders[build] = tmp_path / build / name.replace(".", "_")
            folder.mkdir(parents=True)
            (folder / name).write_bytes(content)
        assert run(f"bandrel_{machine}", name, cwd=folders["linux"]).returncode == 0, name
        assert convert(wine, machine, f'"{name}"', folders["windows"]) == (0, []), name
        images = [n for n in names(folders["linux"]) if n != name]
        assert names(folders["windows"]) == names(folders["linux"]), name
        for image in images:
            assert (folders["windows"] / image).read_bytes() == (folders["linux"] / image).read_bytes(), image


def in_pixels(rect, dpi):
    """A rectangle in twips, in pixels at `dpi` (across, down), rounded as MulDiv rounds."""
    return [(twips * d + 720) // 1440 for twips, d in zip(rect, (*dpi, *dpi))]


def linux_log(folder, name):
    """The log the Linux build writes for the listing `name`, with its CR LF line ends."""
    return run("lumivet", name, cwd=folder).stdout.decode().replace("\n", "\r\n")


def test_lumivet_window_is_found_by_its_caption_read_and_worked(wine, tmp_path):
    (tmp_path / "MES LISTES").mkdir()
    (tmp_path / "MES LISTES" / "prog.bas").write_bytes(FAULTY)
    facts = wine.driver("report", "--keys", "--close", "button", cwd=tmp_path,
                        command_line=wine.command_line("lumivet.exe", '"MES LISTES\\prog.bas"'))
    fact = dict(facts)
    controls = [fields for name, fields in facts if name == "control"]
    dpi = [int(v) for v in fact["dpi"]]

    style, ex_style = (int(v, 16) for v in fact["style"])
    assert style & WS_CAPTION == WS_CAPTION and style & WS_SYSMENU, "title, close box and system menu"
    assert not style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), "fixed: no sizing, no min/max"
    assert ex_style & WS_EX_DLGMODALFRAME and not ex_style & WS_EX_TOOLWINDOW
    # An owned window without WS_EX_APPWINDOW gets no taskbar button; its owner is never shown.
    assert fact["owner"] == ["hidden"] and not ex_style & WS_EX_APPWINDOW
    assert fact["show"] == ["1"]  # SW_SHOWNORMAL
    assert [int(v) for v in fact["client"]] == in_pixels(CLIENT_AREA, dpi)

    (status_class, status_id, *status_place, status_style, _), (button_class, button_id, *button_place,
                                                                 button_style, caption) = controls
    assert (status_class.lower(), button_class.lower(), caption) == ("edit", "button", "E X I T")
    assert [int(v) for v in status_place] == in_pixels(STATUS_RECT, dpi)
    assert [int(v) for v in button_place] == in_pixels(COMMAND1_RECT, dpi)
    status_style, button_style = int(status_style, 16), int(button_style, 16)
    wanted = WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN
    assert status_style & wanted == wanted and not status_style & ES_READONLY
    assert button_style & BS_TYPEMASK == BS_PUSHBUTTON and button_style & WS_TABSTOP
    assert {int(status_id), int(button_id)}.isdisjoint({IDOK, IDCANCEL}), "neither default nor cancel"

    log = linux_log(tmp_path / "MES LISTES", "prog.bas")
    assert log.startswith("Started.\r\nError#1:line 2:")
    assert fact["focus"] == ["0"], "Status has the focus"
    assert fact["status"] == ["0", "0", "0", log], "caret at the start, first line in view, the whole log"
    assert fact["active"] == ["1"]
    assert (fact["focus-after-tab"], fact["focus-after-second-tab"], fact["focus-after-shift-tab"]) == (
        ["1"], ["0"], ["1"])
    assert fact["status-after-enter"] == ["2", "2", "0", "\r\n" + log], "Enter breaks the line"
    assert fact["open-after-escape"] == ["1"], "Escape does nothing"
    assert fact["exit"] == ["1"], "the status of the run: findings"


@pytest.mark.parametrize("how, listing, status", [
    ("button", CLEAN, 0),
    ("close-box", FAULTY, 1),
    ("alt-f4", CLEAN, 0),
    ("window manager", FAULTY, 1),
], ids=["E X I T", "close box or system menu", "Alt+F4", "close box of the X window manager"])
def test_lumivet_ends_with_the_status_of_the_run_however_closed(wine, tmp_path, how, listing, status):
    (tmp_path / "prog.bas").write_bytes(listing)
    command_line = wine.command_line("lumivet.exe", "prog.bas")
    if how != "window manager":
        facts = wine.driver("report", "--close", how, cwd=tmp_path, command_line=command_line)
        assert dict(facts)["exit"] == [str(status)]
        return
    # Under Wine the frame and its close box are the X window manager's: closing there sends
    # WM_DELETE_WINDOW, which Wine turns into the close command. The window's X hints show how Wine
    # carried its settings over.
    driver = subprocess.Popen(["wine", str(WIN_BIN_DIR / "wine_driver.exe"), "report", "--close", "none"],
                              cwd=tmp_path, env=wine.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        driver.stdin.write(command_line.encode())
        driver.stdin.close()
        facts = {}
        for line in iter(driver.stdout.readline, b""):
            name, *fields = line.decode().rstrip("\n").split("\t")
            facts[name] = fields
            if name == "ready":
                break
        window = wine.x_session.wait_for_window("Lumivet")
        hints = wine.x_session.tool("xprop", "-id", window, "_NET_WM_STATE", "WM_NORMAL_HINTS")
        assert "_NET_WM_STATE_SKIP_TASKBAR" in hints
        width, height = in_pixels(CLIENT_AREA, [int(v) for v in facts["dpi"]])[2:]
        assert f"minimum size: {width} by {height}" in hints and f"maximum size: {width} by {height}" in hints
        wine.x_session.tool("wmctrl", "-c", "Lumivet")
        assert driver.stdout.read().decode().split() == ["exit", str(status)]
        assert driver.wait(timeout=60) == 0
    finally:
        driver.kill()
        driver.wait()


@pytest.mark.parametrize("arguments, text", [
    ("", "Could not open the listing: the command line names no file."),
    ("none.bas", 'Could not open the listing "none.bas": No such file or directory.'),
    ("NUL", 'Could not open the listing "NUL": it is not a plain file.'),
], ids=["no argument", "nothing at the path", "a device"])
def test_lumivet_failure_box_and_status_2(wine, tmp_path, arguments, text):
    assert wine.run("lumivet.exe", arguments, tmp_path) == (2, [("Lumivet", text)])


def crlf(linux_text):
    """Text that the Linux build writes, with the line ends the Windows build writes."""
    return linux_text.replace(b"\n", b"\r\n")


def test_k7cat_gives_the_listings_of_the_linux_build_with_cr_lf(wine, machine, tmp_path):
    for name, content in listings_to_compare().items():
        folder = tmp_path / name.replace(".", "_")
        folder.mkdir()
        (folder / name).write_bytes(content)
        assert run(f"bandrel_{machine}", name, cwd=folder).returncode == 0, name
        image = next(n for n in names(folder) if n != name)
        for options in ([], ["--raw"]):
            linux = run("k7cat", *options, image, cwd=folder)
            windows = wine.console("k7cat.exe", *options, image, cwd=folder)
            assert (linux.returncode, linux.stderr) == (windows.returncode, windows.stderr) == (0, b""), image
            # The payload bytes go out as they are: only the text has the system's line ends.
            expected = linux.stdout if options else crlf(linux.stdout)
            assert windows.stdout == expected, (name, options)


def test_k7cat_gives_every_byte_but_cr_as_it_is(wine, machine, tmp_path):
    # A lone LF, a Ctrl-Z and a byte above 0x7F, which a text-mode standard output would change.
    text = b"\r10 A\n20 \x1a\xe9\r30 B\r"
    writer = k7_reference.mo5_image if machine == "mo5" else k7_reference.to7_image
    (tmp_path / "BYTES.K7").write_bytes(writer(b"BYTES   ", text))
    for options, out in (([], b"10 A\n20 \x1a\xe9\r\n30 B\r\n"), (["--raw"], text)):
        done = wine.console("k7cat.exe", *options, "BYTES.K7", cwd=tmp_path)
        assert (done.returncode, done.stdout, done.stderr) == (0, out, b""), options


@pytest.mark.parametrize("arguments, status", [
    (["-l", "HELLO.K7"], 0),
    (["-l", "HELLO.K7", "BAD.K7"], 1),
    (["BAD.K7"], 1),
    (["SHORT.K7"], 1),
    # An MO5 image read as a TO7 one is all faults; a TO7 image has no MO5 sync pattern.
    (["--machine={other}", "HELLO.K7"], {"mo5": 1, "to7": 2}),
    (["-l", "HELLO.K7", "none.K7", "BAD.K7"], 2),
    (["none.K7"], 2),
    (["*.none"], 2),
    (["EMPTY.K7"], 2),
    (["folder"], 2),
    (["hello.txt"], 2),
    (["--lst", "HELLO.K7"], 2),
    ([], 2),
    (["--help"], 0),
    (["--version"], 0),
], ids=["list", "list of a sound and a faulty image", "a bad checksum", "cut short",
        "the other family forced", "the highest status of several", "nothing at the path",
        "a pattern that matches nothing", "empty", "a folder", "a listing, not an image", "a wrong option",
        "no image", "help", "version"])
def test_k7cat_lists_faults_and_statuses_as_the_linux_build(wine, machine, hello, arguments, status):
    assert run(f"bandrel_{machine}", "hello.txt", cwd=hello).returncode == 0
    image = (hello / f"HELLO_{machine.upper()}.K7").rename(hello / "HELLO.K7").read_bytes()
    (hello / "BAD.K7").write_bytes(image.replace(b"PRINT", b"PRINX"))  # the data block's checksum is wrong
    (hello / "SHORT.K7").write_bytes(image[:-10])
    (hello / "EMPTY.K7").write_bytes(b"")
    (hello / "folder").mkdir()
    arguments = [a.format(other="mo5" if machine == "to7" else "to7") for a in arguments]
    # With no image, both read their empty standard input.
    linux = run("k7cat", *arguments, cwd=hello, input_bytes=b"")
    windows = wine.console("k7cat.exe", *arguments, cwd=hello)
    assert linux.returncode == windows.returncode == (status[machine] if isinstance(status, dict) else status)
    assert windows.stdout == crlf(linux.stdout)
    assert windows.stderr == crlf(linux.stderr)


# A tokenized program with what LIST changes: keywords, the hidden colons, GO TO, ?, accented letters.
TOKENIZED_LINES = [
    (10, [tokenized.K("PRINT"), tokenized.T('"'), tokenized.A("é"), tokenized.T('t\x1a"'), tokenized.K("ELSE"),
          tokenized.K("'"), tokenized.T(" d"), tokenized.A("à")]),
    (20, [tokenized.QUESTION(), tokenized.F("CHR$"), tokenized.T("(65):"), tokenized.K("GO"), tokenized.K("TO"),
          tokenized.T("10")]),
]


@pytest.mark.parametrize("protected", [False, True], ids=["plain", "protected"])
def test_k7cat_lists_a_tokenized_program_as_the_linux_build_from_a_file_or_its_standard_input(
        wine, machine, tmp_path, protected):
    payload = tokenized.program(TOKENIZED_LINES, protected)
    image = k7_reference.file_image(machine, b"TOKENS", payload, mode=0x00, block_size=9)
    (tmp_path / "TOKENS.K7").write_bytes(image)
    linux = run("k7cat", "TOKENS.K7", cwd=tmp_path)
    assert (linux.returncode, linux.stderr, linux.stdout) == (0, b"", tokenized.listed(TOKENIZED_LINES))
    for windows in (wine.console("k7cat.exe", "TOKENS.K7", cwd=tmp_path),
                    wine.console("k7cat.exe", "-", cwd=tmp_path, input_bytes=image),
                    wine.piped("k7cat.exe", "", "TOKENS.K7", cwd=tmp_path),
                    wine.piped("k7cat.exe", "-", "TOKENS.K7", cwd=tmp_path)):
        assert (windows.returncode, windows.stderr, windows.stdout) == (0, b"", crlf(linux.stdout))
    listed = wine.piped("k7cat.exe", "-l", "TOKENS.K7", cwd=tmp_path)
    assert listed.stdout == crlf(run("k7cat", "-l", "-", cwd=tmp_path, input_bytes=image).stdout)
    assert (b"protected" if protected else b"tokenized") in listed.stdout


def test_k7cat_reads_a_recording_as_the_linux_build(wine, machine, tmp_path):
    (tmp_path / "tape.txt").write_bytes(LISTING)
    assert run(f"bandrel_{machine}", "tape.txt", cwd=tmp_path).returncode == 0
    syncs = write_wav(tmp_path / "tape.wav", (tmp_path / f"TAPE_{machine.upper()}.K7").read_bytes(), machine)
    silence_over(tmp_path / "tape.wav", syncs[1] + 0.05, 0.02)  # a fault, told at its time
    for options in ([], ["-l"]):
        linux = run("k7cat", *options, "tape.wav", cwd=tmp_path)
        windows = wine.console("k7cat.exe", *options, "tape.wav", cwd=tmp_path)
        assert linux.returncode == windows.returncode == 1
        assert b"at 0:0" in linux.stderr
        assert windows.stdout == crlf(linux.stdout)
        assert windows.stderr == crlf(linux.stderr)


def test_k7cat_reads_disk_images_as_the_linux_build(wine, tmp_path):
    face = disk_reference.Face()
    face.put(0, b"HELLO", b"BAS", 0, 0xFF, b"\r\n10 PRINT \"HI\"\r\n20 END\r\n", [38])
    face.put(1, b"CODE", b"BIN", 2, 0x00, b"\x00\x00\x01\x30\x00\x39\xff\x00\x00\x30\x00", [39])
    face.code(70, 0xC1)  # a block no chain reaches: a fault
    (tmp_path / "game.fd").write_bytes(disk_reference.fd(face))
    (tmp_path / "game.sap").write_bytes(disk_reference.sap(face))
    for image in ("game.fd", "game.sap"):
        for options in ([], ["-l"], ["--raw"]):
            linux = run("k7cat", *options, image, cwd=tmp_path)
            windows = wine.console("k7cat.exe", *options, image, cwd=tmp_path)
            assert linux.returncode == windows.returncode == 1
            assert windows.stdout == (linux.stdout if options == ["--raw"] else crlf(linux.stdout))
            assert windows.stderr == crlf(linux.stderr)
    (tmp_path / "out").mkdir()
    extracted = wine.console("k7cat.exe", "-x", "-C", "out", "game.sap", cwd=tmp_path)
    assert extracted.returncode == 1
    assert (tmp_path / "out" / "HELLO.BAS").read_bytes() == b'10 PRINT "HI"\n20 END\n'
    assert (tmp_path / "out" / "CODE.BIN").read_bytes() == b"\x00\x00\x01\x30\x00\x39\xff\x00\x00\x30\x00"


def test_k7cat_extracts_the_files_of_the_linux_build_under_the_same_names(wine, machine, tmp_path):
    names = b"".join(extract.file_of(machine, name, extension, b"%d" % n, extract.DATA, extract.BINARY)
                     for n, (name, extension, _) in enumerate(extract.NAMES))
    repeats = b"".join(extract.file_of(machine, name, b"BIN", extract.SAVEM, extract.CODE, extract.BINARY)
                       for name in (b"GAME", b"game", b"Game"))
    (tmp_path / "game.k7").write_bytes(extract.game(machine))
    (tmp_path / "names.k7").write_bytes(names + repeats)
    for folder in ("linux", "windows"):
        (tmp_path / folder).mkdir()
    linux = run("k7cat", "-x", "-C", "linux", "game.k7", "names.k7", cwd=tmp_path)
    windows = wine.console("k7cat.exe", "-x", "-C", "windows", "game.k7", "names.k7", cwd=tmp_path)
    assert (linux.returncode, linux.stdout, linux.stderr) == (0, b"", b"")
    assert (windows.returncode, windows.stdout, windows.stderr) == (0, b"", b"")
    extracted = extract.files_in(tmp_path / "linux")
    assert extract.files_in(tmp_path / "windows") == extracted
    # GAME.BIN of game.k7 comes first in the run.
    assert {"CON_.BAS", "nul_", "ÉTÉ.BAS", "GAME.BIN", "GAME-2.BIN", "game-3.BIN", "Game-4.BIN"} <= set(extracted)
    assert extracted["LOADER.BAS"].count(b"\n") == 2 and b"\r" not in extracted["LOADER.BAS"], "LF on every system"

    # An existing file is kept unless -f is given.
    (tmp_path / "windows" / "GAME.BIN").write_bytes(b"mine")
    kept = wine.console("k7cat.exe", "-x", "-C", "windows", "game.k7", cwd=tmp_path)
    assert kept.returncode == 2
    assert kept.stderr.decode() == "".join(
        f"k7cat: game.k7: windows/{name} exists: it is kept (-f replaces it)\r\n"
        for name in ("LOADER.BAS", "GAME.BIN", "SCREEN.BIN", "HI.BAS", "SCORES.DAT"))
    assert (tmp_path / "windows" / "GAME.BIN").read_bytes() == b"mine"
    # On Windows a backslash ends the folder's name as '/' does.
    backslash = wine.console("k7cat.exe", "-x", "-C", "windows\\", "game.k7", cwd=tmp_path)
    assert backslash.stderr.decode().startswith("k7cat: game.k7: windows\\LOADER.BAS exists: it is kept")
    forced = wine.console("k7cat.exe", "-x", "-f", "-C", "windows", "game.k7", cwd=tmp_path)
    assert (forced.returncode, forced.stderr) == (0, b"")
    assert (tmp_path / "windows" / "GAME.BIN").read_bytes() == extracted["GAME.BIN"]
    assert not [p for p in (tmp_path / "windows").iterdir() if p.name.endswith(".tmp")]


@pytest.mark.parametrize("argument, images", [
    ("MES IMAGES\\été.K7", ["MES IMAGES\\été.K7"]),
    ("MES IMAGES/été.K7", ["MES IMAGES/été.K7"]),
    ("{here}\\MES IMAGES\\été.K7", ["{here}\\MES IMAGES\\été.K7"]),
    ("MES IMAGES\\*.K7", ["MES IMAGES\\été.K7", "MES IMAGES\\日本.K7"]),
    ("MES IMAGES/??.K7", ["MES IMAGES/日本.K7"]),
], ids=["spaces and accents", "forward slash", "the whole path", "a wildcard",
        "a wildcard outside the ANSI code page"])
def test_k7cat_reads_paths_given_in_any_characters(wine, tmp_path, argument, images):
    # The arguments come from the wide command line in UTF-8; the C runtime would give them in the
    # ANSI code page, which cannot spell 日本. Windows shells leave wildcards to the program.
    (tmp_path / "hello.txt").write_bytes(LISTING)
    assert run("bandrel_mo5", "hello.txt", cwd=tmp_path).returncode == 0
    image = (tmp_path / "HELLO_MO5.K7").read_bytes()
    (tmp_path / "MES IMAGES").mkdir()
    (tmp_path / "MES IMAGES" / "été.K7").write_bytes(image.replace(b"PRINT", b"PRINX"))  # one fault
    (tmp_path / "MES IMAGES" / "日本.K7").write_bytes(image)
    (tmp_path / "MES IMAGES" / "notes.txt").write_bytes(LISTING)
    here = wine.windows_path(tmp_path)
    images = [name.format(here=here) for name in images]

    listed = wine.console("k7cat.exe", "-l", argument.format(here=here), cwd=tmp_path)
    lines = listed.stdout.decode().split("\r\n")
    assert [line[:-1] for line in lines if line.endswith(".K7:")] == (images if len(images) > 1 else [])
    assert sum(line.startswith("HELLO.BAS ") for line in lines) == len(images)
    faulty = [name for name in images if "été" in name]
    assert [line.split(": byte ")[0] for line in listed.stderr.decode().splitlines()] == [
        f"k7cat: {name}" for name in faulty]
    assert listed.returncode == (1 if faulty else 0)

    text = wine.console("k7cat.exe", argument.format(here=here), cwd=tmp_path)
    sound = len(images) - len(faulty)
    assert text.stdout == b"10 PRINX\r\n20 END\r\n" * len(faulty) + b"10 PRINT\r\n20 END\r\n" * sound


# Listings for k7tok: line ends of every kind, accented letters in UTF-8 and in Windows-1252, a
# character the machine lacks (status 1), and faults (status 2).
K7TOK_LISTINGS = {
    "hello.bas": b'10 PRINT "HELLO"\r\n20 GOTO 10\r\n',
    "lf.bas": b"20 END\n10 ?a:REM x\n",
    "accents.bas": '10 PRINT "été"\r\n20 REM ça\r\n'.encode(),
    "cp1252.bas": b'10 PRINT "\xe9t\xe9"\r\n',
    "euro.bas": '10 PRINT "5 €"\r\n'.encode(),
    "faults.bas": b"PRINT\r\n70000 END\r\n",
}


def test_k7tok_writes_the_images_and_messages_of_the_linux_build(wine, machine, tmp_path):
    for name, content in K7TOK_LISTINGS.items():
        folders = {}
        for build in ("linux", "windows"):
            folder = folders[build] = tmp_path / build / name.replace(".", "_")
            folder.mkdir(parents=True)
            (folder / name).write_bytes(content)
        linux = run("k7tok", "-m", machine, name, cwd=folders["linux"])
        windows = wine.console("k7tok.exe", "-m", machine, name, cwd=folders["windows"])
        assert windows.returncode == linux.returncode, name
        assert windows.stderr == crlf(linux.stderr), name
        assert names(folders["windows"]) == names(folders["linux"]), name
        for image in names(folders["linux"]):
            assert (folders["windows"] / image).read_bytes() == (folders["linux"] / image).read_bytes(), image


def test_k7tok_reads_standard_input_and_writes_standard_output_in_binary(wine, machine, tmp_path):
    # A Ctrl-Z would end a text-mode standard input before line 20 (the machine drops it), and the
    # image holds LF bytes (line 10 is 00 0A) that a text-mode standard output would turn into CR LF.
    listing = b"10 REM \x1a\r\n20 END\r\n"
    linux = run("k7tok", "-m", machine, "-o", "-", "-", cwd=tmp_path, input_bytes=listing)
    assert linux.returncode == 0 and b"\x00\x0a\x8c" in linux.stdout and b"\x00\x14\x80" in linux.stdout
    windows = wine.console("k7tok.exe", "-m", machine, "-o", "-", "-", cwd=tmp_path, input_bytes=listing)
    assert (windows.returncode, windows.stdout, windows.stderr) == (0, linux.stdout, b"")


# Code for k7bin: S-records with CR LF and lower-case hex, Intel HEX, the machines' form, raw bytes
# (holding CR LF and Ctrl-Z, which a text-mode read would change), a warning and a refusal.
K7BIN_FILES = {
    "code.s19": b"S0030000fc\r\nS1066000863d399d\r\nS1046003AAEE\r\nS90360009C\r\n",
    "code.hex": b":036000008641399D\n:046010000102030482\n:040000050000600097\n:00000001FF\n",
    "form.bin": bytes.fromhex("000003610086413900000162000DFF00006100"),
    "raw.bin": b"\x86\x0d\x0a\x1a\x39",
    "warn.s19": b"S1066000863D399D\r\nS9034000BC\r\n",
    "bad.hex": b":0360000086413922\n",
}


def test_k7bin_writes_the_images_and_messages_of_the_linux_build(wine, tmp_path):
    for name, content in K7BIN_FILES.items():
        folders = {}
        for build in ("linux", "windows"):
            folder = folders[build] = tmp_path / build / name.replace(".", "_")
            folder.mkdir(parents=True)
            (folder / name).write_bytes(content)
        options = ["--load=0x6000"] if name == "raw.bin" else []
        linux = run("k7bin", *options, name, cwd=folders["linux"])
        windows = wine.console("k7bin.exe", *options, name, cwd=folders["windows"])
        assert linux.returncode == {"warn.s19": 1, "bad.hex": 2}.get(name, 0), (name, linux.stderr)
        assert windows.returncode == linux.returncode, name
        assert windows.stderr == crlf(linux.stderr), name
        assert names(folders["windows"]) == names(folders["linux"]), name
        for image in names(folders["linux"]):
            assert (folders["windows"] / image).read_bytes() == (folders["linux"] / image).read_bytes(), image


def test_k7bin_reads_standard_input_and_writes_standard_output_in_binary(wine, machine, tmp_path):
    # Raw bytes with a Ctrl-Z and CR LF in them, and an image whose bytes hold LF (a length of 10).
    code = b"\x0d\x0a\x1a\x39\x0a\x0a\x0a\x0a\x0a\x0a"
    linux = run("k7bin", "-m", machine, "--load=0x600A", "-o", "-", "-", cwd=tmp_path, input_bytes=code)
    assert linux.returncode == 0 and code in linux.stdout
    windows = wine.console("k7bin.exe", "-m", machine, "--load=0x600A", "-o", "-", "-", cwd=tmp_path,
                           input_bytes=code)
    assert (windows.returncode, windows.stdout, windows.stderr) == (0, linux.stdout, b"")


# Files for k7disk: a listing with CR LF and an accent, machine code whose bytes hold CR LF and
# Ctrl-Z (which a text-mode read would change), data, and a refused file.
K7DISK_FILES = {
    "hello.bas": '10 PRINT "été"\r\n20 GOTO 10\r\n'.encode(),
    "code.bin": bytes.fromhex("000006600086410D0A1A39FF00006000"),
    "scores.dat": b"1,2\n3,4\n",
    "code.s19": b"S1066000863d399d\r\n",
}


@pytest.mark.parametrize("disk, arguments, status", [
    ("game.fd", ["game.fd", "hello.bas", "code.bin", "scores.dat"], 0),
    ("game.sap", ["-n", "--tracks=80", "game.sap", "code.bin"], 0),
    ("game.fd", ["game.fd", "code.s19"], 2),
    ("game.fd", ["--autorun=CODE", "game.fd", "code.bin"], 1)],
    ids=["a new .fd", "a new 80-track SAP", "a refused file", "AUTO.BAT that no DOS boots"])
def test_k7disk_writes_the_disks_and_messages_of_the_linux_build(wine, tmp_path, disk, arguments, status):
    folders = {}
    for build in ("linux", "windows"):
        folder = folders[build] = tmp_path / build
        folder.mkdir()
        for name, content in K7DISK_FILES.items():
            (folder / name).write_bytes(content)
    linux = run("k7disk", *arguments, cwd=folders["linux"])
    assert linux.returncode == status, linux.stderr
    windows = wine.console("k7disk.exe", *arguments, cwd=folders["windows"])
    assert windows.returncode == linux.returncode, windows.stderr
    assert windows.stderr == crlf(linux.stderr)
    assert names(folders["windows"]) == names(folders["linux"])
    for name in names(folders["linux"]):
        assert (folders["windows"] / name).read_bytes() == (folders["linux"] / name).read_bytes(), name
    # What it wrote, the Windows build of k7cat reads back as the Linux one does.
    if linux.returncode != 2:
        listed = wine.console("k7cat.exe", "-l", disk, cwd=folders["windows"])
        assert listed.stdout == crlf(run("k7cat", "-l", disk, cwd=folders["linux"]).stdout)


def test_k7disk_expands_wildcards_in_files_only_and_reads_standard_input_in_binary(wine, tmp_path):
    for name in ("x1.bas", "x2.bas"):
        (tmp_path / name).write_bytes(b"10 END\r\n")
    done = wine.console("k7disk.exe", "d.fd", "x*.bas", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    (tmp_path / "x2.bas").unlink()
    # The names of -d are matched against the disk as typed, not against the folder's files.
    done = wine.console("k7disk.exe", "-d", "d.fd", "X*.BAS", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    code = bytes.fromhex("000006600086410D0A1A39FF00006000")
    done = wine.console("k7disk.exe", "--name=CODE.BIN", "d.fd", "-", cwd=tmp_path, input_bytes=code)
    assert (done.returncode, done.stderr) == (0, b"")
    listed = run("k7cat", "-l", "d.fd", cwd=tmp_path).stdout.decode().splitlines()
    assert [row.split()[0] for row in listed[2:]] == ["CODE.BIN"]
    raw = run("k7cat", "--raw", "d.fd", cwd=tmp_path)
    assert raw.stdout == code


@pytest.mark.parametrize("options", [[], ["--rate=22050", "--bits=8"], ["--rate=96000", "--gap=250"]],
                         ids=["default", "22050 Hz 8 bits", "96000 Hz with a short gap"])
def test_k7wav_writes_the_sound_of_the_linux_build_and_reads_it_back(wine, machine, tmp_path, options):
    (tmp_path / "jeu.bas").write_bytes((EXAMPLES / "jeu.bas").read_bytes())
    assert run(f"bandrel_{machine}", "jeu.bas", cwd=tmp_path).returncode == 0
    image = f"JEU_{machine.upper()}.K7"
    linux = run("k7wav", *options, "-o", "linux.wav", image, cwd=tmp_path)
    windows = wine.console("k7wav.exe", *options, image, cwd=tmp_path)
    assert (linux.returncode, windows.returncode, windows.stderr) == (0, 0, b"")
    sound = (tmp_path / f"JEU_{machine.upper()}.wav").read_bytes()
    assert sound == (tmp_path / "linux.wav").read_bytes()

    back = wine.console("k7wav.exe", "-o", "BACK.K7", f"JEU_{machine.upper()}.wav", cwd=tmp_path)
    assert (back.returncode, back.stderr) == (0, b"")
    assert (tmp_path / "BACK.K7").read_bytes() == (tmp_path / image).read_bytes()
    # Standard output takes the bytes as they are, and standard input gives them so.
    piped = wine.console("k7wav.exe", *options, "-o", "-", image, cwd=tmp_path)
    assert (piped.returncode, piped.stdout) == (0, sound)
    with open(tmp_path / "linux.wav", "rb") as stdin:
        read = subprocess.run(["wine", str(WIN_BIN_DIR / "k7wav.exe"), "-o", "-", "-"], stdin=stdin, cwd=tmp_path,
                              env=wine.env, capture_output=True, timeout=120)
    assert (read.returncode, read.stdout) == (0, (tmp_path / image).read_bytes())


@pytest.mark.parametrize("arguments", [
    ["JEU.K7", "-o", "jeu.k7"], ["JEU.wav"], ["-f", "JEU.wav"], ["--rate=11025", "-m", "to7", "JEU.K7"],
    ["notes.txt"], ["none.K7"], ["folder"], ["-"], [],
], ids=["over its own input, in another case", "a recording does not replace an image", "unless forced",
        "a refused rate", "neither an image nor a recording", "nothing at the path", "a folder", "standard input without -o",
        "no file"])
def test_k7wav_refuses_as_the_linux_build(wine, tmp_path, arguments):
    results = []
    for folder, command in ((tmp_path / "linux", lambda *a: run("k7wav", *a, cwd=tmp_path / "linux")),
                            (tmp_path / "windows", lambda *a: wine.console("k7wav.exe", *a, cwd=tmp_path / "windows"))):
        folder.mkdir()
        (folder / "jeu.bas").write_bytes((EXAMPLES / "jeu.bas").read_bytes())
        assert run("bandrel_mo5", "jeu.bas", cwd=folder).returncode == 0
        (folder / "JEU_MO5.K7").rename(folder / "JEU.K7")
        assert run("k7wav", "JEU.K7", cwd=folder).returncode == 0
        (folder / "notes.txt").write_bytes(b"no tape here\n")
        (folder / "folder").mkdir()
        before = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}
        done = command(*arguments)
        after = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}
        results.append((done.returncode, done.stderr.replace(b"\r\n", b"\n"), after == before))
    linux, windows = results
    if arguments == ["JEU.K7", "-o", "jeu.k7"]:
        # Windows names are without case: jeu.k7 is the input itself there, another file on Linux.
        assert windows == (2, b"k7wav: JEU.K7: jeu.k7 is the input itself: it is not written over\n", True)
        return
    if arguments == ["none.K7"]:
        assert windows[0] == linux[0] == 2 and windows[1].startswith(b"k7wav: none.K7: ")  # the system's words
        return
    assert windows == linux
