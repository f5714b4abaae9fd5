"""k7disk as a user meets it, in a scratch folder: the disks it writes checked byte for byte against
disks laid out here as the DOS lays them out (tests/disk_reference.py), then read back through
k7cat and through imgtool, an independent reader; every refusal one line, and the disk untouched."""
import os
import shutil
import subprocess

import pytest

import disk_reference as dr
import k7_reference
from conftest import run

FACE40 = 163840
CODE = b"\x00\x00\x03\x30\x00\x86\x41\x39\xff\x00\x00\x30\x00"  # LDA #$41, RTS at 0x3000
LISTING = b'10 PRINT "HELLO"\n20 GOTO 10\n'
LISTING_ON_DISK = b'\r\n10 PRINT "HELLO"\r\n20 GOTO 10\r\n'


def k7disk(folder, *args, input_bytes=None):
    done = run("k7disk", *args, cwd=folder, input_bytes=input_bytes)
    assert done.stdout == b""
    return done.returncode, done.stderr.decode()


def k7cat(folder, *args):
    done = run("k7cat", *args, cwd=folder)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def program_of(size):
    """A file of `size` bytes that k7disk takes as a tokenized program: FF, its length, then bytes."""
    body = bytes(1 + i % 250 for i in range(size - 3))
    return b"\xff" + len(body).to_bytes(2, "big") + body


def data_of(size):
    """Text of `size` bytes with no line end, which k7disk puts as data as it is."""
    return bytes(0x41 + i % 26 for i in range(size))


def dos_face(tracks=40):
    """A DOS disk: the DOS on blocks 0 to 4, its boot sector first."""
    face = dr.Face(tracks)
    for block in range(5):
        at = face.block_sector(block, 0)
        face.bytes[at:at + 8 * 256] = bytes((block * 7 + i) % 256 for i in range(8 * 256))
        face.code(block, 0xFE)
    return face


def faces_of(image, tracks=40):
    size = tracks * 16 * 256
    return [image[i:i + size] for i in range(0, len(image), size)]


@pytest.fixture
def imgtool():
    if shutil.which("imgtool") is None:
        pytest.skip("imgtool is not installed (Debian's mame-tools; tools/install-deps.sh)")

    def call(*args, cwd):
        return subprocess.run(["imgtool", *args], cwd=cwd, capture_output=True, check=True).stdout.decode()
    return call


