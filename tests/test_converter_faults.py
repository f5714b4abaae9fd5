"""The converters on hostile input and under faults: never a crash, a hang, a lost older image or a
half-written one, and never a failure reported as success."""
import os
import resource
import shutil
import subprocess

import pytest

from conftest import console_env, program, run
from k7_reference import image as reference_image
from test_converters import locked, usage

MACHINES = ("mo5", "to7")


@pytest.fixture(params=MACHINES)
def machine(request):
    return request.param


def image_name(machine, stem="HELLO"):
    return f"{stem}_{machine.upper()}.K7"


def convert(machine, *args, cwd):
    return run(f"bandrel_{machine}", *args, cwd=cwd)


@pytest.mark.parametrize("raw", [
    bytes(range(256)) * 3,
    b"\x00" * 1000,
    b"10 PRINT \xff\xfe\xc3\x28 \xed\xa0\x80\r\n20 END",
    b"\r\n" * 5000,
    b"\n" * 3000 + b"\r" * 3000,
    b"\x1a",
], ids=["every byte", "NUL bytes", "invalid UTF-8", "only CR LF", "only LF and CR", "an end-of-file mark"])
def test_strange_input_gives_the_exact_image(machine, tmp_path, raw):
    (tmp_path / "hello.txt").write_bytes(raw)
    done = convert(machine, "hello.txt", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / image_name(machine)).read_bytes() == reference_image(machine, b"HELLO", raw)


def test_a_single_line_of_50_megabytes(machine, tmp_path):
    raw = b"10 REM " + b"X" * (50 << 20) + b"\r\n"
    (tmp_path / "hello.txt").write_bytes(raw)
    done = convert(machine, "hello.txt", cwd=tmp_path)
    assert done.returncode == 0
    assert (tmp_path / image_name(machine)).read_bytes() == reference_image(machine, b"HELLO", raw)


@pytest.mark.parametrize("make_input", ["fifo", "device", "dangling link"])
def test_input_that_is_not_a_plain_file_gives_the_usage_box(machine, tmp_path, make_input):
    target = tmp_path / "hello.txt"
    if make_input == "fifo":
        os.mkfifo(target)
        argument = "hello.txt"
    elif make_input == "device":
        argument = "/dev/zero"
    else:
        target.symlink_to("nowhere.txt")
        argument = "hello.txt"
    done = convert(machine, argument, cwd=tmp_path)  # a FIFO must not block the run
    assert (done.returncode, done.stderr) == (1, usage(machine))
    assert not (tmp_path / image_name(machine)).exists()


def test_an_unreadable_listing_gives_the_usage_box(machine, another_user):
    listing = another_user.folder / "hello.txt"
    listing.write_bytes(b"10 PRINT\r\n")
    listing.chmod(0o000)
    work = another_user.folder / "work"
    work.mkdir(0o777)
    work.chmod(0o777)
    done = another_user.run(f"bandrel_{machine}", str(listing), cwd=work)
    assert (done.returncode, done.stderr) == (1, usage(machine))
    assert os.listdir(work) == []


def test_racing_converters_leave_one_complete_image(machine, tmp_path):
    listings = {}
    for folder, line in (("a", b"10 PRINT \"A\"\r\n"), ("b", b"20 PRINT \"BB\"\r\n")):
        (tmp_path / folder).mkdir()
        raw = line * 3000  # several blocks, so that a mix would show
        (tmp_path / folder / "hello.txt").write_bytes(raw)
        listings[folder] = reference_image(machine, b"HELLO", raw)
    out = tmp_path / "out"
    out.mkdir()
    for _ in range(20):
        pair = [subprocess.Popen([program(f"bandrel_{machine}"), f"../{folder}/hello.txt"], cwd=out,
                                 env=console_env(), stderr=subprocess.PIPE) for folder in ("a", "b")]
        for process in pair:
            assert process.wait(timeout=60) == 0
        assert (out / image_name(machine)).read_bytes() in listings.values()
        assert os.listdir(out) == [image_name(machine)]


@pytest.mark.skipif(os.environ.get("K7KIT_SANITIZED") == "1", reason="sanitizers change the memory use")
def test_a_listing_of_one_gigabyte_within_its_memory_bound(machine, tmp_path):
    size = 1 << 30
    if shutil.disk_usage(tmp_path).free < 3 * size + (1 << 30):
        pytest.skip("less than 4 GB free for the listing and its image")
    line = b"10 PRINT \"A LINE OF A VERY LONG LISTING\";A$\r\n"
    lines_per_block = (1 << 20) // len(line)
    blocks = size // (lines_per_block * len(line))
    with open(tmp_path / "big.txt", "wb") as f:
        for _ in range(blocks):
            f.write(line * lines_per_block)
    lines = blocks * lines_per_block
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    done = convert(machine, "big.txt", cwd=tmp_path)
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    assert done.returncode == 0
    image = tmp_path / image_name(machine, "BIG")
    capacity, frame = (254, 21) if machine == "mo5" else (255, 15)
    prepared = 1 + lines * (len(line) - 1)  # the leading CR, then each line with one CR
    assert image.stat().st_size == 35 + frame * -(-prepared // capacity) + prepared + frame
    if peak_kb > before:  # the peak of this child, when it is the largest so far
        assert peak_kb * 1024 <= 2.5 * lines * len(line) + (20 << 20)


def test_a_run_interrupted_while_writing_leaves_nothing(machine, tmp_path):
    (tmp_path / "big.txt").write_bytes(b"10 PRINT \"A LINE OF A LISTING\"\r\n" * 8_000_000)
    work = tmp_path / "work"
    work.mkdir()
    process = subprocess.Popen([program(f"bandrel_{machine}"), "../big.txt"], cwd=work, env=console_env())
    interrupted = False
    while process.poll() is None and not interrupted:
        if any(name.startswith(".k7-") for name in os.listdir(work)):  # the image is being written
            process.terminate()
            interrupted = True
    process.wait(timeout=30)
    if not interrupted:
        pytest.skip("the run ended before the image was seen being written")
    assert process.returncode == -15
    assert os.listdir(work) == []
