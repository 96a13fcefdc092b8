"""Blender as the benchmarks' peer: started once in the background on a job script and a model,
then given one job a line, so that its runs can alternate with ours."""

import collections
import os
import shutil
import subprocess
import tempfile


class Peer:
    """Blender running job_text (a Python script that answers each line of its standard input
    with a line "PEER key=value ..."). Every answer is a dict of the numbers it printed, or None
    when Blender is missing or failed (then `missing` says why)."""

    def __init__(self, job_text, model, work):
        self.version, self.missing, self.process = "?", None, None
        self.said = collections.deque(maxlen=30)  # Blender's last lines, for when it fails
        blender = shutil.which("blender")
        if blender is None:
            self.missing = "blender is not installed (apt-get install -y blender)"
            return
        job = os.path.join(work, "blender_job.py")
        with open(job, "w") as text:
            text.write(job_text)
        self.log = tempfile.TemporaryFile(mode="w+")  # a file, so that Blender never blocks on it
        self.process = subprocess.Popen(
            [blender, "-b", "--factory-startup", "--python-exit-code", "1", "--python", job,
             "--", model], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
            text=True)
        self.answer()

    def ask(self, *words):
        if self.missing:
            return None
        os.sync()  # as before our runs
        try:
            self.process.stdin.write(" ".join(str(word) for word in words) + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:  # Blender has ended; answer() says how
            pass
        return self.answer()

    def answer(self):
        for line in self.process.stdout:
            if line.startswith("Blender ") and self.version == "?":
                self.version = line.split()[1]
            if line.startswith("PEER "):
                return {key: float(value) for key, value in
                        (word.split("=") for word in line.split()[1:] if "=" in word)}
            self.said.append(line)
        self.process.wait()
        self.log.seek(0)  # Blender prints Python's tracebacks on standard output
        self.missing = "Blender failed (exit %d):\n%s%s" % (
            self.process.returncode, "".join(self.said), self.log.read()[-1500:])
        return None

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait()
