"""lumivet on hostile input: never a crash or a hang; the documented failure or an exact report."""
import os

import pytest

from conftest import console_env, run

RANGE = "-2147483648 to 2147483647"
CLEAN = b"Started.\n\nEOF.: OK.\n"


def lumivet(*args, cwd):
    return run("lumivet", *args, cwd=cwd, env=console_env(LC_ALL="C"))


@pytest.mark.parametrize("listing, status, report", [
    (b"10 A\x00B\r\n20 \x00\r\n", 0, CLEAN),
    (b"10 PRINT \"\xe9t\xe9\"\r\n20 " + b"\xe9" * 138 + b"\r\n", 1,
     "Started.\nLigne 20 Trop longue: (141 caractères) [>140]\n\nEOF.: OK.\n".encode()),
    (b"\r\n" * 1000 + b"\r" * 1000 + b"\n" * 1000, 0, CLEAN),
    (b"\xef\xbb\xbf10 A\r\n20 B\r\n", 0, CLEAN),
], ids=["NUL bytes", "invalid UTF-8 read as Windows-1252", "only line ends", "byte-order mark"])
def test_strange_bytes_give_an_exact_report(tmp_path, listing, status, report):
    (tmp_path / "prog.bas").write_bytes(listing)
    done = lumivet("prog.bas", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (status, report, b"")


def test_a_single_line_of_50_megabytes(tmp_path):
    (tmp_path / "prog.bas").write_bytes(b"10 REM " + b"X" * (50 << 20) + b"'\r\n")
    done = lumivet("prog.bas", cwd=tmp_path)
    assert done.returncode == 1
    assert done.stdout == (f"Started.\nLigne 10 Trop longue: ({(50 << 20) + 8} caractères) [>140]\n"
                           "Ligne 10: [']<>[`]\n\nEOF.: OK.\n").encode()


@pytest.mark.parametrize("number", ["1000000000000000000000000000000", "1E30", "-2147483649", "&H100000000"])
def test_a_line_number_out_of_range_is_the_documented_failure(tmp_path, number):
    (tmp_path / "prog.bas").write_bytes(f"\r\n10 A\r\n{number} PRINT\r\n".encode())
    done = lumivet("prog.bas", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == (f"Lumivet\nThe line number of line 3 of the listing lies outside the range "
                                    f"{RANGE}:\n{number} PRINT\n")


@pytest.mark.parametrize("kind", ["fifo", "device"])
def test_a_fifo_or_a_device_is_refused_at_once(tmp_path, kind):
    if kind == "fifo":
        os.mkfifo(tmp_path / "prog.bas")  # no writer: reading it would wait for ever
        path = "prog.bas"
    else:
        path = "/dev/zero"  # reading it would never end
    done = lumivet(path, cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f'Lumivet\nCould not open the listing "{path}": it is not a plain file.\n'
