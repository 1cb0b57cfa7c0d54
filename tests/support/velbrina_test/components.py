"""The list of shipped files in licenses/COMPONENTS.txt of the Windows packages."""
from velbrina_test import Failure

# The headings of COMPONENTS.txt's list of files: lines that start in the first column between
# "Files" and "Sources", each naming one or more shipped files.
FILES_HEADING = "Files"
SOURCES_HEADING = "Sources"


def listed_files(components):
    """The shipped files COMPONENTS.txt names in its list, as paths with forward slashes."""
    lines = components.splitlines()
    try:
        start, end = lines.index(FILES_HEADING), lines.index(SOURCES_HEADING)
    except ValueError:
        raise Failure("COMPONENTS.txt has no \"Files\" or no \"Sources\" section")
    names = set()
    for line in lines[start + 2:end]:  # past the heading's underline
        if line and not line[0].isspace():
            names.update(name.strip().replace("\\", "/") for name in line.split(","))
    return names
