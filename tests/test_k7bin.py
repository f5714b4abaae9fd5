"""k7bin run as a user runs it: code made by an assembler's tools (S-records and Intel HEX from
Debian's srec_cat), the machines' own form and raw bytes, in a scratch folder; the images it writes
there, what it says on standard error, and what k7cat reads back from them."""
import os
import shutil
import subprocess
import tempfile

import pytest

import k7_reference
from conftest import program, run

MACHINES = ("mo5", "to7")
# Code at 0x8000 (100 bytes: several lines of S-records or HEX) and a table at 0x8100, in both
# machines' memory.
CODE = bytes(range(0x20, 0x20 + 100))
TABLE = b"\x86\x41\x39"


def form(records, exec_address):
    """The machines' form of `records` [(load, bytes)]: each record, then FF 00 00 and the exec."""
    out = b"".join(b"\x00" + len(data).to_bytes(2, "big") + load.to_bytes(2, "big") + data
                   for load, data in records)
    return out + b"\xff\x00\x00" + exec_address.to_bytes(2, "big")


def code_image(machine, name, payload, extension=b"BIN"):
    """The image of one machine-code file as SAVEM writes it: type 02, mode 00, and 00 after it."""
    return k7_reference.file_image(machine, name, payload, file_type=0x02, mode=0x00, mode_copy=0x00,
                                   extension=extension)


def names(folder):
    return sorted(os.listdir(folder))


def srec_cat(folder, regions, output_format, start=None):
    """The text that srec_cat makes of `regions` [(load, bytes)] in `output_format` (-motorola,
    -intel), with an execution start address when given."""
    if shutil.which("srec_cat") is None:
        pytest.skip("srec_cat is not installed (Debian's srecord; tools/install-deps.sh)")
    inputs = []
    for number, (load, data) in enumerate(regions):
        (folder / f"region{number}.bin").write_bytes(data)
        inputs += [f"region{number}.bin", "-binary", "-offset", hex(load)]
    if start is not None:
        inputs.append(f"-execution-start-address={start:#x}")
    done = subprocess.run(["srec_cat", *inputs, "-o", "-", output_format], cwd=folder, capture_output=True,
                          check=True)
    return done.stdout


def s_records_out_of_order(folder):
    """S-records of TABLE before those of CODE, with no header, count or start: as a linker that
    writes its sections in its own order gives them."""
    lines = []
    for region in ((0x6100, TABLE), (0x6000, CODE)):
        lines += [line for line in srec_cat(folder, [region], "-motorola").splitlines() if line.startswith(b"S1")]
    return b"\r\n".join(lines) + b"\r\n"


# name, how the file is made, options, the records and exec address expected.
INPUTS = [
    ("several S-records joined, exec from S9",
     lambda f: srec_cat(f, [(0x6000, CODE)], "-motorola", start=0x6010), [],
     [(0x6000, CODE)], 0x6010),
    ("S-records out of order, exec the lowest load", s_records_out_of_order, [],
     [(0x6000, CODE), (0x6100, TABLE)], 0x6000),
    ("S-records with a start of 0", lambda f: srec_cat(f, [(0x6000, CODE)], "-motorola", start=0), [],
     [(0x6000, CODE)], 0x6000),
    ("S-records with --exec", lambda f: srec_cat(f, [(0x6000, CODE), (0x6100, TABLE)], "-motorola", start=0x6010),
     ["--exec=&H6100"], [(0x6000, CODE), (0x6100, TABLE)], 0x6100),
    ("Intel HEX with its start", lambda f: srec_cat(f, [(0x6000, CODE), (0x6100, TABLE)], "-intel", start=0x6050),
     [], [(0x6000, CODE), (0x6100, TABLE)], 0x6050),
    ("Intel HEX moved by --load", lambda f: srec_cat(f, [(0x6000, CODE), (0x6100, TABLE)], "-intel", start=0x6010),
     ["--load=0x8000"], [(0x8000, CODE), (0x8100, TABLE)], 0x8010),
    ("the machines' form moved by --load", lambda f: form([(0x6100, TABLE), (0x6000, CODE)], 0x6000),
     ["--load=$7000"], [(0x7100, TABLE), (0x7000, CODE)], 0x7000),
    ("raw bytes at --load", lambda f: CODE, ["--load=24576"], [(0x6000, CODE)], 0x6000),
]


@pytest.mark.parametrize("make, options, records, exec_address",
                         [case[1:] for case in INPUTS], ids=[case[0] for case in INPUTS])
