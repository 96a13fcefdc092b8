"""Ctrl-C in place() and run(): KeyboardInterrupt in the caller, the interpreter alive, nothing
left behind before the outputs are put in place; and the process's signal handlers, which run()
leaves as they were and does not touch from another thread.

Each case runs in a Python of its own, which the test reads. No case waits for a time: a signal is
sent once the work is seen to have started (the run opens a FIFO, the main thread is seen in the
call), and the run goes on once the signal is seen handled."""

import os
import subprocess
import sys

import pytest

MODEL = "v 0.5 0.25 1\nv 1.5 0.25 1\nv 1 1.125 1.5\nv 1 0.5 2\nf 1 2 3\nf 1 3 4\n"


@pytest.fixture
def folder(tmp_path):
    (tmp_path / "model.obj").write_text(MODEL)
    (tmp_path / "out").mkdir()
    return tmp_path


def python(script, folder, python_environment, **environment):
    """The lines script prints, run with the folder as its argument; it must end well."""
    done = subprocess.run([sys.executable, "-c", script, str(folder)], capture_output=True,
                          text=True, env=dict(python_environment, **environment), timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


STOP_WHILE_WRITING = """
import os, signal, sys, threading, spindrove
folder = sys.argv[1]
out = os.path.join(folder, "out")
transforms = os.path.join(out, "transforms")
os.mkfifo(transforms)
handled = threading.Event()

def on_interrupt(number, frame):
    handled.set()
    raise KeyboardInterrupt

signal.signal(signal.SIGINT, on_interrupt)

def interrupt_while_writing():
    # The run opens the transforms, after the model, once the model is in its temporary file;
    # they are more than a pipe holds, so the run waits for them to be read.
    with open(transforms, "rb") as reader:
        print("during:", sorted(name[:11] for name in os.listdir(out)))
        os.kill(os.getpid(), signal.SIGINT)
        handled.wait()  # the run is told to stop before it goes on
        reader.read()

reader = threading.Thread(target=interrupt_while_writing)
reader.start()
try:
    spindrove.run(os.path.join(folder, "model.obj"), os.path.join(out, "model.obj"),
                  copies=10_000, rotate=30, transforms=transforms, seed=1)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted")
reader.join()
print("after:", sorted(os.listdir(out)))
print("alive:", spindrove.place([[0, 0, 0]], [0], copies=1, seed=1).positions.shape)
"""


def test_ctrl_c_while_run_writes_leaves_no_output_and_no_temporary_file(folder,
                                                                         python_environment):
    lines = python(STOP_WHILE_WRITING, folder, python_environment)
    assert lines == ["during: ['.spindrove-', 'transforms']", "interrupted",
                     "after: ['transforms']", "alive: (1, 3)"]


STOP_AFTER_COMMIT = """
import filecmp, os, sys, spindrove
folder = sys.argv[1]
model = os.path.join(folder, "model.obj")
first, second = os.path.join(folder, "out", "first.obj"), os.path.join(folder, "out", "second.obj")
try:
    spindrove.run(model, first, copies=5, rotate=45, seed=3)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted")
del os.environ["SPINDROVE_TEST_SIGNAL_AFTER_COMMIT"]
spindrove.run(model, second, copies=5, rotate=45, seed=3)
print("whole:", filecmp.cmp(first, second, shallow=False))
print("files:", sorted(os.listdir(os.path.join(folder, "out"))))
"""


def test_ctrl_c_once_run_has_committed_finishes_and_then_raises(folder, python_environment):
    # The tool sends itself SIGINT just after putting its outputs in place.
    lines = python(STOP_AFTER_COMMIT, folder, python_environment,
                   SPINDROVE_TEST_SIGNAL_AFTER_COMMIT="2")
    assert lines[0] == "interrupted"
    assert lines[-2:] == ["whole: True", "files: ['first.obj', 'second.obj']"]


HANDLERS_DURING_RUN = """
import ctypes, os, signal, sys, threading, spindrove
folder, where = sys.argv[1], os.environ["WHERE"]
libc = ctypes.CDLL(None)

def sigterm_is_default():
    action = ctypes.create_string_buffer(256)  # struct sigaction, its handler first
    assert libc.sigaction(signal.SIGTERM, None, action) == 0
    return int.from_bytes(action.raw[:8], sys.byteorder) == 0

out = os.path.join(folder, "out", "fifo")
os.mkfifo(out)
seen = []

def read_output():
    # open returns once the run has opened the output, which is more than a pipe holds: the run
    # waits for it to be read.
    with open(out, "rb") as reader:
        seen.append(sigterm_is_default())
        reader.read()

before = sigterm_is_default()
reader = threading.Thread(target=read_output)
reader.start()
run = lambda: seen.append(spindrove.run(os.path.join(folder, "model.obj"), out, format="obj",
                                        copies=20_000, seed=1)["copies"])
if where == "thread":
    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
else:
    run()
reader.join()
print(before, seen, sigterm_is_default())
"""


@pytest.mark.parametrize("where, during", [
    # In the main thread SIGTERM, left at its default, removes the run's temporary files first.
    ("main", False),
    ("thread", True),
])
def test_run_installs_handlers_only_in_the_main_thread_and_puts_them_back(
        folder, python_environment, where, during):
    lines = python(HANDLERS_DURING_RUN, folder, python_environment, WHERE=where)
    assert lines[-1] == "True [%s, 20000] True" % during


STOP_PLACING = """
import os, signal, sys, threading, time
import numpy as np
import spindrove

# A ground of 400 x 400 quads, 40 units across, filled 0.05 apart, and 20 million vertices in
# the box: seconds of work each.
side = np.linspace(0, 40, 401)
xs, ys = np.meshgrid(side, side)
vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
cells = np.array([(y * 401 + x, y * 401 + x + 1, (y + 1) * 401 + x + 1, (y + 1) * 401 + x)
                  for y in range(400) for x in range(400)])
faces = np.vstack([cells[:, [0, 1, 2]], cells[:, [0, 2, 3]]])
main = threading.main_thread().ident

def place_everything(**box):
    if box:
        return spindrove.place(np.zeros((1000, 3)), np.arange(1000), copies=20_000, **box)
    return spindrove.place([[0, 0, 0]], [0], on=(vertices, faces), copies="fill",
                           min_distance=0.05, seed=1)

def interrupt_when_placing():
    while sys._current_frames()[main].f_code.co_name != "place_everything":
        time.sleep(0.001)  # looking, not timing
    os.kill(os.getpid(), signal.SIGINT)

for box in ({}, {"range": 50, "rotate": 90, "seed": 2}):
    threading.Thread(target=interrupt_when_placing).start()
    try:
        place_everything(**box)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted")
print("alive:", spindrove.place([[0, 0, 0]], [0], copies=2, seed=1).positions.shape)
"""


def test_ctrl_c_in_place_raises_keyboard_interrupt_and_the_interpreter_lives(
        folder, python_environment):
    lines = python(STOP_PLACING, folder, python_environment)
    assert lines == ["interrupted", "interrupted", "alive: (2, 3)"]
