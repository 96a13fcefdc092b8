"""What the module's tests share.

In the sanitize build this interpreter starts with the sanitizers' runtime preloaded (see
CMakeLists.txt). The tool's own processes carry their runtime inside and must not get it again,
so the preload is taken out of the environment the tests' children inherit; a child that is a
Python importing the module gets it back from the python_environment fixture."""

import os

import pytest

os.environ.pop("LD_PRELOAD", None)


@pytest.fixture
def python_environment():
    """The environment for a child Python that imports the module."""
    environment = dict(os.environ)
    preload = environment.get("SPINDROVE_SANITIZER_PRELOAD")
    if preload:
        environment["LD_PRELOAD"] = preload
    return environment
