"""k7cat run as a user runs it, on images the real converters write, then altered byte by byte."""
import os
import random
import re
import shutil
import subprocess
from collections import namedtuple

import pytest

from conftest import program, run
from k7_reference import prepared_text

HELLO = b'10 PRINT "HELLO"\r\n\r\n20 GOTO 10\r\n'
LONG = b"".join(b"%d PRINT I*%d\r\n" % (n, n) for n in range(10, 610, 10))  # several data blocks


def as_text(listing):
    """What k7cat writes of a listing: its lines with "\n" ends, its empty lines gone."""
    return prepared_text(listing)[1:].replace(b"\r", b"\n")


Layout = namedtuple("Layout", "filler leader sync bias")
LAYOUTS = {"mo5": Layout(0x01, 16, b"\x3c\x5a", 2), "to7": Layout(0xFF, 10, b"\x01\x3c", 0)}


class Block(namedtuple("Block", "start sync type size")):
    """A block of a sound image: its leader at `start`, its sync bytes at `sync`."""

    @property
    def payload(self):
        return self.sync + 4

    @property
    def checksum(self):
        return self.payload + self.size

    @property
    def end(self):
        return self.checksum + 1


def blocks(image, machine):
    layout, found, at = LAYOUTS[machine], [], 0
    while at < len(image):
        sync = at + layout.leader
        assert image[at:sync] == bytes([layout.filler]) * layout.leader
        block = Block(at, sync, image[sync + 2], (image[sync + 3] - layout.bias) % 256)
        found.append(block)
        at = block.end
    return found


def checksum(machine, kind, payload):
    if machine == "mo5":
        return -sum(payload) % 256
    return (kind + len(payload) + sum(payload)) % 256


def with_header_byte(image, machine, index, value):
    """The image with header payload byte `index` set to `value`, its checksum made right again."""
    header = blocks(image, machine)[0]
    changed = bytearray(image)
    changed[header.payload + index] = value
    changed[header.checksum] = checksum(machine, 0x00, changed[header.payload:header.checksum])
    return bytes(changed)


class Tapes:
    """The converters' images of HELLO and LONG for both machines, and ways to alter them."""

    def __init__(self, folder):
        (folder / "hello.txt").write_bytes(HELLO)
        (folder / "long.txt").write_bytes(LONG)
        self.images = {}
        for machine in LAYOUTS:
            for stem in ("hello", "long"):
                assert run(f"bandrel_{machine}", f"{stem}.txt", cwd=folder).returncode == 0
                self.images[machine, stem] = (folder / f"{stem.upper()}_{machine.upper()}.K7").read_bytes()

    def image(self, machine, stem="hello"):
        return self.images[machine, stem]

    def block(self, machine, index, stem="hello"):
        return blocks(self.image(machine, stem), machine)[index]


@pytest.fixture(scope="module")
def tapes(tmp_path_factory):
    return Tapes(tmp_path_factory.mktemp("tapes"))


def k7cat(*args, cwd):
    return run("k7cat", *args, cwd=cwd)


def fault_lines(*lines, image="case.k7"):
    return b"".join(f"k7cat: {image}: {line}\n".encode() for line in lines)


# Each case: the image, then what k7cat writes of it on standard output and standard error, and its
# exit status. Offsets come from the blocks of the converters' images.
CASES = {}


def case(build):
    CASES[build.__name__] = build
    return build


@case
def sound_mo5(t):
    return t.image("mo5"), as_text(HELLO), [], 0


@case
def sound_to7_of_several_blocks(t):
    return t.image("to7", "long"), as_text(LONG), [], 0


@case
def several_files(t):
    return t.image("mo5") + t.image("mo5", "long") + t.image("mo5"), as_text(HELLO + LONG + HELLO), [], 0


@case
def extra_filler_between_blocks_and_after(t):
    image = t.image("to7")
    cuts = [b.start for b in blocks(image, "to7")] + [len(image)]
    filler = b"\xff" * 300
    stretched = filler.join(image[a:b] for a, b in zip(cuts, cuts[1:])) + filler
    return stretched, as_text(HELLO), [], 0


