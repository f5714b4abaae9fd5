"""k7wav run as a user runs it: images the converters write made into sound and read back, MAME's own
sound of the same images read, and the command line with its refusals."""
import array
import os
import re
import shutil
import subprocess
import wave

import pytest

from conftest import program, run
from k7_sound_reference import bits_of_bytes, bits_of_sound, tape_of
from test_k7cat import LAYOUTS, LONG, blocks, checksum

MACHINES = ("mo5", "to7")
# A listing of several data blocks, and one of a single block.
LISTINGS = {"long": LONG, "short": b'10 PRINT "HELLO"\r\n20 GOTO 10\r\n'}


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    """The converters' images of each listing for both machines, by (machine, stem)."""
    folder = tmp_path_factory.mktemp("images")
    found = {}
    for stem, listing in LISTINGS.items():
        (folder / f"{stem}.txt").write_bytes(listing)
        for machine in MACHINES:
            assert run(f"bandrel_{machine}", f"{stem}.txt", cwd=folder).returncode == 0
            found[machine, stem] = folder / f"{stem.upper()}_{machine.upper()}.K7"
    return found


def k7wav(*args, cwd, input_bytes=None):
    return run("k7wav", *args, cwd=cwd, input_bytes=input_bytes)


def lines(done):
    return done.stderr.decode().splitlines()


ROUND_TRIPS = [(m, rate, bits) for m in MACHINES for rate in (8000, 11025, 22050, 44100, 96000)
               for bits in (8, 16) if m == "mo5" or rate >= 22050]


