"""Builds and installs the spindrove Python module: `pip install .` (see README.md).

The extension is built by CMake (the tool's libraries and the module target alone); setuptools
only copies it into the package.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version in the root CMakeLists.txt's project()."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(\w+ VERSION ([0-9.]+)", cmake.read()).group(1)


class CMakeBuild(build_ext):
    """Configures the project with CMake for this Python and builds the module target."""

    def build_extension(self, ext):
        build = os.environ.get("SPINDROVE_BUILD_TEMP") or os.path.join(self.build_temp, "cmake")
        build = os.path.abspath(build)
        # The release preset's optimisation, which the tool's tests also run at (without -g);
        # another compiler's new warnings do not stop an install.
        configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG",
                     "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG", "-DSPINDROVE_WERROR=OFF",
                     "-DSPINDROVE_TOOLS=ON", "-DSPINDROVE_PYTHON=ON", "-DSPINDROVE_TESTS=OFF",
                     "-DPython_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_C_COMPILER_LAUNCHER=ccache",
                          "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", build, "--target", "spindrove_python",
                               "-j", os.environ.get("SPINDROVE_JOBS", "2")])
        built = os.path.join(build, "python", "spindrove", self.get_ext_filename("_spindrove"))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="spindrove",
    version=project_version(),
    description="Scatters copies of selected vertices, turned and placed at random",
    packages=["spindrove"],
    package_dir={"": "python"},
    package_data={"spindrove": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("spindrove._spindrove", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