@case
def emulator_signature_mo5(t):
    return b"DCMOTO" + t.image("mo5"), as_text(HELLO), [], 0


@case
def emulator_signature_and_padding_to7(t):
    return b"DCMO6" + bytes(10) + t.image("to7"), as_text(HELLO), [], 0


@case
def data_checksum_mo5(t):
    data = t.block("mo5", 1)
    image = bytearray(t.image("mo5"))
    right = image[data.checksum]
    image[data.checksum] = 0x5A
    return bytes(image), as_text(HELLO), [
        f"byte {data.sync}, block 1 of HELLO.BAS: checksum 0x5A, the block's bytes give 0x{right:02X}"], 1


@case
def header_checksum_to7(t):
    image = bytearray(t.image("to7"))
    right = image[34]
    image[34] ^= 0xFF
    return bytes(image), as_text(HELLO), [
        f"byte 10, block 0 of HELLO.BAS: checksum 0x{image[34]:02X}, the block's bytes give 0x{right:02X}"], 1


@case
def a_fault_hides_nothing_after_it(t):
    image = bytearray(t.image("to7", "long") + t.image("to7"))
    second = t.block("to7", 2, "long")
    right = image[second.checksum]
    image[second.checksum] ^= 0xFF
    return bytes(image), as_text(LONG + HELLO), [
        f"byte {second.sync}, block 2 of LONG.BAS: checksum 0x{image[second.checksum]:02X}, "
        f"the block's bytes give 0x{right:02X}"], 1


@case
def truncated_inside_a_data_block(t):
    data = t.block("mo5", 1)
    cut = data.payload + 5
    return t.image("mo5")[:cut], prepared_text(HELLO)[1:5].replace(b"\r", b"\n"), [
        f"byte {data.sync}, block 1 of HELLO.BAS: the image ends inside a block (5 of {data.size} bytes)",
        f"byte {cut}, block 2 of HELLO.BAS: no end block before the image ends"], 1


@case
def truncated_before_a_checksum(t):
    data = t.block("to7", 1)
    return t.image("to7")[:data.checksum], as_text(HELLO), [
        f"byte {data.sync}, block 1 of HELLO.BAS: the image ends inside a block "
        f"(all {data.size} bytes, but no checksum)",
        f"byte {data.checksum}, block 2 of HELLO.BAS: no end block before the image ends"], 1


@case
def no_end_block(t):
    end = t.block("to7", 2)
    return t.image("to7")[:end.start], as_text(HELLO), [
        f"byte {end.start}, block 2 of HELLO.BAS: no end block before the image ends"], 1


@case
def data_block_before_any_header(t):
    header = t.block("mo5", 0)
    return t.image("mo5")[header.end:], as_text(HELLO), ["byte 16: a data block before any header"], 1


@case
def unknown_block_type(t):
    image = bytearray(t.image("mo5"))
    image[16 + 2] = 0x42
    return bytes(image), as_text(HELLO), [
        "byte 16: unknown block type 0x42 (0x00 header, 0x01 data or 0xFF end expected)",
        f"byte {t.block('mo5', 1).sync}: a data block before any header"], 1


@case
def noise_between_blocks(t):
    image = t.image("to7")
    return image[:35] + b"NOISE" + image[35:], as_text(HELLO), [
        "byte 35: 5 bytes that are neither filler nor a block"], 1


@case
def noise_longer_than_the_window_before_the_first_block(t):
    # The search for the start goes past the read window, so the file is read again from its start.
    return b"N" * 300000 + t.image("mo5"), as_text(HELLO), [
        "byte 0: 300000 bytes that are neither filler nor a block"], 1


@case
def no_leader(t):
    return t.image("mo5")[16:], as_text(HELLO), [
        "byte 0: the first block has no leader before it (0x01 filler expected)"], 1


@case
def bad_header_mode(t):
    return with_header_byte(t.image("mo5"), "mo5", 12, 0x12), b"", [
        "HELLO.BAS is a file of type BASIC, mode 0x12: not written as text (--raw writes its bytes)",
        "byte 16, block 0 of HELLO.BAS: mode 0x12, 0x00 binary or 0xFF text expected"], 1


