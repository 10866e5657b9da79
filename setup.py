"""The Python package's build: its Python files are python/vescurve, and this
project's own CMake makes the extension vescurve._core (the target
vescurve_python) for the interpreter that runs this.  Works offline:

    pip install --no-build-isolation .
    python3 -m build --no-isolation --wheel
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(vescurve VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call(["cmake", "-S", str(ROOT), "-B", str(build), "-DBUILD_TESTING=OFF",
                               "-DCMAKE_BUILD_TYPE=Release", f"-DPython3_EXECUTABLE={sys.executable}"])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "vescurve_python",
                               "-j", str(os.cpu_count() or 1)])
        built = next((build / "python" / "vescurve").glob("_core*" + os.path.splitext(target.name)[1]))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(built, target)
        # What the build wrote of the interpreter it was made for.
        shutil.copy(build / "python" / "vescurve" / "_build.py", target.parent / "_build.py")


setup(version=version(), ext_modules=[Extension("vescurve._core", sources=[])], cmdclass={"build_ext": CMakeBuild})
