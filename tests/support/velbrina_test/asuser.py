"""Running a command as an ordinary user when the tests run as root."""
import os


def as_user(uid):
    """Runs a child with the ordinary user's ids when this script runs as root."""
    if os.getuid() != 0:
        return None

    def demote():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)

    return demote