@pytest.mark.parametrize("machine, rate, bits", ROUND_TRIPS)
def test_sound_reads_back_to_the_same_image_and_listing(images, tmp_path, machine, rate, bits):
    image = images[machine, "long"]
    shutil.copy(image, tmp_path / "Long.K7")
    made = k7wav(f"--rate={rate}", f"--bits={bits}", "Long.K7", cwd=tmp_path)
    assert (made.returncode, made.stderr) == (0, b"")
    with wave.open(str(tmp_path / "Long.wav")) as sound:  # the stem's case kept
        assert (sound.getnchannels(), sound.getframerate(), sound.getsampwidth()) == (1, rate, bits // 8)
    assert (tmp_path / "Long.wav").read_bytes()[36:40] == b"data"  # the standard 44-byte header

    back = k7wav("-o", "Back.K7", "Long.wav", cwd=tmp_path)
    assert (back.returncode, back.stderr) == (0, b"")
    assert (tmp_path / "Back.K7").read_bytes() == image.read_bytes()
    listed = run("k7cat", "Long.wav", cwd=tmp_path)
    assert (listed.returncode, listed.stderr) == (0, b"")
    assert listed.stdout == run("k7cat", "Long.K7", cwd=tmp_path).stdout


def quiet_stretches(path):
    """(start, length) in seconds of each stretch of a TO7 sound without a 0 bit: no full period
    longer than 190 us (4500 Hz is 222 us, 6300 Hz 159 us), silence included."""
    with wave.open(str(path)) as sound:
        rate = sound.getframerate()
        assert sound.getsampwidth() == 2
        samples = array.array("h", sound.readframes(sound.getnframes()))
    rising = [i for i in range(1, len(samples)) if samples[i - 1] <= 0 < samples[i]]
    zeros = [rising[k] / rate for k in range(1, len(rising)) if (rising[k] - rising[k - 1]) / rate > 190e-6]
    bounds = [0.0] + zeros + [len(samples) / rate]
    return [(a, b - a) for a, b in zip(bounds, bounds[1:])]


@pytest.mark.parametrize("machine", MACHINES)
def test_mames_own_sound_reads_back_to_the_same_blocks(images, tmp_path, machine):
    image = images[machine, "long"]
    converted = subprocess.run(["castool", "convert", machine, str(image), str(tmp_path / "mame.wav")],
                               capture_output=True, timeout=60)
    assert converted.returncode == 0, converted.stderr
    done = k7wav("mame.wav", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "mame.K7").read_bytes() == image.read_bytes()


def test_the_to7_sound_has_a_gap_before_each_data_block_where_mames_has_none(images, tmp_path):
    """LONG is a text listing of several data blocks: the machine stops its motor after each one."""
    image = images["to7", "long"]
    subprocess.run(["castool", "convert", "to7", str(image), str(tmp_path / "mame.wav")],
                   check=True, capture_output=True, timeout=60)
    assert k7wav("-o", "ours.wav", str(image), cwd=tmp_path).returncode == 0
    data_blocks = sum(1 for block in blocks(image.read_bytes(), "to7") if block.type == 0x01)
    assert data_blocks >= 3

    # Runs of 1 bits of a second or more: before and after the header and the end block, and with
    # k7wav the gap before every data block (the first one joins the run after the header).
    ours = [s for s in quiet_stretches(tmp_path / "ours.wav") if s[1] > 0.5]
    mame = [s for s in quiet_stretches(tmp_path / "mame.wav") if s[1] > 0.5]
    assert len(ours) == data_blocks + 3
    gaps = [length for _, length in ours[2:-2]]
    assert all(0.99 < length < 1.03 for length in gaps), gaps
    assert len(mame) == 4
    # In MAME's sound, from the end of the header's run to the end block's, no stretch without a
    # 0 bit lasts more than the 10 leader bytes' 1 bits between two start bits.
    header_run_end, end_run_start = mame[1][0] + mame[1][1], mame[2][0]
    between = [length for start, length in quiet_stretches(tmp_path / "mame.wav")
               if header_run_end <= start < end_run_start - 0.01]
    assert max(between) < 0.015, max(between)


@pytest.mark.parametrize("machine", MACHINES)
def test_a_fault_is_told_at_its_byte_then_at_its_time_and_nothing_is_dropped(images, tmp_path, machine):
    image = bytearray(images[machine, "long"].read_bytes())
    second_data = [b for b in blocks(bytes(image), machine) if b.type == 0x01][1]
    image[second_data.checksum] ^= 0x55
    (tmp_path / "bad.k7").write_bytes(image)

    made = k7wav("bad.k7", cwd=tmp_path)
    reference = run("k7cat", "bad.k7", cwd=tmp_path)
    assert made.returncode == reference.returncode == 1
    assert lines(made) == [line.replace("k7cat:", "k7wav:", 1) for line in lines(reference)]
    assert re.fullmatch(r"k7wav: bad\.k7: byte \d+, block 2 of LONG\.BAS: checksum 0x..,.*", lines(made)[0])

    back = k7wav("-o", "back.K7", "bad.wav", cwd=tmp_path)
    assert back.returncode == 1
    assert (tmp_path / "back.K7").read_bytes() == bytes(image)  # the damaged block as it was read
    [line] = lines(back)
    found = re.fullmatch(r"k7wav: bad\.wav: at (\d+):(\d\d\.\d\d\d), block 2 of LONG\.BAS: (checksum .*)", line)
    assert found, line
    assert found[3] == lines(made)[0].split(": ", 3)[3]
    # The sync bytes of that block, in the sound made from the same facts elsewhere.
    sync_time = tape_of(bytes(image), machine, start=1.0).syncs[2]
    assert abs(int(found[1]) * 60 + float(found[2]) - sync_time) < 0.005


def test_standard_input_and_output_give_the_same_bytes_as_files(images, tmp_path):
    image = images["mo5", "short"].read_bytes()
    (tmp_path / "a.K7").write_bytes(image)
    assert k7wav("a.K7", cwd=tmp_path).returncode == 0
    piped = k7wav("-", "-o", "-", cwd=tmp_path, input_bytes=image)
    assert (piped.returncode, piped.stderr) == (0, b"")
    assert piped.stdout == (tmp_path / "a.wav").read_bytes()
    back = k7wav("-o", "-", "-", cwd=tmp_path, input_bytes=piped.stdout)
    assert (back.returncode, back.stdout) == (0, image)
    assert sorted(os.listdir(tmp_path)) == ["a.K7", "a.wav"]  # nothing else written


def test_a_recording_does_not_replace_an_existing_image_unless_asked(images, tmp_path):
    image = images["to7", "short"].read_bytes()
    (tmp_path / "tape.k7").write_bytes(image)
    assert k7wav("-o", "tape.wav", "tape.k7", cwd=tmp_path).returncode == 0
    (tmp_path / "tape.K7").write_bytes(b"the only copy")

    kept = k7wav("tape.wav", cwd=tmp_path)
    assert kept.returncode == 2
    assert lines(kept) == ["k7wav: tape.wav: tape.K7 exists: it is kept (-f replaces it, -o names another output)"]
    assert (tmp_path / "tape.K7").read_bytes() == b"the only copy"
    for asked in (["-f"], ["-o", "tape.K7"]):
        (tmp_path / "tape.K7").write_bytes(b"the only copy")
        assert k7wav(*asked, "tape.wav", cwd=tmp_path).returncode == 0
        assert (tmp_path / "tape.K7").read_bytes() == image
    # An image's sound replaces an older sound: it can be made again.
    assert k7wav("-o", "tape.wav", "tape.k7", cwd=tmp_path).returncode == 0


def test_it_never_writes_over_its_own_input(images, tmp_path):
    image = images["mo5", "short"].read_bytes()
    (tmp_path / "same.wav").write_bytes(image)  # an image, whatever its name
    os.link(tmp_path / "same.wav", tmp_path / "other.wav")
    (tmp_path / "sub").mkdir()
    for args in (["same.wav"], ["-o", "other.wav", "same.wav"], ["-o", "same.wav", "sub/../same.wav"]):
        done = k7wav(*args, cwd=tmp_path)
        assert done.returncode == 2, args
        assert "is the input itself: it is not written over" in done.stderr.decode()
        assert (tmp_path / "same.wav").read_bytes() == image
    with open(tmp_path / "same.wav", "rb") as stdin:
        redirected = subprocess.run([program("k7wav"), "-", "-o", "same.wav"], stdin=stdin,
                                    cwd=tmp_path, capture_output=True, timeout=60)
    assert redirected.returncode == 2
    assert (tmp_path / "same.wav").read_bytes() == image


def silent_wav(path, rate=44100):
    with wave.open(str(path), "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(rate)
        sound.writeframes(bytes(2 * rate))


@pytest.mark.parametrize("args, setup, message", [
    ([], None, "k7wav: no file named"),
    (["-o", "x", "a.K7", "b.K7"], None, "k7wav: -o names the output of a single input"),
    (["-"], None, "k7wav: standard input needs -o to name the output"),
    (["--rate=7000", "a.K7"], None, "k7wav: sample rate '7000' is not a number of Hz from 8000 to 192000"),
    (["--gap=20000", "a.K7"], None, "k7wav: gap '20000' is not a number of milliseconds from 0 to 10000"),
    (["--bits=12", "a.K7"], None, "k7wav: sample size '12' is neither 8 nor 16 bits"),
    (["--rate=11025", "to7.K7"], "to7", "k7wav: to7.K7: a TO7 sound needs a rate of at least 22050 Hz, "
                                        "not 11025 (--rate)"),
    (["-m", "to7", "notes.txt"], "text", "k7wav: notes.txt: is neither a WAV recording nor a TO7 cassette image"),
    (["notes.txt"], "text", "k7wav: notes.txt: is neither a WAV recording nor an MO5 or TO7 cassette image"),
    (["empty.K7"], "empty", "k7wav: empty.K7: the file is empty"),
    (["missing.K7"], None, "k7wav: missing.K7: No such file or directory"),
    (["sub"], "folder", "k7wav: sub: is a folder, not a file"),
    (["silence.wav"], "silence", "k7wav: silence.wav: no MO5 or TO7 block found in the recording"),
])
def test_refusals_say_why_with_status_2_and_write_nothing(images, tmp_path, args, setup, message):
    if setup in MACHINES:
        shutil.copy(images[setup, "short"], tmp_path / f"{setup}.K7")
    elif setup == "text":
        (tmp_path / "notes.txt").write_bytes(b"no tape here\n" * 10)
    elif setup == "empty":
        (tmp_path / "empty.K7").write_bytes(b"")
    elif setup == "folder":
        (tmp_path / "sub").mkdir()
    elif setup == "silence":
        silent_wav(tmp_path / "silence.wav")
    before = sorted(os.listdir(tmp_path))
    done = k7wav(*args, cwd=tmp_path)
    assert done.returncode == 2
    assert lines(done)[0] == message
    assert sorted(os.listdir(tmp_path)) == before


def test_the_status_is_the_highest_and_every_input_is_still_converted(images, tmp_path):
    shutil.copy(images["mo5", "short"], tmp_path / "good.K7")
    image = bytearray(images["to7", "short"].read_bytes())
    image[-1] ^= 0x01  # the end block's checksum
    (tmp_path / "bad.K7").write_bytes(image)
    done = k7wav("good.K7", "missing.K7", "bad.K7", cwd=tmp_path)
    assert done.returncode == 2
    assert [line.split(":")[1] for line in lines(done)] == [" missing.K7", " bad.K7"]
    assert (tmp_path / "good.wav").exists() and (tmp_path / "bad.wav").exists()
    assert k7wav("good.K7", "bad.K7", cwd=tmp_path).returncode == 1


def test_help_and_version(tmp_path):
    helped = k7wav("--help", cwd=tmp_path)
    assert helped.returncode == 0
    assert helped.stdout.startswith(b"Usage: k7wav [OPTION]... FILE...\n")
    version = k7wav("--version", cwd=tmp_path)
    assert (version.returncode, version.stdout[:14]) == (0, b"k7wav (k7kit) ")


def test_a_full_disk_leaves_nothing_half_written(images, tmp_path):
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    done = run("k7wav", "-o", "-", str(images["mo5", "long"]), cwd=tmp_path)
    assert done.returncode == 0
    with open("/dev/full", "wb") as full:
        failed = subprocess.run([program("k7wav"), "-o", "-", str(images["mo5", "long"])],
                                stdout=full, stderr=subprocess.PIPE, cwd=tmp_path, timeout=60)
    assert failed.returncode == 2
    assert failed.stderr.decode().startswith("k7wav: ") and "cannot write to standard output" in failed.stderr.decode()


def after_sync(machine, kind, payload, length=None, check=None):
    """A block's bytes after its sync bytes: its checksum right unless `check` is given."""
    bias = LAYOUTS[machine].bias
    length_byte = (len(payload) + bias) % 256 if length is None else length
    check = checksum(machine, kind, payload) if check is None else check
    return bytes([kind, length_byte]) + payload + bytes([check])


def framed(machine, block):
    layout = LAYOUTS[machine]
    return bytes([layout.filler]) * layout.leader + layout.sync + block


def blocks_of(image, machine):
    """Each block of an image that holds only blocks behind leaders, none holding a leader's end
    and sync bytes, after its sync bytes: as long as its length byte says, or cut by the next
    leader without that leader's filler, or by the end of the image."""
    layout = LAYOUTS[machine]
    leader_end = bytes([layout.filler]) + layout.sync
    starts = [i + 3 for i in range(len(image) - 2) if image[i:i + 3] == leader_end]
    found = []
    for a, b in zip(starts, [i - 3 for i in starts[1:]] + [len(image)]):
        announced = 2 + (image[a + 1] - layout.bias) % 256 + 1 if b - a >= 2 else 0
        found.append(image[a:a + announced] if b - a >= announced > 0 else image[a:b].rstrip(bytes([layout.filler])))
    return found


def header_payload(machine, name, file_type, mode):
    return name + bytes([file_type, mode, mode]) + bytes((14 if machine == "mo5" else 20) - 14)


def faulty_tape(machine, cut_at_end=True):
    """An image with blocks of every type and every kind of fault, as a game's loader of its own
    leaves them: (the image, each block after its sync bytes as its sound must keep it, the bytes
    between two of them that are no block)."""
    filler = bytes([LAYOUTS[machine].filler])
    header = after_sync(machine, 0x00, header_payload(machine, b"GAME    BIN", 0x02, 0x00))
    good = after_sync(machine, 0x01, bytes(range(40)))
    wrong_sum = after_sync(machine, 0x01, b"WRONG SUM", check=0x11)
    others = [after_sync(machine, kind, b"OTHER TYPE") for kind in (0x02, 0x42, 0xFE)]
    too_long = after_sync(machine, 0x01, b"TOO LONG", length=200, check=0x22)  # cut by the next leader
    end = after_sync(machine, 0xFF, b"")
    # A loader's own blocks without a header, each behind an emulator's signature, their checksums
    # not the ROM's, then bytes that are no block (filler among them), then a block the image cuts.
    loader = after_sync(machine, 0x01, bytes(range(0x30, 0x30 + 32)), check=0x33)
    unframed = b"JUNK" + filler * 3 + b"DATA"
    cut = [after_sync(machine, 0x01, bytes(range(34)))[:12]] if cut_at_end else []
    image = (b"DCMOTO" + b"".join(framed(machine, b) for b in [header, good, wrong_sum, *others, too_long, end])
             + b"".join(b"DCMOTO" + framed(machine, loader) for _ in range(3)) + unframed
             + b"".join(framed(machine, b) for b in cut))
    return image, [header, good, wrong_sum, *others, too_long, end, loader, loader, loader, *cut], unframed


@pytest.mark.parametrize("machine", MACHINES)
def test_the_sound_of_an_image_gives_back_every_block_byte_for_byte_whatever_its_faults(tmp_path, machine):
    image, kept, _ = faulty_tape(machine)
    (tmp_path / "game.k7").write_bytes(image)
    made = k7wav("game.k7", cwd=tmp_path)
    assert made.returncode == 1
    assert all(line.startswith("k7wav: game.k7: byte") for line in lines(made))

    back = k7wav("-o", "back.k7", "game.wav", cwd=tmp_path)
    assert back.returncode == 1
    # Each block behind a leader, as the image of a recording holds them.
    assert blocks_of((tmp_path / "back.k7").read_bytes(), machine) == kept
    assert all(line.startswith("k7wav: game.wav: at ") for line in lines(back))


@pytest.mark.parametrize("machine", MACHINES)
def test_bytes_between_blocks_go_into_the_sound_right_after_the_block_before_them(tmp_path, machine):
    image, kept, unframed = faulty_tape(machine)
    (tmp_path / "game.k7").write_bytes(image)
    assert k7wav("--rate=192000", "game.k7", cwd=tmp_path).returncode == 1
    bits = bits_of_sound(tmp_path / "game.wav", machine)
    layout = LAYOUTS[machine]
    # The third block of the loader, then those bytes, then the leader of the cut block: the
    # signatures are not in the sound.
    assert bits_of_bytes(kept[-2] + unframed, machine) in bits
    assert bits_of_bytes(b"DCMOTO", machine) not in bits
    # The cut block is followed at once by a leader of its own, whose sync bytes end where the
    # bytes its length byte announces do, so that the sound ends where it does.
    run = "1" if machine == "to7" else "0"
    cut = kept[-1]
    announced = 2 + (cut[1] - layout.bias) % 256 + 1
    ending = bits_of_bytes(cut + bytes([layout.filler]) * (announced - len(cut) - 2) + layout.sync, machine)
    assert bits.rstrip(run).endswith(ending.rstrip(run))


@pytest.mark.parametrize("machine", MACHINES)
def test_data_blocks_without_a_header_get_a_binary_files_run_and_their_faults_one_line(tmp_path, machine):
    """Blocks a loader of its own reads, whose checksums are not the ROM's: not a text listing's
    second of gap each, and found in their recording however many of them fail the ROM's checks."""
    block = after_sync(machine, 0x01, bytes(range(34)), check=0x00)
    image = framed(machine, block) * 100
    (tmp_path / "loader.k7").write_bytes(image)
    made = k7wav("--bits=8", "--rate=22050", "loader.k7", cwd=tmp_path)
    assert made.returncode == 1
    with wave.open(str(tmp_path / "loader.wav")) as sound:
        seconds = sound.getnframes() / sound.getframerate()
    bits_per_block = (300 if machine == "mo5" else 0) + (LAYOUTS[machine].leader + 2 + len(block)) * (
        8 if machine == "mo5" else 11)
    assert abs(seconds - 2 - 100 * bits_per_block / (1200 if machine == "mo5" else 900)) < 0.1

    back = k7wav("-o", "back.k7", "loader.wav", cwd=tmp_path)
    assert back.returncode == 1
    assert (tmp_path / "back.k7").read_bytes() == image
    for done, place in ((made, r"bytes \d+ to \d+"), (back, r"at \d+:\d\d\.\d{3} to \d+:\d\d\.\d{3}")):
        [run] = [line for line in lines(done) if " 100 faults: " in line]
        assert re.fullmatch(r"k7wav: loader\.(k7|wav): " + place + r".*: 100 faults: .*", run), run
        assert len(lines(done)) <= 3, lines(done)  # the run, and the notes of a tape with no header and no end
