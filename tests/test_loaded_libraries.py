"""What the programs load as a user runs them: without a display, and in every successful conversion,
the C and C++ runtimes only. Qt and the X libraries belong to the GUI module, which a program loads
only to show a window or a box; libxcb only while lumivet asks the display."""
import fcntl
import os
import re
import shutil
import subprocess
from collections import Counter
from pathlib import Path

import pytest

from conftest import console_env, program

# Libraries by their names without ".so" and version: a map names the files, the linker the sonames.
RUNTIMES = {"ld-linux-x86-64", "libc", "libm", "libstdc++", "libgcc_s", "libdl", "libpthread", "librt"}
if os.environ.get("K7KIT_SANITIZED"):
    RUNTIMES |= {"libasan", "libubsan"}
X_LIBRARIES = {"libxcb", "libXau", "libXdmcp", "libbsd", "libmd"}  # libxcb and what it needs

FINDINGS = b"10 A\r\n20 B\r\n15 C\r\n20 D\r\n"
NO_FINDING = b"10 CLS\r\n20 END\r\n"
NO_SERVER = ":4711"  # a display that no X server serves


def library(path):
    return Path(path).name.split(".so")[0]


def run_traced(tmp_path, name, *args, env):
    """Runs the program with the dynamic linker's account of each library it loads and unloads.
    Returns its exit status, the libraries loaded at any time, and those still loaded at the end."""
    trace = tmp_path / "trace"
    done = subprocess.run([program(name), *args], cwd=tmp_path, capture_output=True, timeout=60,
                          env={**env, "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": str(trace)})
    [log] = [path for path in tmp_path.iterdir() if path.name.startswith("trace.")]
    text = log.read_text()
    log.unlink()
    loaded = [library(n) for n in re.findall(r"file=(\S+) \[\d+\];  generating link map", text)]
    unloaded = [library(n) for n in re.findall(r"file=(\S+) \[\d+\];  destroying link map", text)]
    remaining = Counter(loaded)
    remaining.subtract(unloaded)
    return done.returncode, set(loaded), {name for name, count in remaining.items() if count > 0}


CONSOLE_RUNS = [
    ("lumivet", ["prog.bas"], FINDINGS, 1),
    ("lumivet", ["prog.bas"], NO_FINDING, 0),
    ("lumivet", ["none.bas"], None, 2),
    ("bandrel_mo5", ["prog.bas"], NO_FINDING, 0),
    ("bandrel_to7", ["prog.bas"], NO_FINDING, 0),
    ("bandrel_mo5", [], None, 1),
    ("k7tok", ["prog.bas"], NO_FINDING, 0),
    ("k7tok", ["prog.bas"], b"PRINT\r\n", 2),
    ("k7bin", ["--load=0x6000", "prog.bas"], NO_FINDING, 0),
    ("k7disk", ["prog.fd", "prog.bas"], NO_FINDING, 0),
]
CONSOLE_IDS = ["lumivet findings", "lumivet no finding", "lumivet no listing", "bandrel_mo5", "bandrel_to7",
               "bandrel_mo5 usage", "k7tok", "k7tok refusal", "k7bin", "k7disk"]


@pytest.mark.parametrize("name, args, listing, status", CONSOLE_RUNS, ids=CONSOLE_IDS)
def test_without_display_only_the_runtimes_are_loaded(tmp_path, name, args, listing, status):
    if listing is not None:
        (tmp_path / "prog.bas").write_bytes(listing)
    returncode, loaded, _ = run_traced(tmp_path, name, *args, env=console_env())
    assert returncode == status
    assert loaded <= RUNTIMES, loaded - RUNTIMES


@pytest.mark.parametrize("name, args, listing, status", CONSOLE_RUNS[:3], ids=CONSOLE_IDS[:3])
def test_lumivet_unloads_the_x_library_once_no_server_answers(tmp_path, name, args, listing, status):
    if listing is not None:
        (tmp_path / "prog.bas").write_bytes(listing)
    returncode, loaded, remaining = run_traced(tmp_path, name, *args, env=console_env(DISPLAY=NO_SERVER))
    assert returncode == status
    assert loaded <= RUNTIMES | X_LIBRARIES, loaded - RUNTIMES - X_LIBRARIES  # libxcb asked, no Qt
    assert remaining <= RUNTIMES, remaining - RUNTIMES


