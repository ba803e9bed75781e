// A save onto a full disk: the write error comes and the old file stays whole.
// The disk is a small in-memory file system mounted in a child process of its
// own, so the mount goes with the child whatever happens.
#include "common/Errors.h"
#include "settings/Settings.h"
#include "tests/settings/ForkedChild.h"
#include "tests/settings/SavedVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The child's way into a mount namespace of its own: as the superuser directly,
// else as the superuser of a new user namespace. Empty when it worked, else why not.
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

// Fills the file system at dir: with one big file (leaving keepFree bytes) or
// with empty files until no inode is left.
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

TSaveState StateWith(const QString &address, const QString &sequence)
{
    TSaveState state;
    state.AddressText = address;
    for (auto &track : state.Tracks)
        track = {true, false, sequence};
    return state;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(SettingsFullDisk, WriteErrorAndTheOldFileStays)
{
    const struct
    {
        const char *name;
        const char *mountOptions;
        bool inodes;
        off_t keepFree; // bytes
    } cases[] = {
        {"no byte free", "size=128k", false, 0},
        {"room for a part of the new file", "size=128k", false, 4096},
        {"no file entry free", "size=1m,nr_inodes=16", true, 0},
    };
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = temp.filePath("disk");
    const QString path = SettingsPath(dir);
    ASSERT_TRUE(QDir().mkpath(dir));

    const TSaveState oldState = StateWith("192.168.1.10", "1.0,0.5,2.0");
    QStringList longSteps;
    for (int i = 0; i < 400; ++i)
        longSteps << "12.5";
    const TSaveState newState = StateWith("10.0.0.9", longSteps.join(',')); // four tracks of 2 KB

    for (const auto &c : cases) {
        // The child tells how it went: "skip <reason>", "fail <what>" or "ok".
        TForkedChild child([&](int report) {
            const auto tell = [report](const std::string &text) { (void)!write(report, text.data(), text.size()); };
            if (const std::string reason = EnterOwnMountNamespace(); !reason.empty())
                return tell("skip " + reason);
            if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, c.mountOptions) != 0)
                return tell(std::string("skip no small file system to fill: ") + std::strerror(errno));
            TIniFile ini(path);
            SaveSettings(ini, dir, oldState);
            const QByteArray old = ReadFile(path);
            if (!FillDisk(dir, c.inodes, c.keepFree))
                return tell("fail the disk did not fill");
            try {
                SaveSettings(ini, dir, newState);
                return tell("fail the save reported success, the file is now " + std::to_string(ReadFile(path).size()) + " bytes");
            } catch (const ELumistepError &error) {
                if (error.Message() != path + QString::fromUtf8(" に書き込めません"))
                    return tell("fail message " + error.Message().toStdString());
            }
            // The write that failed left the file it was to replace; those before
            // it went through.
            if (c.keepFree == 0 && ReadFile(path) != old)
                return tell("fail the old file changed: " + ReadFile(path).left(200).toStdString());
            if (const std::string fault = WholeVersionFault(ReadFile(path), old, oldState, newState); !fault.empty())
                return tell("fail " + fault);
            const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            for (const QString &name : names)
                if (name.startsWith(QLatin1String(SettingsFileName) + '.'))
                    return tell("fail a temporary file stayed: " + name.toStdString());
            // Room again: the next save goes through.
            for (const QString &name : names)
                if (name != SettingsFileName)
                    QFile::remove(dir + '/' + name);
            if (!SaveSettings(ini, dir, newState) || ReadTrackSettings(ini, 3, '.').Sequence != longSteps.join(','))
                return tell("fail no save after the disk was freed");
            tell("ok");
        });
        ASSERT_TRUE(child.Started());
        const QByteArray outcome = child.ReadToEnd();
        if (outcome.startsWith("skip "))
            GTEST_SKIP() << outcome.mid(5).toStdString();
        EXPECT_EQ(outcome.toStdString(), "ok") << c.name;
    }
    // The mount went with the child.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
