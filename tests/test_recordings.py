"""k7cat reading recordings as a user meets it: the sound of images the converters made, from two
writers that share no code with the reader (castool, and tests/k7_sound_reference.py), through what a
real tape and recorder do to it, made with sox. Each recording must give the listing that its image
gives, with no fault."""
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import run
from k7_sound_reference import silence_over, split_blocks, write_wav
from test_k7cat import LAYOUTS

LONG = b"".join(b'%d PRINT "LINE %d OF A LISTING LONGER THAN A BLOCK"\r\n' % (n, n) for n in range(10, 400, 10))
SHORT = b'10 PRINT "HELLO"\r\n20 GOTO 10\r\n'
MACHINES = ("mo5", "to7")

needs_sox = pytest.mark.skipif(shutil.which("sox") is None, reason="sox is not installed")
needs_castool = pytest.mark.skipif(shutil.which("castool") is None, reason="castool is not installed")


def sox(*args):
    """sox in its repeatable mode: the same noise on every run, so that a failure can be run again."""
    subprocess.run(["sox", "-R", *map(str, args)], check=True, capture_output=True)


def rms(path):
    stat = subprocess.run(["sox", str(path), "-n", "stat"], capture_output=True, text=True).stderr
    return float(re.search(r"RMS\s+amplitude:\s+([0-9.]+)", stat).group(1))


def seconds(path):
    return float(subprocess.run(["soxi", "-D", str(path)], capture_output=True, text=True, check=True).stdout)


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    """The converters' images of LONG (several data blocks) and SHORT, and k7cat's text of each."""
    folder = tmp_path_factory.mktemp("images")
    (folder / "long.txt").write_bytes(LONG)
    (folder / "short.txt").write_bytes(SHORT)
    made = {}
    for machine in MACHINES:
        for stem in ("long", "short"):
            assert run(f"bandrel_{machine}", f"{stem}.txt", cwd=folder).returncode == 0
            image = folder / f"{stem.upper()}_{machine.upper()}.K7"
            listed = run("k7cat", image.name, cwd=folder)
            assert listed.returncode == 0
            made[machine, stem] = (image, listed.stdout)
    return made


def castool_sound(image, machine, out):
    subprocess.run(["castool", "convert", machine, str(image), str(out)], check=True, capture_output=True)


def reference_sound(image, machine, out, rate=44100, bits=16):
    return write_wav(out, image.read_bytes(), machine, rate=rate, bits=bits)


WRITERS = {"castool": castool_sound, "reference": reference_sound}


# What a tape and its recorder do to the sound, each made with sox from the writer's sound `src`.
def effects(*args):
    return lambda src, out, machine, tmp: sox(src, out, *args)


def stored_as(*args):
    return lambda src, out, machine, tmp: sox(src, *args, out)


def mixed(synth, relative_rms):
    """The sound at half its level mixed with `synth` (sox synth arguments) at `relative_rms` of it."""
    def make(src, out, machine, tmp):
        other = tmp / "other.wav"
        sox(src, other, "synth", *synth)
        scale = 0.5 * rms(src) * relative_rms / rms(other)
        sox("-m", "-v", 0.5, src, "-v", scale, other, out)
    return make


def drifting(speeds):
    """The tape's speed changing piece by piece over the recording."""
    def make(src, out, machine, tmp):
        length = seconds(src) / len(speeds)
        pieces = []
        for i, speed in enumerate(speeds):
            piece = tmp / f"piece{i}.wav"
            sox(src, piece, "trim", i * length, length, "speed", speed)
            pieces.append(piece)
        sox(*pieces, out)
    return make


def band(mo5, to7):
    return lambda src, out, machine, tmp: sox(src, out, *(mo5 if machine == "mo5" else to7))


def chained(*steps):
    def make(src, out, machine, tmp):
        for i, step in enumerate(steps):
            target = out if i == len(steps) - 1 else tmp / f"step{i}.wav"
            step(src, target, machine, tmp)
            src = target
    return make


