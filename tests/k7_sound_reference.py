"""A second, independent writer of the cassette sound, written from the facts of each machine's tape,
to check the recording reader against sound that no code of the kit made.

MO5: biphase at 1200 bit/s, the level flips at every bit boundary and once more in the middle of a 1
bit; bytes most significant bit first, unframed. TO7-70: a 0 bit is 5 periods of 4500 Hz, a 1 bit 7
periods of 6300 Hz (1/900 s each); bytes framed as a 0 start bit, 8 data bits least significant first
and two 1 stop bits."""
import array
import math
import wave

SYNC = {"mo5": b"\x3c\x5a", "to7": b"\x01\x3c"}
BIAS = {"mo5": 2, "to7": 0}
HEADER, DATA, END = 0x00, 0x01, 0xFF


def split_blocks(image, machine):
    """The blocks of a K7 image: (bytes from its leader to its checksum, offset of its sync bytes)."""
    found, at = [], 0
    while True:
        sync = image.find(SYNC[machine], at)
        if sync < 0 or sync + 4 > len(image):
            return found
        end = sync + 4 + (image[sync + 3] - BIAS[machine]) % 256 + 1
        found.append((image[at:end], sync - at))
        at = end


class Tape:
    """The flips of a square wave, and the times of the blocks' sync bytes, in seconds."""

    def __init__(self, start):
        self.time = start
        self.flips = []
        self.syncs = []

    def mo5_bit(self, bit):
        self.flips.append(self.time)
        if bit:
            self.flips.append(self.time + 1 / 2400)
        self.time += 1 / 1200

    def to7_bit(self, bit):
        frequency, periods = (6300, 7) if bit else (4500, 5)
        self.flips.extend(self.time + k / (2 * frequency) for k in range(2 * periods))
        self.time += 1 / 900

    def mo5_byte(self, byte):
        for i in range(7, -1, -1):
            self.mo5_bit(byte >> i & 1)

    def to7_byte(self, byte):
        for bit in [0] + [byte >> i & 1 for i in range(8)] + [1, 1]:
            self.to7_bit(bit)


def tape_of(image, machine, start=0.5, data_gap=1.0):
    """The sound of `image` as flips: the motor gaps a machine expects around each block."""
    tape = Tape(start)
    mo5 = machine == "mo5"
    bit, byte = (tape.mo5_bit, tape.mo5_byte) if mo5 else (tape.to7_bit, tape.to7_byte)
    settle = 0 if mo5 else 1  # the bit the gaps are made of
    for block, sync in split_blocks(image, machine):
        kind = block[sync + 2]
        before = (1200 if mo5 else 1000) if kind != DATA else round(data_gap * (1200 if mo5 else 900))
        for _ in range(before):
            bit(settle)
        for i, value in enumerate(block):
            if i == sync:
                tape.syncs.append(tape.time)
            byte(value)
        if kind != DATA:
            for _ in range(1800 if mo5 else 1000):
                bit(settle)
    return tape


def write_wav(path, image, machine, rate=44100, bits=16, amplitude=0.7, silence=0.5):
    """Writes the sound of `image` to `path` as a mono WAV file; returns the times of its blocks' sync
    bytes, in seconds."""
    tape = tape_of(image, machine, start=silence)
    full = 127 if bits == 8 else 32767
    high, low = round(amplitude * full), -round(amplitude * full)
    samples = array.array("h")
    samples.extend([0] * round(silence * rate))
    level = low
    for i, flip in enumerate(tape.flips):
        until = tape.flips[i + 1] if i + 1 < len(tape.flips) else tape.time
        level = high if level == low else low
        samples.extend([level] * (math.ceil(until * rate) - len(samples)))
    samples.extend([0] * round(silence * rate))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        if bits == 8:
            out.writeframes(bytes((s + 128) & 0xFF for s in samples))
        else:
            out.writeframes(samples.tobytes())
    return tape.syncs


def silence_over(path, start, length):
    """Writes silence over `length` seconds of the recording at `path` from `start`: a dropout."""
    with wave.open(str(path), "rb") as sound:
        params = sound.getparams()
        frames = bytearray(sound.readframes(params.nframes))
    width = params.sampwidth * params.nchannels
    first, count = round(start * params.framerate), round(length * params.framerate)
    frames[first * width:(first + count) * width] = bytes(count * width)
    with wave.open(str(path), "wb") as sound:
        sound.setparams(params)
        sound.writeframes(bytes(frames))


def bits_of_sound(path, machine):
    """The bits of a square wave as k7wav writes it, as a string of 0 and 1: each half period told
    long or short by its length (use a high rate for the TO7's tones)."""
    with wave.open(str(path)) as sound:
        rate = sound.getframerate()
        assert sound.getsampwidth() == 2 and sound.getnchannels() == 1
        samples = array.array("h", sound.readframes(sound.getnframes()))
    halves, level, length = [], None, 0
    for sample in samples:
        if sample == level:
            length += 1
            continue
        if level:  # silence is no half period
            halves.append(length)
        level, length = sample, 1
    if level:
        halves.append(length)
    mo5 = machine == "mo5"
    limit = rate * (0.75 / 1200 if mo5 else (1 / 9000 + 1 / 12600) / 2)
    bits, i = [], 0
    while i < len(halves):
        long = halves[i] > limit
        if mo5:
            bits.append("0" if long else "1")
            i += 1 if long else 2
        else:
            run = 1
            while i + run < len(halves) and (halves[i + run] > limit) == long:
                run += 1
            bits.append(("0" if long else "1") * (run // (10 if long else 14)))
            i += run
    return "".join(bits)


def bits_of_bytes(data, machine):
    """The bits that `data` gives on tape, as bits_of_sound writes them."""
    if machine == "mo5":
        return "".join(f"{byte:08b}" for byte in data)
    return "".join("0" + f"{byte:08b}"[::-1] + "11" for byte in data)
