"""bandrel_mo5 and bandrel_to7 run as a user runs them: in a scratch directory, in console mode."""
import os
import shutil
import subprocess

import pytest

from conftest import console_env, program, run

MACHINES = ("mo5", "to7")
LISTING = b"10 PRINT\r\n20 END\r\n"
# The images of LISTING in a file named hello.txt.
HELLO_IMAGES = {
    "mo5": bytes.fromhex("01" * 16 + "3c5a0010" "48454c4c4f202020" "424153" "00ffff" "58"
                         + "01" * 16 + "3c5a0113" "0d3130205052494e540d323020454e440d" "72"
                         + "01" * 16 + "3c5aff02" "00"),
    "to7": bytes.fromhex("ff" * 10 + "013c0014" "48454c4c4f202020" "424153" "00ffff" "000000000000" "bc"
                         + "ff" * 10 + "013c0111" "0d3130205052494e540d323020454e440d" "a0"
                         + "ff" * 10 + "013cff00" "ff"),
}


def usage(machine):
    m = machine.upper()
    return f"Aide :\nBANDREL_{m} NOMDUFICHIERTEXT.TXT\nDonne -> NOMDUFICHIER_{m}.K7\n".encode()


def locked(name):
    return f"Aide :\nLe fichier {name}\nest vérouillé par une autre application\n".encode()


def convert(machine, *args, cwd, env=None):
    return run(f"bandrel_{machine}", *args, cwd=cwd, env=env)


def names(directory):
    return sorted(os.listdir(directory))


@pytest.fixture(params=MACHINES)
def machine(request):
    return request.param


@pytest.fixture
def hello(tmp_path):
    (tmp_path / "hello.txt").write_bytes(LISTING)
    return tmp_path


def test_worked_example_is_written_silently(machine, hello):
    done = convert(machine, "hello.txt", cwd=hello)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    assert (hello / f"HELLO_{machine.upper()}.K7").read_bytes() == HELLO_IMAGES[machine]
    assert names(hello) == [f"HELLO_{machine.upper()}.K7", "hello.txt"]


@pytest.mark.parametrize("arguments, layout", [
    ([], {}),
    (["none.txt"], {}),
    (["folder"], {"folder/": None}),
    (["empty.txt"], {"empty.txt": b""}),
    (["MES", "LISTES.TXT"], {"MES.TXT": LISTING}),
    (["/?"], {}),
    (['""'], {}),
    (["   "], {}),
], ids=["no argument", "nothing at the path", "a folder", "0-byte file", "two words naming nothing",
        "an option-like text", "only quotes", "only spaces"])
def test_usage_box_and_status_1(machine, tmp_path, arguments, layout):
    for name, content in layout.items():
        if content is None:
            (tmp_path / name).mkdir()
        else:
            (tmp_path / name).write_bytes(content)
    before = names(tmp_path)
    done = convert(machine, *arguments, cwd=tmp_path)
    assert (done.returncode, done.stderr) == (1, usage(machine))
    assert names(tmp_path) == before


@pytest.mark.parametrize("arguments, folder", [
    (['"MES LISTES/hello.txt"'], "MES LISTES"),
    (["MES", "LISTES/hello.txt"], "MES LISTES"),
    (['MES"LISTES/hello.txt'], "MESLISTES"),
], ids=["quoted path with spaces", "two words forming a path", "quote inside the path"])
def test_paths_from_the_command_line(machine, tmp_path, arguments, folder):
    (tmp_path / folder).mkdir()
    (tmp_path / folder / "hello.txt").write_bytes(LISTING)
    done = convert(machine, *arguments, cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / f"HELLO_{machine.upper()}.K7").read_bytes() == HELLO_IMAGES[machine]


def test_long_form_holds_254_characters_at_most(machine, tmp_path):
    # Folders of 50 characters bring the path to exactly 254, then 255 characters.
    for length, status in ((254, 0), (255, 1)):
        folder = tmp_path / str(length)
        segments = ["d" * 49] * 4
        name = "h" * (length - 4 * 50 - 4) + ".txt"
        (folder.joinpath(*segments)).mkdir(parents=True)
        relative = "/".join(segments + [name])
        assert len(relative) == length
        (folder / relative).write_bytes(LISTING)
        done = convert(machine, relative, cwd=folder)
        assert done.returncode == status, length
        stem = name[:-4].upper()
        assert (folder / f"{stem}_{machine.upper()}.K7").exists() == (status == 0)