def stereo(tape_on_right):
    def make(src, out, machine, tmp):
        other = tmp / "quiet.wav"
        sox(src, other, "synth", "pinknoise", "vol", 0.02)
        sox("-M", *((other, src) if tape_on_right else (src, other)), out)
    return make


NOISE_12DB = mixed(("whitenoise",), 10 ** (-12 / 20))
DISTORTIONS = {
    "as-written": effects(),
    "polarity-inverted": effects("vol", -1),
    "dc-offset": effects("vol", 0.5, "dcshift", 0.3),
    "full-scale": effects("gain", "-n"),
    "at-minus-40-dbfs": effects("gain", "-n", -40),
    "level-changing-slowly": effects("vol", 0.5, "tremolo", 0.2, 70),
    "speed-plus-8-percent": effects("speed", 1.08),
    "speed-minus-8-percent": effects("speed", 0.92),
    "wow-drifting-1-percent": drifting([1.0, 1.0025, 1.005, 1.0075, 1.01, 1.0075, 1.005, 1.0025]),
    "white-noise-12-db": NOISE_12DB,
    "hum-50-hz": mixed(("sine", 50), 0.5),
    "band-limited": band(("sinc", "300-8000"), ("sinc", "300-10000")),
    "rounded-edges": band(("lowpass", "-1", 2000), ("lowpass", "-1", 6000)),
    "speed-noise-and-band": chained(effects("speed", 0.95), NOISE_12DB,
                                    band(("sinc", "300-8000"), ("sinc", "300-10000"))),
    "float-32": stored_as("-e", "floating-point", "-b", 32),
    "pcm-24": stored_as("-b", 24),
    "pcm-8": stored_as("-b", 8),
    "tape-on-the-left": stereo(False),
    "tape-on-the-right": stereo(True),
}


@needs_sox
@needs_castool
@pytest.mark.parametrize("writer", sorted(WRITERS))
@pytest.mark.parametrize("machine", MACHINES)
@pytest.mark.parametrize("distortion", list(DISTORTIONS))
def test_every_block_is_recovered_from_a_distorted_recording(images, tmp_path, writer, machine, distortion):
    image, text = images[machine, "long"]
    written = tmp_path / "written.wav"
    WRITERS[writer](image, machine, written)
    recording = tmp_path / "recording.wav"
    DISTORTIONS[distortion](written, recording, machine, tmp_path)
    read = run("k7cat", recording.name, cwd=tmp_path)
    assert (read.returncode, read.stderr.decode()) == (0, "")
    assert read.stdout == text


@pytest.mark.parametrize("bits", (8, 16))
@pytest.mark.parametrize("machine,rate", [("mo5", 8000), ("mo5", 11025)] +
                         [(m, r) for m in MACHINES for r in (22050, 44100, 96000)])
def test_every_rate_and_sample_size_reads_back(images, tmp_path, machine, rate, bits):
    image, text = images[machine, "long"]
    reference_sound(image, machine, tmp_path / "tape.wav", rate=rate, bits=bits)
    read = run("k7cat", "tape.wav", cwd=tmp_path)
    assert (read.returncode, read.stderr.decode(), read.stdout) == (0, "", text)