def test_a_listing_and_code_on_a_new_disk_byte_for_byte(tmp_path):
    (tmp_path / "hello.bas").write_bytes(LISTING)
    (tmp_path / "code.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "game.fd", "hello.bas", "code.bin") == (0, "")
    expected = dr.Face()
    expected.put(0, b"HELLO", b"BAS", 0, 0xFF, LISTING_ON_DISK, [38])
    expected.put(1, b"CODE", b"BIN", 2, 0x00, CODE, [39])
    assert (tmp_path / "game.fd").read_bytes() == dr.fd(expected)

    status, out, err = k7cat(tmp_path, "-l", "game.fd")
    assert (status, err) == (0, "")
    rows = out.splitlines()
    assert rows[2].split() == ["HELLO.BAS", "-", "BASIC", "text", "1", str(len(LISTING_ON_DISK)), "sound"]
    assert rows[3].split()[:7] == ["CODE.BIN", "-", "binary", "binary", "1", "13", "sound"]
    assert k7cat(tmp_path, "game.fd")[1] == LISTING.decode()


@pytest.mark.parametrize("container", ["fd", "sap"])
def test_sizes_around_a_sector_and_a_block(tmp_path, container):
    # 255 bytes: two sectors, the second with none used; 2040: nine over two blocks; 256: two.
    sizes = (255, 2040, 256, 3)
    for size in sizes:
        (tmp_path / f"p{size}.bas").write_bytes(program_of(size))
    disk = f"new.{container}"
    assert k7disk(tmp_path, disk, *(f"p{size}.bas" for size in sizes)) == (0, "")
    expected = dr.Face()
    # Then, with tracks 19 and 18 full, the first block above the directory.
    for slot, (size, blocks) in enumerate(zip(sizes, ([38], [39, 36], [37], [42]))):
        expected.put(slot, f"P{size}".encode(), b"BAS", 0, 0x00, program_of(size), blocks)
    written = (tmp_path / disk).read_bytes()
    assert written == (dr.fd(expected) if container == "fd" else dr.sap(expected))
    table = expected.bytes[expected.table:expected.table + 81]
    assert (table[1 + 38], table[1 + 39], table[1 + 36], table[1 + 37]) == (0xC2, 36, 0xC1, 0xC2)

    raw = run("k7cat", "--raw", disk, cwd=tmp_path)
    assert raw.stdout == b"".join(program_of(size) for size in sizes)


def test_blocks_as_the_dos_chose_them_on_a_dos_disk(tmp_path):
    # Blocks 5 to 35 taken by a file: 8,202 bytes go on 38, 39, 36, 37, then 42 above.
    face = dos_face()
    big = bytes(i % 256 for i in range(244 * 255))
    face.put(0, b"BIG", b"DAT", 1, 0xFF, big, list(range(5, 36)))
    (tmp_path / "dos.fd").write_bytes(dr.fd(face))
    data = program_of(8202)
    (tmp_path / "next.bas").write_bytes(data)
    assert k7disk(tmp_path, "dos.fd", "next.bas") == (0, "")
    face.put(1, b"NEXT", b"BAS", 0, 0x00, data, [38, 39, 36, 37, 42])
    assert (tmp_path / "dos.fd").read_bytes() == dr.fd(face)


def test_a_file_of_the_same_name_is_replaced_and_one_deleted_leaves_its_slot(tmp_path):
    (tmp_path / "a.bas").write_bytes(program_of(3000))  # blocks 38, 39
    (tmp_path / "b.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "d.fd", "a.bas", "b.bin") == (0, "")
    # Replaced as SAVE does: its blocks freed first, its slot kept.
    (tmp_path / "a.bas").write_bytes(program_of(10))
    assert k7disk(tmp_path, "d.fd", "a.bas") == (0, "")
    expected = dr.Face()
    expected.put(0, b"A", b"BAS", 0, 0x00, program_of(3000), [38, 39])
    expected.put(1, b"B", b"BIN", 2, 0x00, CODE, [36])
    expected.put(0, b"A", b"BAS", 0, 0x00, program_of(10), [38])
    expected.code(39, 0xFF)
    assert (tmp_path / "d.fd").read_bytes() == dr.fd(expected)

    # Deleted: the name's first byte 00, its blocks free, nothing else.
    assert k7disk(tmp_path, "-d", "d.fd", "a.*") == (0, "")
    expected.bytes[expected.table + 256] = 0x00
    expected.code(38, 0xFF)
    assert (tmp_path / "d.fd").read_bytes() == dr.fd(expected)
    # The next file takes the deleted one's slot and block.
    (tmp_path / "c.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "d.fd", "c.bin") == (0, "")
    status, out, _ = k7cat(tmp_path, "-l", "d.fd")
    assert [row.split()[0] for row in out.splitlines()[2:]] == ["C.BIN", "B.BIN"]


def test_names_as_the_disk_takes_them(tmp_path):
    (tmp_path / "jeu.bin").write_bytes(program_of(20))    # a program named .bin: JEU.BAS
    (tmp_path / "PDE.DES").write_bytes(CODE)             # code keeps its own extension
    (tmp_path / "loader.bas").write_bytes(CODE)          # code named .bas: LOADER.BIN
    (tmp_path / "averylongname.txt").write_bytes(LISTING)  # a listing: BAS
    (tmp_path / "scores.dat").write_bytes(b"1,2\n3,4\n")
    (tmp_path / "menu.bat").write_bytes(b"10 RUN\"JEU\"\n")
    files = ["jeu.bin", "PDE.DES", "loader.bas", "averylongname.txt", "scores.dat", "menu.bat"]
    assert k7disk(tmp_path, "d.fd", *files) == (0, "")
    rows = k7cat(tmp_path, "-l", "d.fd")[1].splitlines()[2:]
    assert [[row.split()[i] for i in (0, 2, 3)] for row in rows] == [
        ["JEU.BAS", "BASIC", "tokenized"], ["PDE.DES", "binary", "binary"], ["LOADER.BIN", "binary", "binary"],
        ["AVERYLON.BAS", "BASIC", "text"], ["SCORES.DAT", "data", "text"], ["MENU.BAT", "BASIC", "text"]]
    # --name gives another, for standard input too.
    assert k7disk(tmp_path, "d.fd", "--name=GO", "-", input_bytes=LISTING) == (0, "")
    assert k7disk(tmp_path, "d.fd", "--name=X.BIN", "PDE.DES") == (0, "")
    rows = k7cat(tmp_path, "-l", "d.fd")[1].splitlines()[2:]
    assert [row.split()[0] for row in rows][-2:] == ["GO.BAS", "X.BIN"]


def test_a_tape_gives_its_files_and_the_kits_tools_pipe_in(tmp_path):
    # A listing saved as text on tape (lines ending in CR) goes on with CR LF; k7tok's tokenized
    # program and k7bin's code through a pipe keep their names.
    (tmp_path / "hello.bas").write_bytes(LISTING.replace(b"\n", b"\r\n"))  # as the converter reads it
    assert run("bandrel_mo5", "hello.bas", cwd=tmp_path).returncode == 0
    assert k7disk(tmp_path, "d.fd", "HELLO_MO5.K7") == (0, "")
    tokenized = run("k7tok", "-m", "to7", "-o", "-", "hello.bas", cwd=tmp_path).stdout
    assert k7disk(tmp_path, "d.fd", "--name=TOK", "-", input_bytes=tokenized) == (0, "")
    (tmp_path / "code.s19").write_bytes(b"S1063000864139C9\nS9033000CC\n")
    code = run("k7bin", "-m", "mo5", "-o", "-", "code.s19", cwd=tmp_path)
    assert code.returncode == 0, code.stderr
    assert k7disk(tmp_path, "d.fd", "-", input_bytes=code.stdout) == (0, "")
    rows = k7cat(tmp_path, "-l", "d.fd")[1].splitlines()[2:]
    assert [row.split()[:4] for row in rows] == [["HELLO.BAS", "-", "BASIC", "text"],
                                                 ["TOK.BAS", "TO7", "BASIC", "tokenized"],
                                                 ["CODE.BIN", "-", "binary", "binary"]]
    assert k7cat(tmp_path, "d.fd")[1].startswith(LISTING.decode())
    face = faces_of((tmp_path / "d.fd").read_bytes())[0]
    assert face[dr.sector_offset(19, 1):dr.sector_offset(19, 1) + len(LISTING_ON_DISK)] == LISTING_ON_DISK


def test_imgtool_reads_what_k7disk_writes(tmp_path, imgtool):
    (tmp_path / "hello.bas").write_bytes(LISTING)
    (tmp_path / "code.bin").write_bytes(CODE)
    (tmp_path / "big.dat").write_bytes(b"".join(b"%d,%d\r\n" % (i, i * i) for i in range(600)))
    for disk, fmt, args in (("a.fd", "thom_fd", []), ("b.fd", "thom_fd", ["--tracks=80"]),
                            ("c.sap", "thom_sap", ["--tracks=80"])):
        assert k7disk(tmp_path, "-n", *args, disk, "hello.bas", "code.bin", "big.dat") == (0, ""), disk
        listing = imgtool("dir", fmt, disk, cwd=tmp_path)
        for name in ("HELLO.BAS", "CODE.BIN", "BIG.DAT"):
            assert name in listing, (disk, listing)
        imgtool("get", fmt, disk, "CODE.BIN", "back.bin", cwd=tmp_path)
        assert (tmp_path / "back.bin").read_bytes() == CODE
        imgtool("get", fmt, disk, "HELLO.BAS", "back.bas", cwd=tmp_path)
        assert (tmp_path / "back.bas").read_bytes() == LISTING_ON_DISK
        imgtool("get", fmt, disk, "BIG.DAT", "back.dat", cwd=tmp_path)
        assert (tmp_path / "back.dat").read_bytes() == (tmp_path / "big.dat").read_bytes()


def test_a_full_disk_and_a_full_directory_write_nothing(tmp_path):
    (tmp_path / "big.dat").write_bytes(data_of(60 * 8 * 255))   # 61 blocks
    (tmp_path / "more.dat").write_bytes(data_of(20 * 8 * 255))  # 21 blocks
    assert k7disk(tmp_path, "-n", "d.fd", "big.dat") == (0, "")
    before = (tmp_path / "d.fd").read_bytes()
    status, err = k7disk(tmp_path, "d.fd", "more.dat")
    assert (status, err) == (2, "k7disk: more.dat: face 0 is too full: MORE.DAT needs 21 blocks, and it has 17 free "
                                "(4 short)\n")
    assert (tmp_path / "d.fd").read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["big.dat", "d.fd", "more.dat"]

    # A 40-track SAP: the line says what --tracks=80 gives, and it gives it.
    assert k7disk(tmp_path, "-n", "d.sap", "big.dat") == (0, "")
    status, err = k7disk(tmp_path, "d.sap", "more.dat")
    assert status == 2 and err.endswith("(4 short); --tracks=80 would give this SAP's disk 80 tracks\n"), err
    assert k7disk(tmp_path, "--tracks=80", "d.sap", "more.dat") == (0, "")
    assert "80 tracks" in k7cat(tmp_path, "-l", "d.sap")[1]
    assert k7disk(tmp_path, "--tracks=40", "d.sap", "more.dat") == (
        2, "k7disk: d.sap: --tracks=40: tracks 40 to 79 of this archive hold more than formatted sectors\n")

    names = [f"f{n}.dat" for n in range(113)]
    for name in names:
        (tmp_path / name).write_bytes(b"x")
    status, err = k7disk(tmp_path, "-n", "--tracks=80", "many.fd", *names)
    assert (status, err) == (2, "k7disk: f112.dat: face 0's directory is full: F112.DAT needs an entry, and all 112 "
                                "are taken\n")
    assert not (tmp_path / "many.fd").exists()
    assert k7disk(tmp_path, "-n", "--tracks=80", "many.fd", *names[:112]) == (0, "")


def test_two_faces_and_sap_both_ways(tmp_path):
    (tmp_path / "code.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "-n", "--tracks=80", "--faces=2", "two.fd") == (0, "")
    assert k7disk(tmp_path, "--face=1", "two.fd", "code.bin") == (0, "")
    blank, one = dr.Face(80), dr.Face(80)
    one.put(0, b"CODE", b"BIN", 2, 0x00, CODE, [38])
    assert (tmp_path / "two.fd").read_bytes() == dr.fd(blank, one)
    # A SAP holds one face: which one is told.
    status, err = k7disk(tmp_path, "-o", "one.sap", "two.fd")
    assert (status, err) == (2, "k7disk: two.fd: has two faces, and a SAP archive holds one: --face=0 or --face=1 "
                                "tells which\n")
    assert k7disk(tmp_path, "-o", "one.sap", "--face=1", "two.fd") == (0, "")
    assert (tmp_path / "one.sap").read_bytes() == dr.sap(one)
    # A 40-track SAP copied to a .fd gives the 163,840 bytes of the MO5's drive, and back.
    face = dos_face()
    face.put(0, b"CODE", b"BIN", 2, 0x00, CODE, [38])
    (tmp_path / "game.sap").write_bytes(dr.sap(face))
    (tmp_path / "game.fd").write_bytes(dr.fd(dr.Face()))  # an older disk image, which -o replaces
    assert k7disk(tmp_path, "-o", "game.fd", "game.sap") == (0, "")
    assert (tmp_path / "game.fd").read_bytes() == dr.fd(face)
    assert k7disk(tmp_path, "-o", "again.sap", "game.fd") == (0, "")
    assert (tmp_path / "again.sap").read_bytes() == dr.sap(face)


def test_an_existing_sap_keeps_its_records_but_in_the_sectors_written(tmp_path):
    face = dos_face()
    archive = bytearray(dr.sap(face))
    record = 4 + 256 + 2
    for index in range(0, 80 * 16, 3):  # format byte 2 and a protection byte, as found in the wild
        archive[66 + index * record] = 2
        archive[66 + index * record + 1] = 1
        at = 66 + index * record
        plain = bytes(b ^ 0xB3 for b in archive[at + 4:at + 4 + 256])
        archive[at + 260:at + 262] = dr.crc16(bytes(archive[at:at + 4]) + plain).to_bytes(2, "big")
    (tmp_path / "game.sap").write_bytes(bytes(archive))
    (tmp_path / "code.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "game.sap", "code.bin") == (0, "")
    written = (tmp_path / "game.sap").read_bytes()
    assert len(written) == len(archive)
    face.put(0, b"CODE", b"BIN", 2, 0x00, CODE, [38])
    for index in range(80 * 16):
        at = 66 + index * record
        assert written[at:at + 2] == archive[at:at + 2], index  # format and protection kept
        plain = bytes(b ^ 0xB3 for b in written[at + 4:at + 260])
        track, sector = divmod(index, 16)
        if track < 40:
            assert plain == bytes(face.bytes[dr.sector_offset(track, sector + 1):dr.sector_offset(track, sector + 2)])
        assert written[at + 260:at + 262] == dr.crc16(written[at:at + 4] + plain).to_bytes(2, "big")
    assert k7cat(tmp_path, "-l", "game.sap")[0] == 0


def test_a_bootable_disk_that_runs_its_program(tmp_path):
    (tmp_path / "dos.fd").write_bytes(dr.fd(dos_face()))
    (tmp_path / "code.bin").write_bytes(CODE)
    (tmp_path / "jeu.bas").write_bytes(LISTING)
    assert k7disk(tmp_path, "--system=dos.fd", "--autorun=JEU", "game.fd", "jeu.bas", "code.bin") == (0, "")
    expected = dos_face()
    expected.put(0, b"JEU", b"BAS", 0, 0xFF, LISTING_ON_DISK, [38])
    expected.put(1, b"CODE", b"BIN", 2, 0x00, CODE, [39])
    expected.put(2, b"AUTO", b"BAT", 0, 0xFF, b'\r\n10 RUN"JEU"\r\n', [36])
    assert (tmp_path / "game.fd").read_bytes() == dr.fd(expected)
    # An older AUTO.BAT is replaced; code is loaded and run, with its extension unless BIN.
    assert k7disk(tmp_path, "--autorun=CODE.BIN", "game.fd") == (0, "")
    assert k7disk(tmp_path, "--name=PDE.DES", "--autorun=PDE", "game.fd", "code.bin") == (0, "")
    raw = run("k7cat", "--raw", "game.fd", cwd=tmp_path).stdout
    assert raw == LISTING_ON_DISK + CODE + b'\r\n10 LOADM"PDE.DES",,R\r\n' + CODE

    # With no DOS on the disk, AUTO.BAT is written, and the warning says nothing will boot it.
    assert k7disk(tmp_path, "blank.fd", "code.bin", "--autorun=CODE") == (
        1, "k7disk: blank.fd: face 0 holds no DOS to boot and run AUTO.BAT (--system=DOSDISK copies one)\n")


# A command line, what it is refused with, and the files in the folder before it (disk.fd: a
# disk with HELLO.BAS and CODE.BIN; notes.fd: text under a disk's name).
REFUSALS = [
    (["disk.fd", "nothing.bas"], "k7disk: nothing.bas: cannot be read: No such file or directory\n"),
    (["disk.fd", "code.s19"],
     "k7disk: code.s19: holds S-records, which the disk takes in the machines' form: "
     "k7bin -m mo5 -o - code.s19 | k7disk disk.fd -\n"),
    (["disk.fd", "noise.bin"],
     "k7disk: noise.bin: holds none of what a FILE may: a BASIC program (tokenized, or a listing), machine "
     "code in the machines' form, a K7 image, or text\n"),
    (["disk.fd", "bad.bas", "good.bas"], "k7disk: bad.bas: line 2: has no line number\n"),
    (["disk.fd", "good.bas", "dir/good.bas"], "k7disk: dir/good.bas: GOOD.BAS: good.bas gives a file of that name too\n"),
    (["-d", "disk.fd", "HELLO.BAS", "*.DAT"], "k7disk: *.DAT: no file of face 0 of disk.fd has that name\n"),
    (["-n", "disk.fd"], "k7disk: disk.fd: exists: it is kept (-f makes it blank)\n"),
    (["-n", "-f", "notes.fd"], "k7disk: notes.fd: is no disk image: it is kept, -f or not\n"),
    (["new.img", "good.bas"], "k7disk: new.img: a new disk is named .fd or .sap, and this name is neither\n"),
    (["-o", "good.bas", "disk.fd"], "k7disk: good.bas: a disk image is named .fd or .sap, and this name is neither\n"),
    (["-o", "notes.fd", "disk.fd"], "k7disk: notes.fd: is no disk image: it is kept\n"),
    (["-o", "same.fd", "disk.fd"], "k7disk: same.fd: is disk.fd, which the run reads: -o names another file\n"),
    (["--face=1", "disk.fd", "good.bas"], "k7disk: disk.fd: --face=1: the disk has one face\n"),
    (["--tracks=80", "disk.fd", "good.bas"],
     "k7disk: disk.fd: --tracks: the disk exists, and only a SAP archive of 80 tracks may hold a disk of 40 or 80\n"),
    (["--autorun=NONE", "disk.fd"], "k7disk: --autorun=NONE: no file of face 0 of disk.fd has that name\n"),
    (["--autorun=HELLO", "disk.fd", "hello.dat"],
     "k7disk: --autorun=HELLO: 2 files of face 0 have that name: its extension tells which\n"),
    (["--autorun=NOTES.DAT", "disk.fd", "notes.dat"],
     "k7disk: --autorun=NOTES.DAT: NOTES.DAT is neither a BASIC program nor machine code: the DOS can run only "
     "those\n"),
    (["--system=disk.fd", "disk.fd"], "k7disk: disk.fd: reserves no block outside track 20: it holds no DOS\n"),
    (["disk.fd"], "k7disk: disk.fd: nothing to change: no FILE, -d, --system or --autorun (-o copies the disk)\n"),
    (["-x", "disk.fd"], "k7disk: unknown option '-x'\nTry 'k7disk --help' for more information.\n"),
]


@pytest.mark.parametrize("arguments, line", REFUSALS, ids=[" ".join(case[0]) for case in REFUSALS])
def test_each_refusal_is_one_line_and_writes_nothing(tmp_path, arguments, line):
    (tmp_path / "hello.bas").write_bytes(LISTING)
    (tmp_path / "code.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "disk.fd", "hello.bas", "code.bin") == (0, "")
    os.link(tmp_path / "disk.fd", tmp_path / "same.fd")
    (tmp_path / "notes.fd").write_bytes(b"not a disk\n")
    (tmp_path / "code.s19").write_bytes(b"S1063000864139C9\nS9033000CC\n")
    (tmp_path / "noise.bin").write_bytes(bytes(range(256)))
    (tmp_path / "bad.bas").write_bytes(b"10 PRINT\nPRINT\n")
    (tmp_path / "good.bas").write_bytes(b"10 END\n")
    (tmp_path / "dir").mkdir()
    (tmp_path / "dir" / "good.bas").write_bytes(b"20 END\n")
    (tmp_path / "hello.dat").write_bytes(b"1\n")
    (tmp_path / "notes.dat").write_bytes(b"1\n")
    before = {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path) if name != "dir"}
    assert k7disk(tmp_path, *arguments) == (2, line)
    after = {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path) if name != "dir"}
    assert after == before


def test_a_disk_with_faults_is_never_changed_but_copied_with_them_told(tmp_path):
    face = dr.Face()
    face.put(0, b"A", b"BIN", 2, 0x00, CODE, [38])
    face.code(50, 0xC1)  # taken, and no file's chain reaches it
    (tmp_path / "broken.fd").write_bytes(dr.fd(face))
    (tmp_path / "code.bin").write_bytes(CODE)
    status, err = k7disk(tmp_path, "broken.fd", "code.bin")
    assert status == 2
    assert err.splitlines() == [
        "k7disk: broken.fd: face 0: block 50 is marked taken, and no file's chain reaches it",
        "k7disk: broken.fd: face 0 has faults in its bookkeeping, and writing into it could destroy files: "
        "nothing is changed"]
    assert (tmp_path / "broken.fd").read_bytes() == dr.fd(face)
    assert k7disk(tmp_path, "-o", "copy.sap", "broken.fd") == (
        1, "k7disk: broken.fd: face 0: block 50 is marked taken, and no file's chain reaches it\n")
    assert (tmp_path / "copy.sap").read_bytes() == dr.sap(face)
    # A face that is no DOS's, or not formatted, is made blank by -n -f.
    (tmp_path / "raw.fd").write_bytes(b"\xe5" * FACE40)
    assert k7disk(tmp_path, "raw.fd", "code.bin") == (
        2, "k7disk: raw.fd: face 0 is not formatted (-n -f makes DISK a blank disk)\n")
    assert k7disk(tmp_path, "-n", "-f", "raw.fd", "code.bin") == (0, "")
    assert k7cat(tmp_path, "-l", "raw.fd")[0] == 0


def test_a_single_density_disk_is_copied_but_never_written(tmp_path):
    face = dr.Face(sector_size=128)
    (tmp_path / "sd.fd").write_bytes(dr.fd(face))
    (tmp_path / "code.bin").write_bytes(CODE)
    assert k7disk(tmp_path, "sd.fd", "code.bin") == (
        2, "k7disk: sd.fd: is a single-density disk, and k7disk writes none: no machine here can check one\n")
    assert k7disk(tmp_path, "-o", "sd.sap", "sd.fd") == (0, "")
    assert (tmp_path / "sd.sap").read_bytes() == dr.sap(face, tracks=40)


def test_a_listings_warning_writes_the_disk_with_status_1(tmp_path):
    (tmp_path / "euro.bas").write_bytes('10 PRINT "5 €"\n'.encode())
    status, err = k7disk(tmp_path, "d.fd", "euro.bas")
    assert status == 1
    assert err == "k7disk: euro.bas: line 1: '€' (U+20AC) is no character of the machine's: stored as '?'\n"
    assert b'10 PRINT "5 ?"\r\n' in (tmp_path / "d.fd").read_bytes()


def test_a_disk_that_cannot_be_written_whole_is_left_as_it_was(small_disk):
    (small_disk / "code.bin").write_bytes(CODE)
    status, err = k7disk(small_disk, "d.fd", "code.bin")
    assert status == 2 and err.startswith("k7disk: d.fd: cannot be written: "), err
    assert sorted(os.listdir(small_disk)) == ["code.bin"]


def test_help_and_version(tmp_path):
    done = run("k7disk", "--help", cwd=tmp_path)
    assert done.returncode == 0 and done.stdout.startswith(b"Usage: k7disk [OPTION]... DISK [FILE]...\n")
    done = run("k7disk", "--version", cwd=tmp_path)
    assert done.returncode == 0 and done.stdout.startswith(b"k7disk (k7kit) ")
