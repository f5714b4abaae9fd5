"""A second, independent writer of tokenized BASIC programs as the MO5 and the TO7-70 save them, to
check k7cat's listings against. Its keyword tables are typed here, not taken from k7cat."""
import unicodedata

MO5_STATEMENTS = """
80 END, 81 FOR, 82 NEXT, 83 DATA, 84 DIM, 85 READ, 87 GO, 88 RUN, 89 IF, 8A RESTORE,
8B RETURN, 8C REM, 8D ', 8E STOP, 8F ELSE, 90 TRON, 91 TROFF, 92 DEFSTR, 93 DEFINT, 94 DEFSNG,
96 ON, 97 TUNE, 98 ERROR, 99 RESUME, 9A AUTO, 9B DELETE, 9C LOCATE, 9D CLS, 9E CONSOLE,
9F PSET, A0 MOTOR, A1 SKIPF, A2 EXEC, A3 BEEP, A4 COLOR, A5 LINE, A6 BOX, A8 ATTRB,
A9 DEF, AA POKE, AB PRINT, AC CONT, AD LIST, AE CLEAR, AF DOS, B1 NEW, B2 SAVE, B3 LOAD,
B4 MERGE, B5 OPEN, B6 CLOSE, B7 INPEN, B8 PEN, B9 PLAY, BA TAB(, BB TO, BC SUB, BD FN, BE SPC(,
BF USING, C0 USR, C1 ERL, C2 ERR, C3 OFF, C4 THEN, C5 NOT, C6 STEP, C7 +, C8 -, C9 *, CA /, CB ^,
CC AND, CD OR, CE XOR, CF EQV, D0 IMP, D1 MOD, D2 @, D3 >, D4 =, D5 <"""

MO5_FUNCTIONS = """
80 SGN, 81 INT, 82 ABS, 83 FRE, 84 SQR, 85 LOG, 86 EXP, 87 COS, 88 SIN, 89 TAN, 8A PEEK, 8B LEN,
8C STR$, 8D VAL, 8E ASC, 8F CHR$, 90 EOF, 91 CINT, 94 FIX, 95 HEX$,
97 STICK, 98 STRIG, 99 GR$, 9A LEFT$, 9B RIGHT$, 9C MID$, 9D INSTR, 9E VARPTR, 9F RND,
A0 INKEY$, A1 INPUT, A2 CSRLIN, A3 POINT, A4 SCREEN, A5 POS, A6 PTRIG"""

TO7_STATEMENTS = "86 LET, 95 DEFDBL, 97 WAIT, A7 UNMASK, AF WHILE, B0 WEND"
TO7_FUNCTIONS = "92 CSNG, 93 CDBL, 96 OCT$"

BASIC128_STATEMENTS = """
AF INTERVAL, B0 KEY, D6 DSKINI, D7 DSKO$, D8 KILL, D9 NAME, DA FIELD, DB LSET, DC RSET, DD PUT,
DE GET, DF VERIFY, E0 DEVICE, E1 DIR, E2 FILES, E3 WRITE, E4 UNLOAD, E5 BACKUP, E6 COPY, E7 CIRCLE,
E8 PAINT, E9 RESET, EA RENUM, EB SWAP, EC DENSITY, ED WINDOW, EE PATTERN, EF DO, F0 LOOP, F1 EXIT,
F2 INMOUSE, F3 MOUSE, F4 CHAIN, F5 COMMON, F6 SEARCH, F7 FWD, F8 TURTLE"""
BASIC128_FUNCTIONS = """
A7 DSKF, A8 CVI, A9 CVS, AA CVD, AB MKI$, AC MKS$, AD MKD$, AE LOC, AF LOF, B0 SPACE$,
B1 STRING$, B2 DSKI$, B3 FKEY$, B4 MIN(, B5 MAX(, B6 ATN, B7 CRUNCH$, B8 MTRIG, B9 EVAL,
BA PALETTE, BB BANK, BC HEAD, BD ROT, BE SHOW, BF ZOOM, C0 TRACE"""


def codes(text):
    """{code: name} of a list written "80 END, 81 FOR"."""
    table = {}
    for entry in text.replace("\n", " ").split(", "):
        code, name = entry.strip().split(" ", 1)
        table[int(code, 16)] = name
    return table


def merged(*tables):
    out = {}
    for table in tables:
        out.update(table)
    return out