def test_a_console_lumivet_maps_only_the_runtimes_when_it_writes_its_report(tmp_path):
    # The report, over 4 KB, goes to a pipe of 4 KB: once its first byte is read, lumivet has asked
    # the display and rung the bell, and it waits to write the rest. Its memory map is read then.
    (tmp_path / "prog.bas").write_bytes(b"".join(b"%d REM IT'S\r\n" % (i * 10) for i in range(1, 400)))
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
    process = subprocess.Popen([program("lumivet"), "prog.bas"], cwd=tmp_path, stdout=write_end,
                               stderr=subprocess.DEVNULL, env=console_env(DISPLAY=NO_SERVER))
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        first = pipe.read(1)
        maps = Path(f"/proc/{process.pid}/maps").read_text()
        report = first + pipe.read()
    assert (process.wait(timeout=60), report.splitlines()[0]) == (1, b"Started.")
    libraries = {library(line.split()[-1]) for line in maps.splitlines()
                 if re.search(r"/[^/ ]+\.so(\.[\d.]+)?$", line)}
    assert libraries <= RUNTIMES, libraries - RUNTIMES


def test_lumivet_without_its_gui_module_writes_the_report_to_standard_output(tmp_path):
    # A display at hand (Qt's offscreen one), but no module beside the program nor in ../lib/k7kit/.
    alone = tmp_path / "bin"
    alone.mkdir()
    shutil.copy(program("lumivet"), alone / "lumivet")
    (tmp_path / "prog.bas").write_bytes(FINDINGS)
    done = subprocess.run([str(alone / "lumivet"), "prog.bas"], cwd=tmp_path, capture_output=True, timeout=60,
                          env=console_env(QT_QPA_PLATFORM="offscreen"))
    expected = subprocess.run([program("lumivet"), "prog.bas"], cwd=tmp_path, capture_output=True, timeout=60,
                              env=console_env())
    assert (done.returncode, done.stdout, done.stderr) == (1, expected.stdout, b"")
    assert expected.stdout.startswith(b"Started.\n")


@pytest.mark.parametrize("machine", ["mo5", "to7"])
@pytest.mark.parametrize("display", ["xvfb", "offscreen"])
def test_a_successful_conversion_never_asks_the_display(tmp_path, request, machine, display):
    # Even with a display at hand, a conversion that succeeds shows nothing, so it neither asks the
    # display nor loads anything of the GUI module.
    env = (request.getfixturevalue("x_session").env if display == "xvfb"
           else console_env(QT_QPA_PLATFORM="offscreen"))
    (tmp_path / "prog.bas").write_bytes(NO_FINDING)
    returncode, loaded, _ = run_traced(tmp_path, f"bandrel_{machine}", "prog.bas", env=env)
    assert returncode == 0 and (tmp_path / f"PROG_{machine.upper()}.K7").is_file()
    assert loaded <= RUNTIMES, loaded - RUNTIMES


@pytest.mark.parametrize("display", ["none", "xvfb"])
def test_k7wav_loads_only_the_runtimes_both_ways(tmp_path, request, display):
    env = request.getfixturevalue("x_session").env if display == "xvfb" else console_env()
    (tmp_path / "prog.bas").write_bytes(NO_FINDING)
    subprocess.run([program("bandrel_to7"), "prog.bas"], cwd=tmp_path, env=console_env(), check=True)
    for args in (["PROG_TO7.K7"], ["-o", "BACK.K7", "PROG_TO7.wav"], ["none.K7"]):
        returncode, loaded, _ = run_traced(tmp_path, "k7wav", *args, env=env)
        assert returncode == (2 if args == ["none.K7"] else 0), args
        assert loaded <= RUNTIMES, loaded - RUNTIMES