@needs_sox
@needs_castool
@pytest.mark.parametrize("writer", sorted(WRITERS))
@pytest.mark.parametrize("machine", MACHINES)
def test_sound_between_files_is_no_fault_and_every_file_is_read(images, tmp_path, writer, machine):
    """Two files on one recording, with silence, clicks, noise bursts and chirps between them."""
    parts = []
    for stem in ("long", "short"):
        part = tmp_path / f"{stem}.wav"
        WRITERS[writer](images[machine, stem][0], machine, part)
        parts.append(part)
    rate = int(subprocess.run(["soxi", "-r", str(parts[0])], capture_output=True, text=True).stdout)
    between = []
    for i, synth in enumerate((["1", "sine", "0"],                                  # silence
                               ["0.4", "pinknoise", "vol", "0.5"],                  # a burst of noise
                               ["0.003", "square", "300", ":", "0.3", "sine", "0"],  # a click, then quiet
                               ["0.8", "sine", "200-3000", "vol", "0.4"],           # a chirp, like a voice
                               ["0.5", "pinknoise", "tremolo", "6", "90"],          # syllables of noise
                               ["0.5", "sine", "0"])):
        piece = tmp_path / f"between{i}.wav"
        if ":" in synth:
            click, rest = synth[:synth.index(":")], synth[synth.index(":") + 1:]
            sox("-n", "-r", rate, "-b", 16, "-c", 1, tmp_path / "click.wav", "synth", *click)
            sox("-n", "-r", rate, "-b", 16, "-c", 1, tmp_path / "rest.wav", "synth", *rest)
            sox(tmp_path / "click.wav", tmp_path / "rest.wav", piece)
        else:
            sox("-n", "-r", rate, "-b", 16, "-c", 1, piece, "synth", *synth)
        between.append(piece)
    sox(parts[0], *between, parts[1], tmp_path / "both.wav")
    read = run("k7cat", "both.wav", cwd=tmp_path)
    assert (read.returncode, read.stderr.decode()) == (0, "")
    assert read.stdout == images[machine, "long"][1] + images[machine, "short"][1]


@pytest.mark.parametrize("machine", MACHINES)
def test_a_dropout_in_a_data_block_is_one_fault_at_its_time(images, tmp_path, machine):
    image, text = images[machine, "long"]
    syncs = reference_sound(image, machine, tmp_path / "tape.wav")
    damaged = 2  # the second data block
    silence_over(tmp_path / "tape.wav", syncs[damaged] + 0.6, 0.020)
    read = run("k7cat", "tape.wav", cwd=tmp_path)
    assert read.returncode == 1
    lines = read.stderr.decode().splitlines()
    assert len(lines) == 1, lines
    found = re.fullmatch(r"k7cat: tape\.wav: at (\d+):(\d\d\.\d\d\d), block 2 of LONG\.BAS: checksum .*", lines[0])
    assert found, lines[0]
    assert abs(int(found.group(1)) * 60 + float(found.group(2)) - syncs[damaged]) <= 0.005
    # Every other block's lines are still out, in order.
    blocks = split_blocks(image.read_bytes(), machine)
    out = read.stdout
    for i, (block, sync) in enumerate(blocks):
        if block[sync + 2] != 0x01 or i == damaged:
            continue
        payload = block[sync + 4:-1].lstrip(b"\r") if i == 1 else block[sync + 4:-1]
        piece = payload.replace(b"\r", b"\n")
        assert piece in out
        out = out[out.index(piece) + len(piece):]


@pytest.mark.parametrize("machine", MACHINES)
def test_a_block_cut_by_lost_sound_still_gives_what_was_heard(images, tmp_path, machine):
    image, _ = images[machine, "long"]
    syncs = reference_sound(image, machine, tmp_path / "tape.wav")
    damaged = 2  # the second data block, its sound lost from 0.6 s in for longer than the clock bridges
    silence_over(tmp_path / "tape.wav", syncs[damaged] + 0.6, 0.200)
    read = run("k7cat", "tape.wav", cwd=tmp_path)
    assert read.returncode == 1
    lines = read.stderr.decode().splitlines()
    assert len(lines) == 1, lines
    found = re.fullmatch(r"k7cat: tape\.wav: at (\d+):(\d\d\.\d\d\d), block 2 of LONG\.BAS: "
                         r"the sound is lost after (\d+) of (\d+) bytes", lines[0])
    assert found, lines[0]
    assert abs(int(found.group(1)) * 60 + float(found.group(2)) - syncs[damaged]) <= 0.005
    blocks = split_blocks(image.read_bytes(), machine)
    block, sync = blocks[damaged]
    heard, length = int(found.group(3)), int(found.group(4))
    assert length == len(block) - sync - 2
    # 0.6 s of a block's sound: its bytes heard come before the sound was lost, not after.
    bytes_per_second = 1200 / 8 if machine == "mo5" else 900 / 11
    assert abs(heard - 0.6 * bytes_per_second) <= 3
    # The lines of the damaged block heard whole, and every other block, are out in order.
    out = read.stdout
    for i, (block, sync) in enumerate(blocks):
        if block[sync + 2] != 0x01:
            continue
        payload = block[sync + 4:-1].lstrip(b"\r") if i == 1 else block[sync + 4:-1]
        if i == damaged:
            payload = payload[:payload.rindex(b"\r", 0, heard - 2 - 2)]
        piece = payload.replace(b"\r", b"\n")
        assert piece in out
        out = out[out.index(piece) + len(piece):]


