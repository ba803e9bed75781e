// Small disks for full-disk tests: a mount namespace of the child's own, as the
// superuser or as the superuser of a new user namespace, and a filler.
#include "tests/settings/SmallDisk.h"

#include "tests/settings/ForkedChild.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Empty when the process now has a mount namespace of its own, else why not.
std::string EnterOwnMountNamespace()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("no mount namespace of our own: ") + std::strerror(errno);
    if (uid != 0) {
        const auto put = [](const char *file, const std::string &text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "no user mapping in the new user namespace";
    }
    // Nothing mounted here may show in the test's own namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts not private: ") + std::strerror(errno);
    return {};
}

} // namespace

std::string RunWithSmallDisk(const QString &dir, const char *mountOptions, const std::function<std::string()> &body)
{
    TForkedChild child([&](int report) {
        std::string answer = EnterOwnMountNamespace();
        if (!answer.empty())
            answer = "skip " + answer;
        else if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, mountOptions) != 0)
            answer = std::string("skip no small file system to fill: ") + std::strerror(errno);
        else
            answer = body();
        (void)!write(report, answer.data(), answer.size());
    });
    if (!child.Started())
        return "fail no child process";
    return child.ReadToEnd().toStdString();
}

bool FillDisk(const QString &dir, bool inodes, off_t keepFree)
{
    if (inodes) {
        for (int i = 0;; ++i) {
            const int fd = open(QFile::encodeName(dir + "/inode" + QString::number(i)).constData(),
                                O_CREAT | O_WRONLY | O_EXCL, 0644);
            if (fd < 0)
                return errno == ENOSPC;
            close(fd);
        }
    }
    const int fd = open(QFile::encodeName(dir + "/filler").constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;)
        size += n;
    const bool full = errno == ENOSPC && ftruncate(fd, std::max<off_t>(0, size - keepFree)) == 0;
    close(fd);
    return full;
}
