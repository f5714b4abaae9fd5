"""An older image survives a power cut: the converters flush the new image to the disk before they
rename it over an older one, and skip the flush on a first conversion, where nothing can be lost.
The order of the system calls is read from strace on the real programs."""
import os
import re
import shutil
import subprocess

import pytest

from conftest import console_env, program
from test_converters import locked

MACHINES = ("mo5", "to7")
# Larger than the converters' write buffer, so that the image is written in several pieces.
LISTING = b"10 PRINT \"A LINE OF TEXT\"\r\n" * 100000
TRACED = "fsync,fdatasync,rename,renameat,renameat2,write,pwrite64,writev"

pytestmark = pytest.mark.skipif(shutil.which("strace") is None,
                                reason="strace is not installed (tools/install-deps.sh installs it)")


@pytest.fixture(params=MACHINES)
def machine(request):
    return request.param


def traced_convert(machine, cwd, *strace_options):
    """Converts big.txt under strace; the run and its calls, each as (name, path of the file or of
    the renamed temporary, target of a rename)."""
    log = cwd.parent / "strace.log"
    # A sanitized build's leak checker cannot run under strace; the other tests look for leaks.
    asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    done = subprocess.run(["strace", "-f", "-qq", "-y", "-o", str(log), "-e", f"trace={TRACED}",
                           *strace_options, program(f"bandrel_{machine}"), "big.txt"],
                          cwd=cwd, env=console_env(ASAN_OPTIONS=asan_options), capture_output=True,
                          timeout=120)
    calls = []
    for line in log.read_text(errors="replace").splitlines():
        found = re.search(r"\b(fsync|fdatasync|write|pwrite64|writev)\(\d+<([^>]*)>", line)
        if found:
            calls.append((found[1], found[2], None))
        elif re.search(r"\brename(at2?)?\(", line) and "= 0" in line:
            source, target = re.findall(r'"([^"]*)"', line)[:2]
            calls.append(("rename", str(cwd / source), target))
    return done, calls


@pytest.fixture
def work(tmp_path):
    folder = tmp_path / "work"
    folder.mkdir()
    (folder / "big.txt").write_bytes(LISTING)
    return folder


@pytest.mark.parametrize("older", ["none", "file", "link"])
def test_the_image_is_flushed_before_it_replaces_an_older_one(machine, work, older):
    image = work / f"BIG_{machine.upper()}.K7"
    if older == "file":
        image.write_bytes(b"older image")
    elif older == "link":
        (work / "kept.k7").write_bytes(b"target")
        image.symlink_to("kept.k7")

    done, calls = traced_convert(machine, work)

    assert (done.returncode, done.stderr) == (0, b"")
    renames = [i for i, call in enumerate(calls) if call[0] == "rename"]
    assert len(renames) == 1 and calls[renames[0]][2] == image.name
    temporary = calls[renames[0]][1]
    flushes = [i for i, (name, path, _) in enumerate(calls) if name in ("fsync", "fdatasync")]
    if older == "none":
        assert flushes == []
    else:
        writes = [i for i, (name, path, _) in enumerate(calls) if name.startswith(("write", "pwrite"))
                  and path == temporary]
        assert len(writes) > 1
        # The flush is of the temporary file, after its last piece and before the rename.
        assert [calls[i][1] for i in flushes] == [temporary]
        assert writes[-1] < flushes[0] < renames[0]
    assert not image.is_symlink() and image.stat().st_size > len(LISTING)


@pytest.mark.parametrize("injected, status", [
    ("error=EIO", 2),
    ("error=EINTR:when=1", 0),  # an interrupted flush is tried again
])
def test_a_failed_flush_keeps_the_older_image(machine, work, injected, status):
    image = work / f"BIG_{machine.upper()}.K7"
    image.write_bytes(b"older image")

    done, _ = traced_convert(machine, work, "-e", f"inject=fsync,fdatasync:{injected}")

    if status:
        assert (done.returncode, done.stderr) == (status, locked(image.name))
        assert image.read_bytes() == b"older image"
    else:
        assert (done.returncode, done.stderr) == (0, b"")
        assert image.stat().st_size > len(LISTING)
    assert sorted(p.name for p in work.iterdir()) == sorted(["big.txt", image.name])