@case
def machine_code_is_named_not_printed(t):
    image = with_header_byte(with_header_byte(t.image("to7"), "to7", 11, 0x02), "to7", 12, 0x00)
    # A listing's text read as records: its first byte starts none.
    return image, b"", ["HELLO.BAS is machine code: not written as text (--raw writes its bytes)",
                        "block 1 of HELLO.BAS: byte 0x0D at byte 0 of the payload, where a record (0x00) or "
                        "the end record (0xFF) starts: no end record"], 1


@pytest.mark.parametrize("name", CASES)
def test_each_image_gives_its_text_faults_and_status(tapes, tmp_path, name):
    image, text, faults, status = CASES[name](tapes)
    (tmp_path / "case.k7").write_bytes(image)
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.stderr.decode(), done.stdout, done.returncode) == (fault_lines(*faults).decode(), text, status)


def test_list_shows_one_aligned_row_per_file_under_the_heading(tapes, tmp_path):
    (tmp_path / "several.k7").write_bytes(tapes.image("mo5") + tapes.image("mo5", "long"))
    image, *_ = CASES["data_checksum_mo5"](tapes)
    (tmp_path / "faulty.k7").write_bytes(image)
    (tmp_path / "odd.k7").write_bytes(CASES["bad_header_mode"](tapes)[0] + CASES["no_leader"](tapes)[0][35:])
    hello, long = len(prepared_text(HELLO)), len(prepared_text(LONG))
    done = k7cat("--list", "several.k7", "faulty.k7", "odd.k7", cwd=tmp_path)
    assert done.stdout.decode() == (
        "NAME          MACHINE  TYPE     MODE       BLOCKS       BYTES  STATUS\n"
        "several.k7:\n"
        f"HELLO.BAS     MO5      BASIC    text            1 {hello:11}  sound\n"
        f"LONG.BAS      MO5      BASIC    text            4 {long:11}  sound\n"
        "faulty.k7:\n"
        f"HELLO.BAS     MO5      BASIC    text            1 {hello:11}  1 fault\n"
        "odd.k7:\n"
        f"HELLO.BAS     MO5      BASIC    0x12            1 {hello:11}  1 fault\n"
        f"(no header)   MO5      ?        ?               1 {hello:11}  1 fault\n")
    assert done.returncode == 1
    assert b"not written as text" not in done.stderr, "the list names every file already"
    alone = k7cat("-l", "several.k7", cwd=tmp_path)
    assert alone.stdout.decode().splitlines()[1].startswith("HELLO.BAS "), "one image: no image line"


def test_raw_gives_every_payload_byte_as_it_is(tapes, tmp_path):
    (tmp_path / "several.k7").write_bytes(tapes.image("to7") + tapes.image("to7", "long"))
    (tmp_path / "binary.k7").write_bytes(CASES["machine_code_is_named_not_printed"](tapes)[0])
    done = k7cat("--raw", "several.k7", "binary.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == prepared_text(HELLO) + prepared_text(LONG) + prepared_text(HELLO)


@pytest.mark.parametrize("forced, image, status, message", [
    ("mo5", "to7", 2, "does not look like an MO5 cassette image\n"),
    ("to7", "mo5", 1, None),
    ("mo5", "mo5", 0, None),
])
def test_machine_forces_the_family(tapes, tmp_path, forced, image, status, message):
    (tmp_path / "case.k7").write_bytes(tapes.image(image))
    for args in (["-m", forced], [f"--machine={forced}"], [f"-m{forced}"]):
        done = k7cat(*args, "case.k7", cwd=tmp_path)
        assert done.returncode == status
        if message:
            assert done.stderr.decode() == f"k7cat: case.k7: {message}"
        if status == 1:
            assert done.stderr.startswith(b"k7cat: case.k7: byte 0: ")


def test_a_forced_machine_is_named_when_nothing_matches(tmp_path):
    (tmp_path / "case.k7").write_bytes(HELLO)
    for machine, message in (("to7", "a TO7"), ("mo5", "an MO5")):
        done = k7cat("-m", machine, "case.k7", cwd=tmp_path)
        assert (done.returncode, done.stderr.decode()) == (
            2, f"k7cat: case.k7: does not look like {message} cassette image\n")


@pytest.mark.parametrize("layout, message", [
    ({}, "No such file or directory"),
    ({"case.k7/": None}, "is a folder, not an image"),
    ({"case.k7": b""}, "the image is empty"),
    ({"case.k7": HELLO * 100}, "does not look like an MO5 or TO7 cassette image"),
    ({"case.k7": b"\x01" * 1000}, "does not look like an MO5 or TO7 cassette image"),
], ids=["no such file", "a folder", "an empty file", "a listing", "only filler"])
def test_what_is_no_image_is_refused_with_status_2(tmp_path, layout, message):
    for name, content in layout.items():
        if content is None:
            (tmp_path / name).mkdir()
        else:
            (tmp_path / name).write_bytes(content)
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr.decode()) == (2, b"", f"k7cat: case.k7: {message}\n")


