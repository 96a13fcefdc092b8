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
def test_run_writes_the_tools_bytes_and_returns_its_summary(tmp_path, model, extension):
    (tmp_path / "tool").mkdir()
    (tmp_path / "module").mkdir()
    by_tool = tmp_path / "tool" / ("out." + extension)
    tool = subprocess.run([TOOL, str(model), "-o", str(by_tool), "--copies", "3", "--rotate",
                           "30,0,10", "--select", "0,1,3", "--seed", "42"],
                          check=True, capture_output=True, text=True)
    by_module = tmp_path / "module" / ("out." + extension)
    summary = spindrove.run(model, by_module, copies=3, rotate=(30, 0, 10), select="0,1,3",
                            seed=42, as_dialog=False, preview=None)
    assert by_module.read_bytes() == by_tool.read_bytes()
    before, after, copies, selected, seed, scale = SUMMARY.search(tool.stdout).groups()
    assert summary["vertices_before"] == int(before) == 4
    assert summary["vertices_after"] == int(after) == 13
    assert (summary["copies"], summary["selected"], summary["seed"]) == (3, 3, 42)
    assert summary["unit_scale"] == float(scale)
    assert summary["notices"] == [line.removeprefix("spindrove: ")
                                  for line in tool.stderr.splitlines()]
    assert summary["notices"][0].startswith("notice: the selection cuts through 2 faces")


@pytest.mark.parametrize("options, named", [
    (dict(rotate=200), "rotate '200'"),
    (dict(seed=-1), "seed"),
    (dict(min_distance="far", on="0-3"), "min_distance"),
])
def test_bad_option_values_raise_value_error_naming_the_argument(tmp_path, model, options,
                                                                 named):
    output = tmp_path / "out.obj"
    with pytest.raises(ValueError, match=re.escape(named)):
        spindrove.run(model, output, **options)
    assert not output.exists()


def test_bad_input_raises_value_error_with_the_tools_message(tmp_path):
    with pytest.raises(ValueError, match="cannot read"):
        spindrove.run(tmp_path / "missing.obj", tmp_path / "out.obj", seed=1)
    assert not (tmp_path / "out.obj").exists()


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


def test_run_leaves_the_signal_mask_and_handlers_as_they_were(tmp_path, model):
    # In a process of its own: a handler left replaced would end it.
    check = subprocess.run([sys.executable, "-c", CHECK_SIGNALS, str(model),
                            str(tmp_path / "out.obj")], capture_output=True, text=True)
    assert check.returncode == 0, check.stderr
    assert check.stdout.splitlines()[-3:] == ["mask kept", "handler kept", "interrupted"]
