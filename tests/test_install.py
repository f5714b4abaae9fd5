"""The kit installed as a user installs it: `cmake --install` into a home folder's ~/.local, then the
installed programs, their man pages and their "Open with" entries."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import BIN_DIR, console_env

BUILD_DIR = BIN_DIR.parent
EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
ENTRIES = {
    "bandrel_mo5.desktop": "Convert to an MO5 cassette image",
    "bandrel_to7.desktop": "Convert to a TO7-70 cassette image",
    "lumivet.desktop": "Check a BASIC listing",
}
# A folder name that a shell would run as code, were the path ever handed to one unquoted.
AWKWARD_FOLDER = "MES LISTES $(touch INJECTED) `touch INJECTED`; touch INJECTED 'x'"


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")


@pytest.fixture(scope="module")
def home(tmp_path_factory):
    """A home folder with the kit installed in its ~/.local."""
    home = tmp_path_factory.mktemp("home")
    done = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(home / ".local")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return home


def desktop_env(home):
    """A session of the user who owns `home`, with ~/.local/bin on the path as Debian's profile puts it."""
    env = console_env(HOME=str(home), PATH=f"{home}/.local/bin:{os.environ['PATH']}")
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"):
        env.pop(name, None)
    return env


def entry(home, name):
    """The keys of one installed desktop entry."""
    lines = (home / ".local/share/applications" / name).read_text(encoding="utf-8").splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line and not line.startswith("#"))


def test_layout_under_the_prefix(home):
    local = home / ".local"
    for name in ("bandrel_mo5", "bandrel_to7", "lumivet", "k7cat", "k7tok", "k7wav", "k7bin", "k7disk"):
        assert os.access(local / "bin" / name, os.X_OK), name
    assert (local / "lib/k7kit/libk7kit_gui.so").is_file()
    for name in ENTRIES:
        assert (local / "share/icons/hicolor/scalable/apps" / f"{entry(home, name)['Icon']}.svg").is_file()


def test_entries_are_valid_and_take_one_file(home):
    need("desktop-file-validate")
    for name, title in ENTRIES.items():
        path = home / ".local/share/applications" / name
        done = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
        assert done.returncode == 0 and done.stdout + done.stderr == "", done.stdout + done.stderr
        keys = entry(home, name)
        assert keys["Name"] == title
        assert keys["MimeType"] == "text/plain;text/x-basic;"
        assert keys["Exec"].split().count("%f") == 1
        assert keys["Terminal"] == "false"


def test_open_with_offers_the_entries_for_listings(home, tmp_path):
    need("gio")
    env = desktop_env(home)
    listing = tmp_path / "jeu.bas"
    shutil.copy(EXAMPLES / "jeu.bas", listing)
    info = subprocess.run(["gio", "info", "-a", "standard::content-type", str(listing)], env=env,
                          capture_output=True, text=True, check=True).stdout
    assert "standard::content-type: text/x-basic" in info
    for mime_type in ("text/plain", "text/x-basic"):
        offered = subprocess.run(["gio", "mime", mime_type], env=env,
                                 capture_output=True, text=True, check=True).stdout
        for name in ENTRIES:
            assert f"\t{name}\n" in offered, (mime_type, offered)


def launch(home, name, listing, cwd):
    """Opens `listing` with the installed entry `name` as a file manager does. The launched program
    inherits the pipes, so this returns once it has ended, with what it wrote."""
    return subprocess.run(["gio", "launch", str(home / ".local/share/applications" / name), str(listing)],
                          cwd=cwd, env=desktop_env(home), capture_output=True, timeout=60)


@pytest.mark.parametrize("machine", ["mo5", "to7"])
def test_converter_entry_writes_the_image_beside_the_listing(home, tmp_path, machine):
    need("gio")
    folder = tmp_path / AWKWARD_FOLDER
    folder.mkdir()
    shutil.copy(EXAMPLES / "hello.txt", folder / "hello.txt")
    elsewhere = tmp_path / "file manager"
    elsewhere.mkdir()
    done = launch(home, f"bandrel_{machine}.desktop", folder / "hello.txt", elsewhere)
    assert done.stdout + done.stderr == b""
    reference = tmp_path / "reference"
    reference.mkdir()
    subprocess.run([str(BIN_DIR / f"bandrel_{machine}"), str(EXAMPLES / "hello.txt")], cwd=reference,
                   env=console_env(), check=True)
    image = f"HELLO_{machine.upper()}.K7"
    assert (folder / image).read_bytes() == (reference / image).read_bytes()
    assert list(elsewhere.iterdir()) == []
    assert not any(p.name == "INJECTED" for p in tmp_path.rglob("*"))