LONE_SYNC = "a block cut by the next leader right after its sync bytes"


@pytest.mark.parametrize("machine", MACHINES)
def test_sync_bytes_that_the_next_leader_follows_at_once_are_one_fault_and_hide_no_block(images, tmp_path, machine):
    """Sync bytes behind their leader, then the leader of a data block at once (on the MO5 its type
    is the filler): one line at their time, and the data block after them is read whole, from the
    image, from its sound and from the image of that sound."""
    image, text = images[machine, "long"]
    layout = LAYOUTS[machine]
    blocks = split_blocks(image.read_bytes(), machine)
    second = sum(len(block) for block, _ in blocks[:2])  # where the second data block's leader starts
    lone = bytes([layout.filler]) * layout.leader + layout.sync
    (tmp_path / "lone.k7").write_bytes(image.read_bytes()[:second] + lone + image.read_bytes()[second:])
    assert run("k7wav", "lone.k7", cwd=tmp_path).returncode == 1
    assert run("k7wav", "-o", "back.k7", "lone.wav", cwd=tmp_path).returncode == 1
    for name, place in (("lone.k7", f"byte {second + layout.leader}"), ("lone.wav", r"at \d+:\d\d\.\d{3}"),
                        ("back.k7", r"byte \d+")):
        read = run("k7cat", name, cwd=tmp_path)
        assert (read.returncode, read.stdout) == (1, text), name
        told = read.stderr.decode().splitlines()
        assert len(told) == 1, told
        assert re.fullmatch(rf"k7cat: {re.escape(name)}: {place}, block 2 of LONG\.BAS: {LONE_SYNC}", told[0]), told


LONE_SYNC_NOISE = sorted((Path(__file__).parent / "data" / "lone_sync").glob("*.wav"))


@pytest.mark.parametrize("noise", LONE_SYNC_NOISE, ids=lambda path: path.stem)
def test_noise_with_sync_bytes_that_the_next_leader_follows_at_once_tells_them_once(tmp_path, noise):
    """Noise in which sync bytes are followed at once by the next leader, found by fuzzing: no block
    of nothing, but one line, and status 1, from k7cat and k7wav alike and from the image k7wav
    writes, whose listing is the recording's."""
    assert len(LONE_SYNC_NOISE) == 7
    shutil.copy(noise, tmp_path / "noise.wav")
    listed = run("k7cat", "-l", "noise.wav", cwd=tmp_path)
    written = run("k7wav", "-o", "noise.k7", "noise.wav", cwd=tmp_path)
    relisted = run("k7cat", "-l", "noise.k7", cwd=tmp_path)
    assert relisted.stdout == listed.stdout
    for done, prefix, place in ((listed, "k7cat: noise.wav", r"at \d+:\d\d\.\d{3}"),
                                (written, "k7wav: noise.wav", r"at \d+:\d\d\.\d{3}"),
                                (relisted, "k7cat: noise.k7", r"byte \d+")):
        assert done.returncode == 1, done.stderr
        told = [line for line in done.stderr.decode().splitlines() if line.endswith(LONE_SYNC)]
        assert len(told) == 1, done.stderr
        assert re.fullmatch(rf"{prefix}: {place}(, block \d+ of .*)?: {LONE_SYNC}", told[0]), told[0]


