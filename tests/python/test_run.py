"""spindrove.run against the spindrove tool built beside it: the same bytes for the same
arguments and seed, the summary's values, the tool's messages, and signals left as they were."""

import os
import re
import subprocess
import sys

import pytest

import spindrove

TOOL = os.environ.get("SPINDROVE_TOOL", "spindrove")

MODEL = "v 0.5 0.25 1\nv 1.5 0.25 1\nv 1 1.125 1.5\nv 1 0.5 2\nf 1 2 3\nf 1 3 4\n"

SUMMARY = re.compile(r"(\d+) -> (\d+) vertices, (\d+) cop(?:y|ies) of (\d+) selected, "
                     r"seed (\d+), unit scale ([0-9.]+)")


@pytest.fixture
def model(tmp_path):
    path = tmp_path / "model.obj"
    path.write_text(MODEL)
    return path


@pytest.mark.parametrize("extension", ["obj", "glb"])
def test_run_writes_the_tools_bytes_and_prints_and_returns_its_summary(tmp_path, model, extension,
                                                                      capsys):
    (tmp_path / "tool").mkdir()
    (tmp_path / "module").mkdir()
    by_tool = tmp_path / "tool" / ("out." + extension)
    tool = subprocess.run([TOOL, str(model), "-o", str(by_tool), "--copies", "3", "--rotate",
                           "30,0,10", "--select", "0,1,3", "--seed", "42"],
                          check=True, capture_output=True, text=True)
    by_module = tmp_path / "module" / ("out." + extension)
    with pytest.warns(spindrove.SpindroveWarning) as notices:
        summary = spindrove.run(str(model), by_module, copies=3, rotate=(30, 0, 10),
                                select="0,1,3", seed=42, as_dialog=False, preview=None)
    assert by_module.read_bytes() == by_tool.read_bytes()
    printed = capsys.readouterr()
    assert printed.out == tool.stdout and printed.err == ""
    assert summary["summary"] == tool.stdout.strip().removeprefix("spindrove: ")
    before, after, copies, selected, seed, scale = SUMMARY.search(tool.stdout).groups()
    assert summary["vertices_before"] == int(before) == 4
    assert summary["vertices_after"] == int(after) == 13
    assert (summary["copies"], summary["selected"], summary["seed"]) == (3, 3, 42)
    assert summary["unit_scale"] == float(scale)
    tool_notices = [line.removeprefix("spindrove: ") for line in tool.stderr.splitlines()]
    assert summary["notices"] == tool_notices
    assert [str(n.message) for n in notices] == [n.removeprefix("notice: ") for n in tool_notices]
    assert str(notices[0].message).startswith("the selection cuts through 2 faces")


@pytest.mark.parametrize("options, message", [
    # Numbers are checked as Python values, as place() checks them; a str is the tool's text.
    (dict(rotate=200), "rotate=200: a rotation limit is 0 to 179 degrees"),
    (dict(rotate=(0, 0, 10.5)),
     "rotate=(0, 0, 10.5): not a whole number of degrees (the placements turn in whole degrees)"),
    (dict(copies=2**64), "copies=18446744073709551616: the number of copies is 0 to 100,000,000"),
    (dict(seed=-1), "seed=-1: a seed is 0 to 4,294,967,295"),
    (dict(range=float("inf")), "range=inf: not a finite number"),
    (dict(rotate="270"), "rotate '270': a rotation limit is 0 to 179 degrees (0 to 179 covers "
                         "every turn the plug-in makes, up to +-178 degrees)"),
    (dict(min_distance="far", on="0-3"),
     "min_distance 'far': a distance is a number of displayed units, 0 or more"),
    (dict(select="g:rocks"), "select 'g:rocks': the model has no g:rocks (it names none)"),
])
def test_bad_option_values_raise_value_error_naming_the_argument_once(tmp_path, model, options,
                                                                     message, capfd):
    output = tmp_path / "out.obj"
    with pytest.raises(ValueError) as raised:
        spindrove.run(model, output, **options)
    assert str(raised.value) == message
    assert not output.exists()
    assert capfd.readouterr() == ("", "")  # raised, not printed as well


@pytest.mark.parametrize("options, message", [
    (dict(selct="0-2"), "run() got an unexpected keyword argument 'selct'"),
    (dict(help=True), "run() got an unexpected keyword argument 'help'"),
    (dict(o="x.obj"), "run() got an unexpected keyword argument 'o'"),
    (dict(instances=1), "instances: expected True or False, got int"),
    (dict(copies=[3]), "copies: expected a whole number or 'fill', got list"),
])
def test_unknown_keywords_and_values_of_the_wrong_type_raise_type_error(tmp_path, model, options,
                                                                        message):
    with pytest.raises(TypeError) as raised:
        spindrove.run(model, tmp_path / "out.obj", **options)
    assert str(raised.value) == message


def test_as_dialog_reads_numbers_as_the_dialog_reads_them(tmp_path, model, capsys):
    output = tmp_path / "out.obj"
    summary = spindrove.run(model, output, as_dialog=True, copies=2, rotate=200, seed=1)
    assert summary["copies"] == 2 and output.exists()


def test_bad_input_raises_value_error_with_the_tools_message(tmp_path, capfd):
    with pytest.raises(ValueError, match="cannot read"):
        spindrove.run(tmp_path / "missing.obj", tmp_path / "out.obj", seed=1)
    assert not (tmp_path / "out.obj").exists()
    assert capfd.readouterr() == ("", "")


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_a_failed_write_raises_runtime_error_naming_the_output(model):
    with pytest.raises(RuntimeError, match="/dev/full"):
        spindrove.run(model, "/dev/full", format="obj", seed=1)


CHECK_SIGNALS = """
import signal, sys, spindrove
handled = []
signal.signal(signal.SIGUSR1, lambda number, frame: handled.append(number))
mask = signal.pthread_sigmask(signal.SIG_BLOCK, [])
spindrove.run(sys.argv[1], sys.argv[2], copies=2, seed=1)
print("mask kept" if signal.pthread_sigmask(signal.SIG_BLOCK, []) == mask else "mask changed")
signal.raise_signal(signal.SIGUSR1)
print("handler kept" if handled else "handler lost")
try:
    signal.raise_signal(signal.SIGINT)
except KeyboardInterrupt:
    print("interrupted")
"""


def test_run_leaves_the_signal_mask_and_handlers_as_they_were(tmp_path, model,
                                                             python_environment):
    # In a process of its own: a handler left replaced would end it.
    check = subprocess.run([sys.executable, "-c", CHECK_SIGNALS, str(model),
                            str(tmp_path / "out.obj")], capture_output=True, text=True,
                           env=python_environment)
    assert check.returncode == 0, check.stderr
    assert check.stdout.splitlines()[-3:] == ["mask kept", "handler kept", "interrupted"]
