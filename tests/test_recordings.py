"""k7cat reading recordings as a user meets it: the sound of images the converters made, from two
writers that share no code with the reader (castool, and tests/k7_sound_reference.py), through what a
real tape and recorder do to it, made with sox. Each recording must give the listing that its image
gives, with no fault."""
import re
import shutil
import subprocess
import wave

import pytest

from conftest import run
from k7_sound_reference import split_blocks, write_wav

LONG = b"".join(b'%d PRINT "LINE %d OF A LISTING LONGER THAN A BLOCK"\r\n' % (n, n) for n in range(10, 400, 10))
SHORT = b'10 PRINT "HELLO"\r\n20 GOTO 10\r\n'
MACHINES = ("mo5", "to7")

needs_sox = pytest.mark.skipif(shutil.which("sox") is None, reason="sox is not installed")
needs_castool = pytest.mark.skipif(shutil.which("castool") is None, reason="castool is not installed")


def sox(*args):
    subprocess.run(["sox", *map(str, args)], check=True, capture_output=True)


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