def test_the_status_is_the_highest_and_every_readable_image_is_still_read(tapes, tmp_path):
    (tmp_path / "sound.k7").write_bytes(tapes.image("mo5"))
    (tmp_path / "faulty.k7").write_bytes(CASES["no_end_block"](tapes)[0])
    for images, status in ((["sound.k7"], 0), (["sound.k7", "faulty.k7"], 1), (["faulty.k7", "sound.k7"], 1),
                           (["none.k7", "faulty.k7", "sound.k7"], 2), (["sound.k7", "none.k7"], 2)):
        done = k7cat(*images, cwd=tmp_path)
        readable = [name for name in images if name != "none.k7"]
        assert done.returncode == status, images
        assert done.stdout == as_text(HELLO) * len(readable)
        assert (b"k7cat: none.k7: No such file or directory\n" in done.stderr) == ("none.k7" in images)


@pytest.mark.parametrize("args, message", [
    (["-z", "a.k7"], "unknown option '-z'"),
    (["-x", "-l", "a.k7"], "-x writes files, and --list writes to standard output: give one of them"),
    (["-f", "a.k7"], "-f is for -x: it says how files are extracted"),
    (["--lists", "a.k7"], "unknown option '--lists'"),
    (["-m", "zx81", "a.k7"], "unknown machine 'zx81' (mo5 or to7)"),
    (["a.k7", "--machine"], "option '--machine' needs a machine (mo5 or to7)"),
    (["--raw=yes", "a.k7"], "option '--raw' takes no value"),
])
def test_usage_errors_say_what_is_wrong_with_status_2(tmp_path, args, message):
    done = k7cat(*args, cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f"k7cat: {message}\nTry 'k7cat --help' for more information.\n"


def test_help_and_version(tmp_path):
    help_ = k7cat("--help", cwd=tmp_path)
    assert (help_.returncode, help_.stderr) == (0, b"")
    assert help_.stdout.startswith(b"Usage: k7cat [OPTION]... [IMAGE]...\n")
    for option in (b"-l, --list", b"-m, --machine=MACHINE", b"--basic=BASIC", b"--raw", b"-x, --extract",
                   b"-C, --directory=DIR", b"-f, --force", b"Exit status:"):
        assert option in help_.stdout
    version = k7cat("--version", cwd=tmp_path)
    assert version.returncode == 0
    assert re.fullmatch(rb"k7cat \(k7kit\) \d+\.\d+\.\d+\n", version.stdout)


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full here")
@pytest.mark.parametrize("args", [["case.k7"], ["--list", "case.k7"], ["--raw", "case.k7"], ["--help"],
                                  ["--version"]])
def test_a_full_output_says_so_with_status_2(tapes, tmp_path, args):
    (tmp_path / "case.k7").write_bytes(tapes.image("to7"))
    with open("/dev/full", "wb") as full:
        done = subprocess.run([program("k7cat"), *args], cwd=tmp_path, stdout=full, stderr=subprocess.PIPE,
                              timeout=60)
    assert (done.returncode, done.stderr) == (2, b"k7cat: cannot write to standard output: No space left on device\n")


def test_a_dash_dash_ends_the_options(tapes, tmp_path):
    (tmp_path / "-l").write_bytes(tapes.image("mo5"))
    done = k7cat("--", "-l", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (0, as_text(HELLO))


# Hostile images: whatever the bytes, k7cat ends with 0, 1 or 2, and writes no text it did not read.
def assert_ends_cleanly(done, what):
    assert done.returncode in (0, 1, 2), f"{what}: status {done.returncode}"
    assert all(line.startswith(b"k7cat: ") for line in done.stderr.splitlines()), what


def test_a_cut_at_every_offset_ends_cleanly_with_a_prefix_of_the_text(tapes, tmp_path):
    for machine in LAYOUTS:
        image = tapes.image(machine)
        for cut in range(len(image)):
            (tmp_path / "cut.k7").write_bytes(image[:cut])
            done = k7cat("cut.k7", cwd=tmp_path)
            assert_ends_cleanly(done, f"{machine} cut at {cut}")
            assert as_text(HELLO).startswith(done.stdout), f"{machine} cut at {cut}"
            # Before the sync bytes are whole, the start may not even look like an image.
            whole = cut >= LAYOUTS[machine].leader + 2
            assert done.returncode in ((1,) if whole else (1, 2)), f"{machine} cut at {cut}"


def test_random_bytes_and_random_changes_end_cleanly(tapes, tmp_path):
    rng = random.Random(7)
    sound = tapes.image("mo5") + tapes.image("to7", "long")
    images = [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 3000))) for _ in range(20)]
    for _ in range(30):
        changed = bytearray(sound)
        for _ in range(rng.randrange(1, 8)):
            changed[rng.randrange(len(changed))] = rng.choice((0x00, 0x01, 0x3C, 0x5A, 0xFF, rng.randrange(256)))
        images.append(bytes(changed))
    for number, image in enumerate(images):
        (tmp_path / "case.k7").write_bytes(image)
        for args in ([], ["--list"], ["--raw"], ["-m", "to7"]):
            assert_ends_cleanly(k7cat(*args, "case.k7", cwd=tmp_path), f"image {number} {args}")