@pytest.mark.parametrize("option", ("-l", "--raw"))
@pytest.mark.parametrize("machine", MACHINES)
def test_list_and_raw_read_a_recording_as_its_image(images, tmp_path, machine, option):
    image, _ = images[machine, "long"]
    reference_sound(image, machine, tmp_path / "tape.wav")
    shutil.copy(image, tmp_path / "tape.k7")
    from_image = run("k7cat", option, "tape.k7", cwd=tmp_path)
    from_sound = run("k7cat", option, "tape.wav", cwd=tmp_path)
    assert (from_sound.returncode, from_sound.stderr, from_sound.stdout) == (0, b"", from_image.stdout)


@needs_sox
@pytest.mark.parametrize("make,args,message", [
    (["-e", "a-law"], [],
     "a WAV file in format 6 with 8-bit samples: PCM of 8, 16, 24 or 32 bits or 32-bit float expected"),
    (["-r", "4000"], [], "a WAV file at 4000 Hz: 8000 to 192000 Hz expected"),
    (["-r", "11025"], ["-m", "to7"], "a WAV file at 11025 Hz: a TO7 tape needs at least 22050 Hz"),
    ([], [], "no MO5 or TO7 block found in the recording"),
    ([], ["-m", "mo5"], "no MO5 block found in the recording"),
])
def test_a_recording_that_cannot_be_read_is_one_line_and_status_2(tmp_path, make, args, message):
    sox("-n", "-r", 44100, "-b", 16, "-c", 1, tmp_path / "noise.wav", "synth", 2, "pinknoise", "vol", 0.3)
    sox(tmp_path / "noise.wav", *make, tmp_path / "sound.wav")
    read = run("k7cat", *args, "sound.wav", cwd=tmp_path)
    assert (read.returncode, read.stdout, read.stderr.decode()) == (2, b"", f"k7cat: sound.wav: {message}\n")


def test_the_contents_tell_a_recording_not_the_name(images, tmp_path):
    image, text = images["mo5", "short"]
    reference_sound(image, "mo5", tmp_path / "tape.k7")
    shutil.copy(image, tmp_path / "image.wav")
    for name in ("tape.k7", "image.wav"):
        read = run("k7cat", name, cwd=tmp_path)
        assert (read.returncode, read.stderr, read.stdout) == (0, b"", text)


@needs_sox
@pytest.mark.parametrize("machine", MACHINES)
@pytest.mark.parametrize("distortion", ["white-noise-12-db", "speed-plus-8-percent", "speed-minus-8-percent",
                                        "band-limited", "rounded-edges", "speed-noise-and-band"])
def test_blocks_no_rom_loads_are_recovered_from_a_distorted_recording(tmp_path, machine, distortion):
    """Blocks of every type and with every fault, cut ones among them, as k7wav makes their sound.
    (On the MO5, whose sound falls silent after the leader that ends a block the image cuts, the
    noise of a noisy recording may follow that leader as a block: the image here ends after a block.)"""
    from test_k7wav import blocks_of, faulty_tape
    image, kept, _ = faulty_tape(machine, cut_at_end=machine == "to7")
    (tmp_path / "game.k7").write_bytes(image)
    assert run("k7wav", "-o", "written.wav", "game.k7", cwd=tmp_path).returncode == 1
    DISTORTIONS[distortion](tmp_path / "written.wav", tmp_path / "recording.wav", machine, tmp_path)
    back = run("k7wav", "-o", "back.k7", "recording.wav", cwd=tmp_path)
    assert back.returncode == 1
    assert blocks_of((tmp_path / "back.k7").read_bytes(), machine) == kept