def test_image_name_of_255_bytes(machine, tmp_path):
    stem = "p" * 248  # + "_MO5.K7" gives the longest name a file can have
    (tmp_path / f"{stem}.txt").write_bytes(LISTING)
    done = convert(machine, f"{stem}.txt", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert len(f"{stem.upper()}_{machine.upper()}.K7") == 255
    assert names(tmp_path) == sorted([f"{stem}.txt", f"{stem.upper()}_{machine.upper()}.K7"])


def test_image_goes_to_the_current_directory_and_replaces_an_older_one(machine, tmp_path):
    (tmp_path / "listes").mkdir()
    (tmp_path / "listes" / "hello.txt").write_bytes(LISTING)
    (tmp_path / "work").mkdir()
    older = tmp_path / "work" / f"HELLO_{machine.upper()}.K7"
    older.write_bytes(b"x" * 10000)
    done = convert(machine, "../listes/hello.txt", cwd=tmp_path / "work")
    assert done.returncode == 0
    assert older.read_bytes() == HELLO_IMAGES[machine]
    assert names(tmp_path / "work") == [older.name]
    assert names(tmp_path / "listes") == ["hello.txt"]


def test_read_only_older_image_is_kept(machine, hello):
    older = hello / f"HELLO_{machine.upper()}.K7"
    older.write_bytes(b"older image")
    older.chmod(0o444)
    done = convert(machine, "hello.txt", cwd=hello)
    # Only the MO5 converter guards the replacement of the older image.
    expected = (2, locked(older.name)) if machine == "mo5" else (1, usage(machine))
    assert (done.returncode, done.stderr) == expected
    assert older.read_bytes() == b"older image"
    assert names(hello) == sorted([older.name, "hello.txt"])


def test_immutable_older_image_is_kept(machine, hello):
    older = hello / f"HELLO_{machine.upper()}.K7"
    older.write_bytes(b"older image")
    if os.geteuid() != 0 or subprocess.run(["chattr", "+i", str(older)], capture_output=True).returncode:
        pytest.skip("chattr +i needs root and a file system that keeps the flag")
    try:
        done = convert(machine, "hello.txt", cwd=hello)
    finally:
        subprocess.run(["chattr", "-i", str(older)], check=True)
    expected = (2, locked(older.name)) if machine == "mo5" else (1, usage(machine))
    assert (done.returncode, done.stderr) == expected
    assert older.read_bytes() == b"older image"
    assert names(hello) == sorted([older.name, "hello.txt"])


def test_unwritable_directory_gives_the_locked_file_box(machine, another_user):
    (another_user.folder / "hello.txt").write_bytes(LISTING)
    work = another_user.folder / "work"
    work.mkdir(0o555)
    done = another_user.run(f"bandrel_{machine}", str(another_user.folder / "hello.txt"), cwd=work)
    assert (done.returncode, done.stderr) == (2, locked(f"HELLO_{machine.upper()}.K7"))
    assert names(work) == []


def test_full_disk_leaves_nothing(machine, tmp_path, small_disk):
    (tmp_path / "big.txt").write_bytes(b"10 PRINT \"A LINE OF TEXT\"\r\n" * 20000)
    older = small_disk / f"BIG_{machine.upper()}.K7"
    older.write_bytes(b"older image")
    done = convert(machine, str(tmp_path / "big.txt"), cwd=small_disk)
    assert (done.returncode, done.stderr) == (2, locked(older.name))
    assert names(small_disk) == [older.name]
    assert older.read_bytes() == b"older image"


def test_older_image_that_is_a_link_is_replaced_as_a_link(machine, hello):
    target = hello / "kept.k7"
    target.write_bytes(b"target")
    link = hello / f"HELLO_{machine.upper()}.K7"
    link.symlink_to(target.name)
    assert convert(machine, "hello.txt", cwd=hello).returncode == 0
    assert not link.is_symlink() and link.read_bytes() == HELLO_IMAGES[machine]
    assert target.read_bytes() == b"target"


@pytest.mark.skipif(shutil.which("castool") is None, reason="castool (mame-tools) is not installed")
@pytest.mark.parametrize("size", [1, 17, 253, 254, 255, 256, 508, 510, 2000])
def test_a_real_reader_loads_the_image(machine, tmp_path, size):
    # A listing whose prepared text has exactly `size` bytes: CR, lines of text, CR.
    body = (b"10 PRINT\r" * size)[: max(size - 2, 0)]
    if body.endswith(b"\r"):
        body = body[:-1] + b"X"
    (tmp_path / "hello.txt").write_bytes(body + b"\r\n")
    assert convert(machine, "hello.txt", cwd=tmp_path).returncode == 0
    image = tmp_path / f"HELLO_{machine.upper()}.K7"
    capacity, frame = (254, 21) if machine == "mo5" else (255, 15)
    assert image.stat().st_size == 35 + frame * -(-size // capacity) + size + frame
    done = subprocess.run(["castool", "convert", machine, str(image), str(tmp_path / "out.wav")],
                          capture_output=True, timeout=60)
    report = (done.stdout + done.stderr).decode(errors="replace")
    assert done.returncode == 0, report
    assert 'file "HELLO   .BAS" type=bas,b' in report
    assert "WARNING" not in report


def test_the_box_is_a_modal_window_closed_with_return(machine, tmp_path, x_session):
    process = subprocess.Popen([program(f"bandrel_{machine}"), "none.txt"], cwd=tmp_path, env=x_session.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        window = x_session.wait_for_window("Aide :")
        properties = x_session.tool("xprop", "-id", window, "WM_NAME", "_NET_WM_STATE")
        assert 'WM_NAME(UTF8_STRING) = "Aide :"' in properties or 'WM_NAME(STRING) = "Aide :"' in properties
        assert "_NET_WM_STATE_MODAL" in properties
        x_session.tool("xdotool", "windowactivate", "--sync", window)
        x_session.tool("xdotool", "key", "--clearmodifiers", "Return")
        assert process.wait(timeout=15) == 1
        assert process.stderr.read() == b""
    finally:
        process.kill()
        process.wait()