@pytest.mark.skipif(not os.path.exists("/usr/bin/time"), reason="GNU time is not installed")
@pytest.mark.skipif(os.environ.get("K7KIT_SANITIZED") == "1", reason="sanitizers change the memory use")
@pytest.mark.parametrize("files", ["one file", "many files"])
def test_a_1_gb_image_reads_in_bounded_memory(tmp_path, files):
    # Built by repeating whole blocks of a converter-shaped MO5 image; read as text to /dev/null.
    def block(kind, payload):
        return b"\x01" * 16 + bytes([0x3C, 0x5A, kind, (len(payload) + 2) % 256]) + payload + \
            bytes([-sum(payload) % 256])
    header = block(0x00, b"BIG     BAS\x00\xff\xff")
    data = block(0x01, (b"\r10 PRINT" * 29)[:254])
    end = block(0xFF, b"")
    unit = data * 1000 if files == "one file" else (header + data + end) * 300
    image = tmp_path / "big.k7"
    try:
        with open(image, "wb") as out:
            if files == "one file":
                out.write(header)
            while out.tell() < 1 << 30:
                out.write(unit)
            if files == "one file":
                out.write(end)
        for args in ([], ["--list"]):
            peak = tmp_path / "peak"
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(peak), program("k7cat"), *args,
                                   str(image)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
            assert (done.returncode, done.stderr) == (0, b""), args
            assert int(peak.read_text().split()[-1]) < 10 * 1024, f"peak {peak.read_text().strip()} KB {args}"
    finally:
        image.unlink(missing_ok=True)