def test_each_kind_of_input_gives_the_images_of_its_code(tmp_path, make, options, records, exec_address):
    (tmp_path / "code.s19").write_bytes(make(tmp_path))
    done = run("k7bin", *options, "code.s19", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    for machine in MACHINES:
        assert (tmp_path / f"CODE_{machine.upper()}.K7").read_bytes() == code_image(
            machine, b"CODE", form(records, exec_address)), machine


def test_the_machines_form_comes_back_from_k7cat_and_gives_the_same_image(tmp_path):
    (tmp_path / "game.hex").write_bytes(srec_cat(tmp_path, [(0x6000, CODE), (0x6100, TABLE)], "-intel", start=0x6010))
    assert run("k7bin", "game.hex", cwd=tmp_path).returncode == 0
    for machine in MACHINES:
        image = f"GAME_{machine.upper()}.K7"
        folder = tmp_path / machine
        folder.mkdir()
        extracted = run("k7cat", "-x", "-C", machine, image, cwd=tmp_path)
        assert (extracted.returncode, extracted.stdout, extracted.stderr) == (0, b"", b"")
        assert sorted(p.name for p in folder.iterdir()) == ["GAME.BIN"]
        assert (folder / "GAME.BIN").read_bytes() == form([(0x6000, CODE), (0x6100, TABLE)], 0x6010)
        again = run("k7bin", "-m", machine, "GAME.BIN", cwd=folder)
        assert (again.returncode, again.stderr) == (0, b"")
        assert (folder / image).read_bytes() == (tmp_path / image).read_bytes()


def test_a_loader_and_its_code_joined_with_cat_list_as_two_sound_files(tmp_path):
    (tmp_path / "loader.bas").write_bytes(b'10 LOADM"",,R\n')
    (tmp_path / "code.s19").write_bytes(srec_cat(tmp_path, [(0x6000, CODE)], "-motorola", start=0x6000))
    assert run("k7tok", "loader.bas", cwd=tmp_path).returncode == 0
    assert run("k7bin", "code.s19", cwd=tmp_path).returncode == 0
    for machine in MACHINES:
        m = machine.upper()
        game = (tmp_path / f"LOADER_{m}.K7").read_bytes() + (tmp_path / f"CODE_{m}.K7").read_bytes()
        (tmp_path / f"GAME_{m}.K7").write_bytes(game)
        listed = run("k7cat", "--list", f"GAME_{m}.K7", cwd=tmp_path)
        assert (listed.returncode, listed.stderr) == (0, b""), listed.stderr
        rows = listed.stdout.decode().splitlines()[1:]
        assert [row.split()[0] for row in rows] == ["LOADER.BAS", "CODE.BIN"]
        assert all(row.split()[6] == "sound" for row in rows), rows
        assert rows[1].split()[7:] == [f"6000-{0x6000 + len(CODE) - 1:04X}", "exec", "6000"], rows


@pytest.mark.parametrize("machine", MACHINES)
def test_one_machine_to_a_name_to_standard_output_and_from_standard_input(tmp_path, machine):
    code = srec_cat(tmp_path, [(0x8000, CODE)], "-motorola", start=0x8000)
    (tmp_path / "code.s19").write_bytes(code)
    expected = code_image(machine, b"CODE", form([(0x8000, CODE)], 0x8000))
    assert run("k7bin", "-m", machine, "code.s19", cwd=tmp_path).returncode == 0
    assert names(tmp_path) == [f"CODE_{machine.upper()}.K7", "code.s19"] + [n for n in names(tmp_path) if n.startswith("region")]
    assert run("k7bin", f"--machine={machine}", "-o", "game.k7", "code.s19", cwd=tmp_path).returncode == 0
    assert (tmp_path / "game.k7").read_bytes() == expected
    out = run("k7bin", "-m", machine, "-o", "-", "code.s19", cwd=tmp_path)
    assert (out.returncode, out.stdout, out.stderr) == (0, expected, b"")
    # From standard input the image's own name names the file; with both streams, no name.
    piped = run("k7bin", "-m", machine, "-o", "prog.k7", "-", cwd=tmp_path, input_bytes=code)
    assert (piped.returncode, piped.stderr) == (0, b"")
    assert (tmp_path / "prog.k7").read_bytes() == code_image(machine, b"PROG", form([(0x8000, CODE)], 0x8000))
    both = run("k7bin", "-m", machine, "-o", "-", "-", cwd=tmp_path, input_bytes=code)
    assert both.stdout == code_image(machine, b"", form([(0x8000, CODE)], 0x8000))


@pytest.mark.parametrize("file, options, name, extension, image", [
    ("my_long_program.s19", [], b"MY_LONG_", b"BIN", "MY_LONG_PROGRAM_MO5.K7"),
    ("jeu.v2.hex", [], b"JEU.V2", b"BIN", "JEU.V2_MO5.K7"),
    ("code.s19", ["--name=Demo"], b"Demo", b"BIN", "CODE_MO5.K7"),
    ("code.s19", ["--name=PMA.DAT"], b"PMA", b"DAT", "CODE_MO5.K7"),
    ("code.s19", ["--name=.X"], b"", b"X  ", "CODE_MO5.K7"),
], ids=["stem cut to 8", "last extension only", "--name as given", "--name with an extension", "blank name"])
def test_the_name_on_tape_comes_from_the_stem_or_from_name(tmp_path, file, options, name, extension, image):
    (tmp_path / file).write_bytes(form([(0x6000, TABLE)], 0x6000))
    done = run("k7bin", "-m", "mo5", *options, file, cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / image).read_bytes() == code_image("mo5", name, form([(0x6000, TABLE)], 0x6000), extension)


GOOD = b"S1066000863D399D\n"  # 6000: 86 3D 39
# name, the file's bytes, options, the line on standard error after "k7bin: code.s19: ".
REFUSALS = [
    ("a wrong checksum", GOOD + b"S1066003863D39F1\n", [], "line 2: checksum 0xF1, the line's bytes give 0x9A"),
    ("a wrong count", GOOD + b"S5030002FA\n", [], "line 2: S5 counts 2 S1 records, the file holds 1 before it"),
    ("a malformed line", GOOD + b"\nS1 06 3000\n", [], "line 3: ' ' is no hex digit"),
    ("24-bit addresses", b"S20701000086003938\n", [], "line 1: S2 records give addresses past 16 bits, which the machines lack"),
    ("records that overlap", GOOD + b"S1066002863D399B\n", [], "line 2: loads 0x6002-0x6002 again, as line 1 does"),
    ("a record past 0xFFFF", b"S106FFFE863D3900\n", [], "line 1: its last byte would load at 0x10000, above 0xFFFF"),
    ("a base in Intel HEX", b":020000040001F9\n", [], "line 1: a base address of 0x0001 (type 0x04) puts the code past 16 bits, which the machines lack"),
    ("no byte to load", b"S0030000FC\nS9030000FC\n", [], "gives no byte to load"),
    ("an empty file", b"", ["--load=0x3000"], "gives no byte to load"),
    ("raw bytes without --load", b"\x86\x3d\x39", [], "raw bytes (neither S-records, Intel HEX nor the machines' form) need --load=ADDR"),
    ("moved past 0xFFFF", GOOD, ["--load=0xFFFE"], "--load=0xFFFE moves the code past 0xFFFF: its last byte would load at 0x10000"),
]


@pytest.mark.parametrize("content, options, line", [case[1:] for case in REFUSALS], ids=[case[0] for case in REFUSALS])
def test_a_refused_file_writes_nothing_for_either_machine(tmp_path, content, options, line):
    (tmp_path / "code.s19").write_bytes(content)
    (tmp_path / "CODE_TO7.K7").write_bytes(code_image("to7", b"OLD", form([(0x6000, TABLE)], 0x6000)))
    done = run("k7bin", *options, "code.s19", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr.decode()) == (2, b"", f"k7bin: code.s19: {line}\n")
    assert names(tmp_path) == ["CODE_TO7.K7", "code.s19"]
    assert (tmp_path / "CODE_TO7.K7").read_bytes() == code_image("to7", b"OLD", form([(0x6000, TABLE)], 0x6000))


@pytest.mark.parametrize("load, exec_option, warnings", [
    (0x3000, ["--exec=0x4000"], {"mo5": ["the exec address 0x4000 lies in no record"],
                                 "to7": ["the exec address 0x4000 lies in no record",
                                         "the record 0x3000-0x3002 loads into the TO7's ROM or input/output space "
                                         "(below 0x4000, and 0xE000 and above)"]}),
    (0x9FFE, [], {"mo5": ["the record 0x9FFE-0xA000 loads into the MO5's ROM or input/output space (0xA000 and above)"],
                  "to7": []}),
    (0xE000, ["--exec=0"], {"mo5": ["the record 0xE000-0xE002 loads into the MO5's ROM or input/output space (0xA000 and above)"],
                            "to7": ["the record 0xE000-0xE002 loads into the TO7's ROM or input/output space "
                                    "(below 0x4000, and 0xE000 and above)"]}),
], ids=["exec in no record", "into the MO5's ROM", "into both machines' ROM, exec 0"])
def test_warnings_still_write_the_image_with_status_1(tmp_path, load, exec_option, warnings):
    (tmp_path / "code.bin").write_bytes(TABLE)
    for machine in MACHINES:
        done = run("k7bin", "-m", machine, f"--load={load}", *exec_option, "code.bin", cwd=tmp_path)
        expected = [f"k7bin: code.bin: {w}" for w in warnings[machine]]
        assert (done.returncode, done.stderr.decode().splitlines()) == (1 if expected else 0, expected)
        exec_address = 0x4000 if "--exec=0x4000" in exec_option else 0 if exec_option else load
        assert (tmp_path / f"CODE_{machine.upper()}.K7").read_bytes() == code_image(
            machine, b"CODE", form([(load, TABLE)], exec_address))


def test_an_older_code_image_is_replaced_and_any_other_kept_unless_forced(tmp_path):
    (tmp_path / "game.bas").write_bytes(b'10 LOADM"",,R\n')
    (tmp_path / "game.s19").write_bytes(GOOD)
    assert run("k7tok", "game.bas", cwd=tmp_path).returncode == 0
    loaders = {m: (tmp_path / f"GAME_{m}.K7").read_bytes() for m in ("MO5", "TO7")}
    # The loader stays, for both machines, even when only one of its images is in the way.
    (tmp_path / "GAME_TO7.K7").unlink()
    kept = run("k7bin", "game.s19", cwd=tmp_path)
    assert (kept.returncode, kept.stderr.decode()) == (
        2, "k7bin: GAME_MO5.K7: is not an image of one machine-code file: it is kept (-f replaces it)\n")
    assert names(tmp_path) == ["GAME_MO5.K7", "game.bas", "game.s19"]
    assert (tmp_path / "GAME_MO5.K7").read_bytes() == loaders["MO5"]
    # Neither are the image of a loader and its code, nor a file that is no image at all.
    (tmp_path / "GAME_MO5.K7").write_bytes(loaders["MO5"] + code_image("mo5", b"GAME", form([(0x3000, TABLE)], 0x3000)))
    (tmp_path / "notes.s19").write_bytes(GOOD)
    (tmp_path / "NOTES_MO5.K7").write_bytes(b"my notes\n")
    for older in ("GAME_MO5.K7", "NOTES_MO5.K7"):
        stem = older.split("_")[0].lower()
        done = run("k7bin", "-m", "mo5", f"{stem}.s19", cwd=tmp_path)
        assert (done.returncode, done.stderr.decode()) == (
            2, f"k7bin: {older}: is not an image of one machine-code file: it is kept (-f replaces it)\n")
    # An older image of code is replaced, and -f replaces the others.
    expected = code_image("mo5", b"GAME", form([(0x6000, b"\x86\x3d\x39")], 0x6000))
    forced = run("k7bin", "-m", "mo5", "-f", "game.s19", cwd=tmp_path)
    assert (forced.returncode, forced.stderr) == (0, b"")
    assert (tmp_path / "GAME_MO5.K7").read_bytes() == expected
    (tmp_path / "game.s19").write_bytes(b"S1066000863D399D\nS90360009C\n")
    again = run("k7bin", "-m", "mo5", "-o", "GAME_MO5.K7", "game.s19", cwd=tmp_path)
    assert (again.returncode, again.stderr) == (0, b"")
    assert (tmp_path / "GAME_MO5.K7").read_bytes() == expected


@pytest.mark.parametrize("args, message", [
    ([], "no file named"),
    (["-o", "x.k7", "a.s19"], "-o needs -m: an image is for one machine"),
    (["-m", "mo5", "-o", "x.k7", "a.s19", "b.s19"], "-o takes one file"),
    (["-m", "mo5", "-"], "a file read from standard input needs -o and -m"),
    (["--load=0x1_000", "a.s19"], "--load: '0x1_000' is no address (decimal, or hex as 0x3000, &H3000 or $3000; at most 0xFFFF)"),
    (["--exec=65536", "a.s19"], "--exec: '65536' is no address (decimal, or hex as 0x3000, &H3000 or $3000; at most 0xFFFF)"),
    (["--name=TOOLONGNAME", "a.s19"], "the name 'TOOLONGNAME' has more than 8 characters"),
    (["-x", "a.s19"], "unknown option '-x'"),
])
def test_usage_errors_say_what_is_wrong_with_status_2(tmp_path, args, message):
    done = run("k7bin", *args, cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f"k7bin: {message}\nTry 'k7bin --help' for more information.\n"
    assert names(tmp_path) == []


def test_help_version_and_an_unreadable_file(tmp_path):
    help_text = run("k7bin", "--help", cwd=tmp_path)
    assert help_text.returncode == 0 and help_text.stdout.startswith(b"Usage: k7bin [OPTION]... FILE...\n")
    assert b"--load=ADDR" in help_text.stdout and b"Exit status" in help_text.stdout
    version = run("k7bin", "--version", cwd=tmp_path)
    assert version.returncode == 0 and version.stdout.startswith(b"k7bin (k7kit) ")
    missing = run("k7bin", "missing.s19", cwd=tmp_path)
    assert (missing.returncode, missing.stderr) == (2, b"k7bin: missing.s19: cannot be read: No such file or directory\n")


def test_each_file_is_its_own_run_and_the_status_is_the_highest(tmp_path):
    (tmp_path / "good.s19").write_bytes(GOOD)
    (tmp_path / "bad.s19").write_bytes(b"S1066000863D39F1\n")
    (tmp_path / "warn.s19").write_bytes(GOOD + b"S9034000BC\n")
    done = run("k7bin", "-m", "to7", "bad.s19", "good.s19", "warn.s19", cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines() == [
        "k7bin: bad.s19: line 1: checksum 0xF1, the line's bytes give 0x9D",
        "k7bin: warn.s19: the exec address 0x4000 lies in no record",
    ]
    assert names(tmp_path) == ["GOOD_TO7.K7", "WARN_TO7.K7", "bad.s19", "good.s19", "warn.s19"]


def test_a_full_standard_output_says_so_with_status_2(tmp_path):
    (tmp_path / "code.s19").write_bytes(GOOD)
    with open("/dev/full", "wb") as full:
        done = subprocess.run([program("k7bin"), "-m", "mo5", "-o", "-", "code.s19"],
                              cwd=tmp_path, stdout=full, stderr=subprocess.PIPE)
    assert done.returncode == 2
    assert done.stderr == b"k7bin: standard output: No space left on device\n"


@pytest.mark.parametrize("tool, file, content", [("k7bin", "code.s19", GOOD), ("k7tok", "game.bas", b"10 END\n")],
                         ids=["k7bin", "k7tok"])
def test_an_image_named_on_another_filesystem_is_written_there(tmp_path, tool, file, content):
    if not os.path.isdir("/dev/shm") or os.stat("/dev/shm").st_dev == os.stat(tmp_path).st_dev:
        pytest.skip("/dev/shm is not another filesystem here")
    (tmp_path / file).write_bytes(content)
    folder = tempfile.mkdtemp(prefix="k7kit-test-", dir="/dev/shm")
    try:
        done = run(tool, "-m", "mo5", "-o", os.path.join(folder, "x.K7"), file, cwd=tmp_path)
        assert (done.returncode, done.stderr) == (0, b"")
        assert os.listdir(folder) == ["x.K7"]
        assert names(tmp_path) == [file]
    finally:
        shutil.rmtree(folder)


@pytest.mark.skipif(shutil.which("castool") is None, reason="castool (mame-tools) is not installed")
def test_mames_cassette_reader_finds_one_machine_code_file(tmp_path):
    (tmp_path / "code.s19").write_bytes(srec_cat(tmp_path, [(0x6000, CODE * 8)], "-motorola", start=0x6000))
    assert run("k7bin", "code.s19", cwd=tmp_path).returncode == 0
    for machine in MACHINES:
        done = subprocess.run(["castool", "convert", machine, f"CODE_{machine.upper()}.K7", "out.wav"], cwd=tmp_path,
                              capture_output=True, timeout=60)
        report = (done.stdout + done.stderr).decode(errors="replace")
        assert done.returncode == 0, report
        assert report.count('file "') == 1 and 'file "CODE    .BIN" type=bin' in report, report


def test_a_full_disk_leaves_nothing_half_written_and_the_older_image_whole(small_disk):
    # 36 KB of code fit on the 64 KB disk beside an older image, not beside a new image too.
    (small_disk / "big.bin").write_bytes(bytes(36 * 1024))
    (small_disk / "BIG_MO5.K7").write_bytes(code_image("mo5", b"BIG", form([(0x6000, TABLE)], 0x6000)))
    done = run("k7bin", "-m", "mo5", "--load=0x1000", "big.bin", cwd=small_disk)
    assert done.returncode == 2
    assert done.stderr.startswith(b"k7bin: BIG_MO5.K7: cannot be written: ")
    assert names(small_disk) == ["BIG_MO5.K7", "big.bin"]
    assert (small_disk / "BIG_MO5.K7").read_bytes() == code_image("mo5", b"BIG", form([(0x6000, TABLE)], 0x6000))