def test_checker_entry_reports_on_the_listing(home, tmp_path):
    need("gio")
    folder = tmp_path / AWKWARD_FOLDER
    folder.mkdir()
    shutil.copy(EXAMPLES / "fautes.bas", folder / "fautes.bas")
    done = launch(home, "lumivet.desktop", folder / "fautes.bas", tmp_path)
    expected = subprocess.run([str(BIN_DIR / "lumivet"), str(EXAMPLES / "fautes.bas")], env=console_env(),
                              capture_output=True)
    assert expected.returncode == 1
    assert done.stdout == expected.stdout and done.stdout.startswith(b"Started.\n")
    assert not any(p.name == "INJECTED" for p in tmp_path.rglob("*"))


@pytest.mark.parametrize("page, program, sections", [
    ("bandrel_mo5", "bandrel_mo5", ["CONSOLE MODE"]), ("bandrel_to7", "bandrel_to7", ["CONSOLE MODE"]),
    ("lumivet", "lumivet", ["CONSOLE MODE"]),
    ("k7cat", "k7cat", ["OPTIONS", "MACHINE CODE", "EXTRACTION", "FAULTS", "SEE ALSO"]),
    ("k7tok", "k7tok", ["HOW A LISTING IS READ", "OPTIONS", "LIMITS", "SEE ALSO"]),
    ("k7wav", "k7wav", ["OPTIONS", "THE SOUND", "FAULTS", "SEE ALSO"]),
    ("k7bin", "k7bin", ["WHAT A FILE HOLDS", "OPTIONS", "REFUSALS", "WARNINGS", "SEE ALSO"]),
    ("k7disk", "k7disk", ["WHAT A FILE HOLDS", "OPTIONS", "WHERE THE FILES GO", "REFUSALS", "SEE ALSO"])])
def test_man_page_renders_without_warnings(home, page, program, sections):
    need("man")
    path = home / ".local/share/man/man1" / f"{page}.1.gz"
    done = subprocess.run(["man", "--warnings", "-l", str(path)], capture_output=True, text=True,
                          env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
    assert done.returncode == 0 and done.stderr == "", done.stderr
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", *sections):
        assert f"\n{heading}\n" in done.stdout, heading
    assert program in done.stdout.split("SYNOPSIS")[1].split("DESCRIPTION")[0]


def test_installed_k7cat_reads_back_what_the_installed_converters_wrote(home, tmp_path):
    local_bin = home / ".local/bin"
    for machine in ("mo5", "to7"):
        subprocess.run([str(local_bin / f"bandrel_{machine}"), str(EXAMPLES / "jeu.bas")], cwd=tmp_path,
                       env=console_env(), check=True)
    done = subprocess.run([str(local_bin / "k7cat"), "JEU_MO5.K7", "JEU_TO7.K7"], cwd=tmp_path,
                          env=desktop_env(home), capture_output=True)
    listing = (EXAMPLES / "jeu.bas").read_bytes().replace(b"\r\n", b"\n")  # it has no empty line
    assert (done.returncode, done.stdout, done.stderr) == (0, listing * 2, b"")


def test_installed_k7tok_writes_what_the_installed_k7cat_lists(home, tmp_path):
    local_bin = home / ".local/bin"
    subprocess.run([str(local_bin / "k7tok"), str(EXAMPLES / "jeu.bas")], cwd=tmp_path, env=desktop_env(home),
                   check=True)
    done = subprocess.run([str(local_bin / "k7cat"), "JEU_MO5.K7", "JEU_TO7.K7"], cwd=tmp_path,
                          env=desktop_env(home), capture_output=True)
    expected = subprocess.run([str(BIN_DIR / "k7cat"), "JEU_MO5.K7", "JEU_TO7.K7"], cwd=tmp_path,
                              env=console_env(), capture_output=True)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == expected.stdout and done.stdout.startswith(b"10 ")


def test_installed_k7wav_makes_the_sound_and_reads_it_back(home, tmp_path):
    local_bin = home / ".local/bin"
    subprocess.run([str(local_bin / "bandrel_to7"), str(EXAMPLES / "jeu.bas")], cwd=tmp_path, env=console_env(),
                   check=True)
    for args in (["JEU_TO7.K7"], ["-o", "BACK.K7", "JEU_TO7.wav"]):
        done = subprocess.run([str(local_bin / "k7wav"), *args], cwd=tmp_path, env=desktop_env(home),
                              capture_output=True)
        assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "BACK.K7").read_bytes() == (tmp_path / "JEU_TO7.K7").read_bytes()


def test_installed_converter_finds_its_message_box(home, tmp_path, x_session):
    # Without its module in lib/k7kit/ the program writes the box to standard error and ends at once.
    process = subprocess.Popen([str(home / ".local/bin/bandrel_mo5")], cwd=tmp_path, env=x_session.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        x_session.wait_for_window("Aide :")
    finally:
        process.kill()
        process.wait()