def test_a_large_image_read_in_place_reads_as_through_a_pipe(tmp_path):
    # Some 5 MB: a file over 256 KB is read in place, 4 MB at a time; a pipe is read with read().
    def block(kind, payload):
        return b"\x01" * 16 + bytes([0x3C, 0x5A, kind, (len(payload) + 2) % 256]) + payload + \
            bytes([-sum(payload) % 256])
    data = b"".join(block(0x01, (b"\r%d PRINT" % n * 29)[:254]) for n in range(20000))
    sound = block(0x00, b"BIG     BAS\x00\xff\xff") + data + block(0xFF, b"")
    piece = 4 << 20
    changed = bytearray(sound)
    changed[piece - 1] ^= 0x40
    changed[piece + 300] = 0x00
    images = {"sound": sound, "cut past the first piece": sound[:piece + 123], "changed at a piece's end": bytes(changed)}
    for what, image in images.items():
        (tmp_path / "big.k7").write_bytes(image)
        for args in ([], ["--list"], ["--raw"]):
            in_place = k7cat(*args, "big.k7", cwd=tmp_path)
            piped = run("k7cat", *args, "-", cwd=tmp_path, input_bytes=image)
            assert (in_place.returncode, in_place.stdout, in_place.stderr) == \
                (piped.returncode, piped.stdout, piped.stderr.replace(b"k7cat: -:", b"k7cat: big.k7:")), (what, args)
            assert in_place.returncode == (0 if what == "sound" else 1), (what, args)


# A real reader beside k7cat: castool (mame-tools) converts an image to sound and says what it found.
def castool_report(machine, image, folder):
    done = subprocess.run(["castool", "convert", machine, str(image), str(folder / "out.wav")],
                          capture_output=True, timeout=60)
    return (done.stdout + done.stderr).decode(errors="replace")


def castool_names(report):
    """The files castool found, named as the machine shows them: "HELLO   .BAS" as HELLO.BAS."""
    names = []
    for name, extension in re.findall(r'file "(.{8})\.(.{3})" type=', report):
        names.append(name.rstrip() + ("." + extension.rstrip() if extension.strip() else ""))
    return names


def k7cat_names(listing):
    rows = listing.decode().splitlines()[1:]
    return [row[:13].rstrip() for row in rows]


needs_castool = pytest.mark.skipif(shutil.which("castool") is None, reason="castool (mame-tools) is not installed")


@needs_castool
@pytest.mark.parametrize("name, machine", [
    ("sound_mo5", "mo5"), ("sound_to7_of_several_blocks", "to7"), ("several_files", "mo5"),
    ("emulator_signature_mo5", "mo5"), ("data_checksum_mo5", "mo5"), ("header_checksum_to7", "to7"),
    ("a_fault_hides_nothing_after_it", "to7"), ("truncated_before_a_checksum", "to7"), ("no_end_block", "to7"),
    ("bad_header_mode", "mo5"), ("machine_code_is_named_not_printed", "to7"),
])
def test_where_castool_reads_cleanly_k7cat_names_the_same_files(tapes, tmp_path, name, machine):
    image = tmp_path / "case.k7"
    image.write_bytes(CASES[name](tapes)[0])
    report = castool_report(machine, image, tmp_path)
    assert "WARNING" not in report, report
    assert castool_names(report), report
    assert k7cat_names(k7cat("--list", "case.k7", cwd=tmp_path).stdout) == castool_names(report)


@needs_castool
@pytest.mark.parametrize("name, machine, forced", [
    ("truncated_inside_a_data_block", "mo5", None),
    ("no_leader", "mo5", None),
    ("sound_mo5", "to7", "to7"),
    ("sound_to7_of_several_blocks", "mo5", "mo5"),
], ids=["a truncated MO5 image", "no leader", "an MO5 image read as TO7", "a TO7 image read as MO5"])
def test_where_castool_warns_k7cat_finds_a_fault_or_refuses(tapes, tmp_path, name, machine, forced):
    image = tmp_path / "case.k7"
    image.write_bytes(CASES[name](tapes)[0])
    report = castool_report(machine, image, tmp_path)
    assert "WARNING" in report, report
    done = k7cat(*(["-m", forced] if forced else []), "case.k7", cwd=tmp_path)
    assert done.returncode in (1, 2)
    assert done.stderr.startswith(b"k7cat: case.k7: ")


@needs_castool
def test_castool_and_k7cat_agree_on_a_to7_image_without_its_leader(tapes, tmp_path):
    image = tmp_path / "case.k7"
    image.write_bytes(tapes.image("to7")[10:])
    assert "WARNING" in castool_report("to7", image, tmp_path)
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (
        1, b"k7cat: case.k7: byte 0: the first block has no leader before it (0xFF filler expected)\n")