STATEMENTS = {
    "mo5": codes(MO5_STATEMENTS),
    "to7": merged(codes(MO5_STATEMENTS), codes(TO7_STATEMENTS)),
    "basic128": merged(codes(MO5_STATEMENTS), codes(TO7_STATEMENTS), codes(BASIC128_STATEMENTS)),
}
FUNCTIONS = {
    "mo5": codes(MO5_FUNCTIONS),
    "to7": merged(codes(MO5_FUNCTIONS), codes(TO7_FUNCTIONS)),
    "basic128": merged(codes(MO5_FUNCTIONS), codes(TO7_FUNCTIONS), codes(BASIC128_FUNCTIONS)),
}

REM, APOSTROPHE, ELSE, PRINT = 0x8C, 0x8D, 0x8F, 0xAB
ACCENTS = {"\u0300": 0x41, "\u0301": 0x42, "\u0302": 0x43, "\u0308": 0x48, "\u0327": 0x4B}


class Piece:
    """Part of a line: its bytes as stored, and its text as LIST shows it (UTF-8)."""

    def __init__(self, stored: bytes, listed: bytes):
        self.stored, self.listed = stored, listed


def T(text):
    """Characters stored as typed (ASCII, or any bytes inside quotes and after REM)."""
    data = text.encode("latin-1") if isinstance(text, str) else text
    return Piece(data, data)


def code_of(tables, name):
    """The code of `name` in the first of the MO5's, the TO7's and BASIC 128's tables to hold it."""
    return next(c for dialect in ("mo5", "to7", "basic128") for c, n in tables[dialect].items() if n == name)


def K(name):
    """A statement or operator; ELSE and ' come with the colon the machine stores before them."""
    code = code_of(STATEMENTS, name)
    colon = b":" if code in (ELSE, APOSTROPHE) else b""
    return Piece(colon + bytes([code]), name.encode())


def F(name):
    code = code_of(FUNCTIONS, name)
    return Piece(bytes([0xFF, code]), name.encode())


def A(letter):
    """An accented letter ("é"), stored as 16, the accent and the letter."""
    base, mark = unicodedata.normalize("NFD", letter)
    return Piece(bytes([0x16, ACCENTS[mark], ord(base)]), letter.encode())


def QUESTION():
    """'?', which the machine stores as PRINT."""
    return Piece(bytes([PRINT]), b"PRINT")


def Raw(stored, listed):
    return Piece(stored, listed)


def listed(lines, line_end=b"\n"):
    """What LIST shows of `lines` [(number, [pieces])]."""
    return b"".join(b"%d " % number + b"".join(p.listed for p in pieces) + line_end for number, pieces in lines)


KEY1 = [0x80, 0x19, 0x56, 0xAA, 0x80, 0x76, 0x22, 0xF1, 0x82, 0x38, 0xAA]
KEY2 = [0x86, 0x1E, 0xD7, 0xBA, 0x87, 0x99, 0x26, 0x64, 0x87, 0x23, 0x34, 0x58, 0x86]


def enciphered(data: bytes) -> bytes:
    """The bytes as a protected SAVE stores them: deciphering gives
    b = ((e - i2) ^ K2[i2] ^ K1[i1]) + i1, so e = ((b - i1) ^ K1[i1] ^ K2[i2]) + i2."""
    out, i1, i2 = bytearray(), 11, 13
    for b in data:
        out.append(((((b - i1) % 256) ^ KEY1[i1 - 1] ^ KEY2[i2 - 1]) + i2) % 256)
        i1 = 11 if i1 == 1 else i1 - 1
        i2 = 13 if i2 == 1 else i2 - 1
    return bytes(out)


def stored_lines(lines, start=0x25A9):
    """The lines as stored, each with its link (the address of the next line), from `start`."""
    out, address = bytearray(), start
    for number, pieces in lines:
        text = b"".join(p.stored for p in pieces)
        address += 4 + len(text) + 1
        out += address.to_bytes(2, "big") + number.to_bytes(2, "big") + text + b"\x00"
    return bytes(out)


def program(lines, protected=False, after=b"", body=None):
    """A tokenized file's payload: marker, length, the lines (or `body`), the end link, `after`."""
    data = (stored_lines(lines) if body is None else body) + b"\x00\x00" + after
    if protected:
        data = enciphered(data)
    return bytes([0xFE if protected else 0xFF]) + len(data).to_bytes(2, "big") + data
