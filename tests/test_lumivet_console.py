"""lumivet as a user meets it without a display: the real program in a scratch directory."""
import os
import pty
import subprocess

import pytest

from conftest import console_env, program, run

FAULTY = b"10 A\r\n20 B\r\n15 C\r\n20 D\r\n"
FAULTY_REPORT = ("Started.\n"
                 "Error#1:line 2: line #. [ 20] already exists.\n"
                 "Error#2:line 4: line #. [ 20] already exists.\n"
                 "Error#3:line 3: line #.[ 20<< 15] not greater than previous one\n"
                 "\n"
                 "EOF.: OK.\n").encode()
RANGE = "-2147483648 to 2147483647"


def lumivet(*args, cwd, env=None):
    return run("lumivet", *args, cwd=cwd, env=env)


@pytest.mark.parametrize("listing, report, status", [
    (FAULTY, FAULTY_REPORT, 1),
    (b"10 PRINT \"IT'S \xc3\xa9T\xc3\xa9\"\r\n" + b"20 " + b"\xc3\xa8" * 138 + b"\r\n",
     "Started.\nLigne 10: [']<>[`]\nLigne 20 Trop longue: (141 caractères) [>140]\n\nEOF.: OK.\n".encode(), 1),
    (b"10 CLS\r\n20 PRINT \"HELLO\"\r\n30 END\r\n", b"Started.\n\nEOF.: OK.\n", 0),
    (b"", b"Started.\n\nEOF.: OK.\n", 0),
], ids=["duplicates and a falling number", "apostrophe and long line", "sound listing", "empty listing"])
def test_writes_the_report_to_standard_output(tmp_path, listing, report, status):
    (tmp_path / "prog.bas").write_bytes(listing)
    done = lumivet("prog.bas", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (status, report, b"")
    assert sorted(os.listdir(tmp_path)) == ["prog.bas"]  # nothing is written


def test_a_stale_display_means_the_console(tmp_path):
    (tmp_path / "prog.bas").write_bytes(FAULTY)
    done = lumivet("prog.bas", cwd=tmp_path, env=console_env(DISPLAY=":93"))
    assert (done.returncode, done.stdout) == (1, FAULTY_REPORT)


def test_a_quoted_path_with_spaces_opens(tmp_path):
    (tmp_path / "my prog.bas").write_bytes(FAULTY)
    done = lumivet('"my', 'prog.bas"', cwd=tmp_path)
    assert (done.returncode, done.stdout) == (1, FAULTY_REPORT)


@pytest.mark.parametrize("args, listing, message", [
    ((), None, "Could not open the listing: the command line names no file."),
    (("none.bas",), None, 'Could not open the listing "none.bas": No such file or directory.'),
    (("folder",), None, 'Could not open the listing "folder": Is a directory.'),
    (("prog.bas",), b"10 A\r\n20 B\r\n4294967296 C\r\n",
     f"The line number of line 3 of the listing lies outside the range {RANGE}:\n4294967296 C"),
], ids=["empty command line", "no such file", "a folder", "line number out of range"])
def test_a_listing_that_cannot_be_checked_gives_a_message_and_status_2(tmp_path, args, listing, message):
    (tmp_path / "folder").mkdir()
    if listing is not None:
        (tmp_path / "prog.bas").write_bytes(listing)
    done = lumivet(*args, cwd=tmp_path, env=console_env(LC_ALL="C"))
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f"Lumivet\n{message}\n"


def test_a_listing_without_read_access_gives_a_message_and_status_2(another_user):
    listing = another_user.folder / "locked.bas"
    listing.write_bytes(FAULTY)
    listing.chmod(0)
    done = another_user.run("lumivet", "locked.bas", env=console_env(LC_ALL="C"))
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f'Lumivet\nCould not open the listing "locked.bas": Permission denied.\n'


def test_a_report_that_cannot_be_written_gives_a_message_and_status_2(tmp_path):
    (tmp_path / "prog.bas").write_bytes(FAULTY)
    with open("/dev/full", "wb") as full:
        done = subprocess.run([program("lumivet"), "prog.bas"], cwd=tmp_path, stdout=full,
                              stderr=subprocess.PIPE, env=console_env(LC_ALL="C"), timeout=60)
    assert done.returncode == 2
    assert done.stderr == b"Lumivet\nCould not write the report to standard output: No space left on device.\n"


def test_beeps_on_standard_error_only_when_it_is_a_terminal(tmp_path):
    (tmp_path / "prog.bas").write_bytes(FAULTY)
    main_end, terminal_end = pty.openpty()
    done = subprocess.run([program("lumivet"), "prog.bas"], cwd=tmp_path, stdout=subprocess.PIPE,
                          stderr=terminal_end, env=console_env(), timeout=60)
    os.close(terminal_end)
    written = b""
    try:
        while chunk := os.read(main_end, 1024):
            written += chunk
    except OSError:  # the terminal is closed once everything was read
        pass
    os.close(main_end)
    assert (done.returncode, done.stdout, written) == (1, FAULTY_REPORT, b"\a")
