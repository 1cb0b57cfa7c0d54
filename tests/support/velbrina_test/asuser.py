"""Running a command as an ordinary user when the tests run as root, through the tests' one
runner, tests/asuser/as-user.sh."""
import os

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "asuser",
                      "as-user.sh")


def as_user(uid, command, folders=()):
    """The command line that runs `command` as the user `uid` (reaching `folders`, which may lie
    in a folder closed to others) when this runs as root; the command as it is otherwise."""
    if os.getuid() != 0:
        return list(command)
    return [os.path.normpath(RUNNER), str(uid), *folders, "--", *command]
