// Saving on Linux and other POSIX systems.
#include "savefile.h"
#include "savefile_platform.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// How long a pipe or device may keep the window waiting for room for the text, in all.
constexpr int kOtherWriteMilliseconds = 2000;

QString errnoText(int code) { return qt_error_string(code); }

}  // namespace

std::optional<Target> resolveTarget(const QString& path, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return Target{Target::Missing, path};
        error = errnoText(errno);
        return std::nullopt;
    }
    QString resolved = path;
    if (S_ISLNK(st.st_mode)) {
        char* real = ::realpath(name.constData(), nullptr);
        if (!real || ::stat(real, &st) != 0) {
            error = errnoText(errno);
            std::free(real);
            return std::nullopt;
        }
        resolved = QFile::decodeName(real);
        std::free(real);
    }
    if (S_ISREG(st.st_mode))
        return Target{Target::Regular, resolved};
    if (S_ISDIR(st.st_mode))
        return Target{Target::Directory, resolved};
    return Target{Target::Other, resolved};
}

void keepAttributes(QFileDevice& replacement, const QString& original)
{
    struct stat st;
    const int fd = replacement.handle();
    if (fd < 0 || ::stat(QFile::encodeName(original).constData(), &st) != 0)
        return;
    // The owner only where the user may give it away (as root), else the group where the user
    // belongs to it; then the permission bits, which a change of owner may have cleared. Where
    // neither may be set, the new file keeps the user's own.
    const bool ownerKept = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    if (!ownerKept && ::fchown(fd, uid_t(-1), st.st_gid) != 0)
        qt_noop();
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        qt_noop();  // the new file keeps the permissions it was made with
}

std::optional<QString> writeOther(const QString& path, const QByteArray& content)
{
    // A reader that goes away gives a write error (EPIPE, with SIGPIPE ignored since the start:
    // prepareSaving), reported as such.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);  // a pipe with no reader: ENXIO, at once
    const QDeadlineTimer deadline(kOtherWriteMilliseconds);
    std::optional<QString> error;
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, content.size() - written);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired()) {
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, int(deadline.remainingTime()));
            continue;
        }
        error = errnoText(n < 0 ? errno : EIO);
        break;
    }
    if (::close(fd) != 0 && !error)
        error = errnoText(errno);
    return error;
}

}  // namespace savefile

void prepareSaving() { std::signal(SIGPIPE, SIG_IGN); }
